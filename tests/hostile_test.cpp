// Hostile files: each case builds a file that lies about its sizes, counts, offsets or
// times, states what opening it must give (a clean refusal, or a movie that delivers a
// stated number of blocks), and is also driven through the whole host sequence, the
// probe and a faulty stream. Under AddressSanitizer the peak of live heap bytes is
// checked too: no file may make the library claim memory far beyond its own size.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "boxes/limits.h"
#include "demux/mp4_demux.h"
#include "fuzz/drive_demux.h"
#include "fuzz/drive_probe.h"
#include "fuzz/fault_stream.h"
#include "host/streams.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "support/box_writer.h"
#include "support/corpus.h"
#include "support/header_boxes.h"
#include "support/hostile_inputs.h"

using boxtest::Bytes;
using Body = Bytes::Body;

// ---------------------------------------------------------------------------------------
// Peak heap use, through the sanitizer allocator's hooks (only under AddressSanitizer).

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_COUNT_ALLOCATIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for address_sanitizer stands in an #if of its own, because a compiler without
// __has_feature cannot parse the call even behind a defined() on the same line. GCC announces the
// sanitizer by the macro tested first, Clang by this feature.
#define HOSTILE_COUNT_ALLOCATIONS 1
#endif
#endif

#ifdef HOSTILE_COUNT_ALLOCATIONS
extern "C" {
// Declared by hand with C linkage so that the names bind to the sanitizer runtime. The call
// returns 0 when the hooks could not be registered, which HeapMeter::Start turns into "cannot
// measure".
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
// Gives the size the block was asked for, so a free takes off the same number of bytes that its
// malloc added.
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace {

// Running count of live heap bytes and its highest value. Only differences count: blocks allocated
// before the hooks went in are subtracted when freed but were not added, so live can fall below
// zero, which is why both counters are signed. A caller reads live, calls Start, runs the work and
// passes the saved value to PeakSince.
struct HeapMeter {
    static inline long long live = 0;
    static inline long long peak = 0;
    [[maybe_unused]] static inline bool installed = false;

#ifdef HOSTILE_COUNT_ALLOCATIONS
    // Runs inside the allocator, so it must not allocate itself; it would call itself again.
    static void OnMalloc(const volatile void*, size_t size) {
        live += static_cast<long long>(size);
        if (live > peak) peak = live;
    }
    static void OnFree(const volatile void* p) {
        // The hook runs just before the block is released, so its size can still be asked for. A
        // null pointer owns nothing and is left out of the count.
        if (p) live -= static_cast<long long>(__sanitizer_get_allocated_size(p));
    }
#endif

    // Starts a measurement; false when this build cannot measure.
    static bool Start() {
#ifdef HOSTILE_COUNT_ALLOCATIONS
        // The hooks stay registered for the rest of the process. Registering them a second time
        // would count each allocation twice, so later calls find installed set and skip this.
        if (!installed) installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
        // Drops the peak of the case before, so each measurement starts from the current level
        // instead of inheriting a higher one.
        peak = live;
        return installed;
#else
        return false;
#endif
    }
    // Bytes above the starting level at the highest point since Start.
    static long long PeakSince(long long start) { return peak - start; }
};

// ---------------------------------------------------------------------------------------
// A small playable movie whose parts a case replaces: ftyp, an mdat of kSamples samples
// of kSampleSize bytes (one chunk), then the movie header with one track.

constexpr uint32_t kSamples = 4;
constexpr uint32_t kSampleSize = 100;
// The default ftyp: an 8-byte header and four 4-byte fields, 24 bytes. A case that gives Movie an
// ftyp of another length moves the mdat payload, and kChunkOffset would then no longer point at
// it.
constexpr uint32_t kFtypSize = 24;
constexpr uint32_t kChunkOffset = kFtypSize + 8;  // the first byte of the mdat payload

// Writes 78 bytes of fixed fields after the 8-byte header, so the extension's child boxes start 86
// bytes into the entry. The extension runs inside the entry's own Box call and its bytes count in
// the entry's size.
void VisualEntry(Bytes& b, const char* format = "mp4v", const Body& extension = nullptr) {
    b.Box(format, [&](Bytes& e) {
        e.Zeros(6).U16(1).Zeros(16).U16(320).U16(240).U32(0x00480000).U32(0x00480000).U32(0).U16(1);
        e.Zeros(32).U16(24).U16(0xFFFF);
        if (extension) extension(e);
    });
}

// Writes 28 bytes of fixed fields. Version 1, the QuickTime layout, puts four more 32-bit fields
// before the extension, so child boxes then start 16 bytes later. The version argument and the
// extra fields must go together, or a reader looks for the children in the wrong place.
void SoundEntry(Bytes& b, const char* format = "mp4a", const Body& extension = nullptr, uint16_t version = 0) {
    b.Box(format, [&](Bytes& e) {
        // The sample rate is a 16.16 fixed-point number. The u suffix matters: 44100 << 16 is
        // 2890137600, which fits 32 unsigned bits but not a signed int.
        e.Zeros(6).U16(1).U16(version).U16(0).U32(0).U16(2).U16(16).U16(0).U16(0).U32(44100u << 16);
        if (version == 1) e.U32(1024).U32(1024).U32(4).U32(2);
        if (extension) extension(e);
    });
}

// A recipe in which each Body writes one box, or several, into its parent. A case overrides single
// members and Build writes them in a fixed order. No sizes or offsets are adjusted to an override:
// the default stco keeps pointing at kChunkOffset and the durations keep assuming kSamples
// samples, so a case changes just the one thing it names.
struct Movie {
    std::string handler = "vide";
    uint32_t movieTimescale = 600;
    uint32_t mediaTimescale = 1000;
    Body ftyp = [](Bytes& f) { f.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0).Type("isom").Type("mp41"); }); };
    Body mdat = [](Bytes& f) { f.Box("mdat", [](Bytes& m) { m.Zeros(kSamples * kSampleSize); }); };
    Body mvhd;  // null: a plain one with movieTimescale
    Body mdhd;  // null: a plain one with mediaTimescale
    Body edts;  // null: none
    Body stsd;  // null: one entry for the handler
    // One row: four samples of 40 units, 160 in all, the same duration Build writes into the
    // default mdhd.
    Body stts = [](Bytes& s) { s.FullBox("stts", 0, 0, [](Bytes& b) { b.U32(1).U32(kSamples).U32(40); }); };
    // One row: from chunk 1 on, four samples in each chunk with description 1. With the single
    // offset in stco this puts all the samples in one run from kChunkOffset.
    Body stsc = [](Bytes& s) { s.FullBox("stsc", 0, 0, [](Bytes& b) { b.U32(1).U32(1).U32(kSamples).U32(1); }); };
    // A common size other than zero means that no list of sizes follows, so the box ends after the
    // count.
    Body stsz = [](Bytes& s) { s.FullBox("stsz", 0, 0, [](Bytes& b) { b.U32(kSampleSize).U32(kSamples); }); };
    Body stco = [](Bytes& s) { s.FullBox("stco", 0, 0, [](Bytes& b) { b.U32(1).U32(kChunkOffset); }); };
    Body stblExtra;  // after the tables
    Body trakExtra;  // after mdia
    Body moovExtra;  // after the track
    Body after;      // top-level boxes after the movie header

    // Lays the file out as ftyp, mdat, moov, then after. Because mdat comes before moov, the chunk
    // offset is known without measuring the header, and damage to the mdat size can hide the whole
    // movie header.
    Bytes Build() const {
        Bytes file;
        ftyp(file);
        mdat(file);
        file.Box("moov", [&](Bytes& moov) {
            if (mvhd) {
                mvhd(moov);
            } else {
                // 96 units at the default 600 per second are 0.16 s, the same as the media's 160
                // units at 1000 per second. A case that changes one timescale makes the two
                // disagree.
                moov.Append(boxtest::MvhdBox(movieTimescale, kSamples * 24, 2));
            }
            moov.Box("trak", [&](Bytes& trak) {
                trak.Append(boxtest::TkhdBox(1, 320, 240));
                if (edts) edts(trak);
                trak.Box("mdia", [&](Bytes& mdia) {
                    if (mdhd) {
                        mdhd(mdia);
                    } else {
                        mdia.FullBox("mdhd", 0, 0, [&](Bytes& m) {
                            m.U32(0).U32(0).U32(mediaTimescale).U32(kSamples * 40).U16(0).U16(0);
                        });
                    }
                    // The handler names the kind of track and also picks the default sample entry
                    // below. A case that sets "soun" and supplies no stsd therefore gets a sound
                    // entry.
                    mdia.FullBox("hdlr", 0, 0, [&](Bytes& h) { h.U32(0).Type(handler.c_str()).Zeros(12).U8(0); });
                    mdia.Box("minf", [&](Bytes& minf) {
                        minf.Box("stbl", [&](Bytes& stbl) {
                            if (stsd) {
                                stsd(stbl);
                            } else {
                                stbl.FullBox("stsd", 0, 0, [&](Bytes& d) {
                                    d.U32(1);
                                    if (handler == "soun")
                                        SoundEntry(d);
                                    else
                                        VisualEntry(d);
                                });
                            }
                            // A null table is left out of the file, whereas a null mvhd, mdhd or
                            // stsd gets a default. The order is fixed as well: a bad size in stts
                            // stands before stsc, stsz and stco, while stblExtra comes after
                            // complete tables.
                            if (stts) stts(stbl);
                            if (stsc) stsc(stbl);
                            if (stsz) stsz(stbl);
                            if (stco) stco(stbl);
                            if (stblExtra) stblExtra(stbl);
                        });
                    });
                });
                if (trakExtra) trakExtra(trak);
            });
            if (moovExtra) moovExtra(moov);
        });
        if (after) after(file);
        return file;
    }
};

// Wraps one sample entry in an stsd with a count of 1. The entry is captured by value because the
// returned Body runs later, in Build, when this function's argument is gone.
Body StsdWith(std::function<void(Bytes&)> entry) {
    return [entry](Bytes& s) {
        s.FullBox("stsd", 0, 0, [&](Bytes& d) {
            d.U32(1);
            entry(d);
        });
    };
}

// A fragmented movie: the track's tables are empty, every sample comes from fragments.
Movie Fragmented(const Body& fragments) {
    // Each table stays in the file with zero rows. Leaving them out would test something else, a
    // track without tables.
    Movie m;
    m.stts = [](Bytes& s) { s.FullBox("stts", 0, 0, [](Bytes& b) { b.U32(0); }); };
    m.stsc = [](Bytes& s) { s.FullBox("stsc", 0, 0, [](Bytes& b) { b.U32(0); }); };
    m.stsz = [](Bytes& s) { s.FullBox("stsz", 0, 0, [](Bytes& b) { b.U32(0).U32(0); }); };
    m.stco = [](Bytes& s) { s.FullBox("stco", 0, 0, [](Bytes& b) { b.U32(0); }); };
    // The mvex box declares that fragments follow, and its trex gives track 1 the defaults:
    // description 1, duration 40, size 100, flags 0. A run without fields of its own takes its
    // samples from these. A case that sets moovExtra again replaces this box and has to write its
    // own mvex.
    m.moovExtra = [](Bytes& moov) {
        moov.Box("mvex", [](Bytes& x) {
            x.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(1).U32(1).U32(40).U32(kSampleSize).U32(0); });
        });
    };
    // The fragments land behind moov. A null body adds nothing there, which leaves a fragmented
    // header without fragments.
    m.after = fragments;
    return m;
}

// One fragment for track 1 with one run of `count` samples and the given run flags;
// the run's data offset points at the file's mdat payload.
void Fragment(Bytes& f, uint32_t count, uint32_t runFlags, uint32_t fieldsPerSample = 0) {
    // The count, the flags and the fields written are independent of each other, so a run can
    // claim four billion samples and carry the data of one.
    f.Box("moof", [&](Bytes& moof) {
        moof.FullBox("mfhd", 0, 0, [](Bytes& m) { m.U32(1); });
        moof.Box("traf", [&](Bytes& traf) {
            // Flag 0x01 says that an explicit base offset follows. With a base of 0 the run's data
            // offset counts from the start of the file, so kChunkOffset has the same meaning here
            // as in stco.
            traf.FullBox("tfhd", 0, 0x01, [](Bytes& t) { t.U32(1).U64(0); });  // base offset 0
            traf.FullBox("trun", 0, runFlags, [&](Bytes& r) {
                r.U32(count);
                // The optional run fields must appear in this order, each only when its flag is
                // set: the data offset (0x001), then the first sample's flags (0x004).
                if (runFlags & 0x001) r.U32(kChunkOffset);
                if (runFlags & 0x004) r.U32(0x02000000);
                // Writes this many 32-bit fields in total, whatever the count says. With the four
                // per-sample flags set, four fields make one complete sample with a duration,
                // size, flags and composition offset of 25 each.
                for (uint32_t i = 0; i < fieldsPerSample; ++i) r.U32(kSampleSize / 4);
            });
        });
    });
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    // length goes into compress2 as the room available and comes back as the bytes written, so the
    // buffer starts at zlib's worst case and is cut to the real length afterwards.
    uLongf length = compressBound(raw.size());
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, raw.data(), raw.size(), 9);
    out.resize(length);
    return out;
}

// A movie whose header is only a compressed movie box announcing rawSize bytes.
Bytes CompressedMovie(uint32_t rawSize, const std::vector<uint8_t>& compressed) {
    // The announced size and the compressed bytes are separate arguments so that they can
    // contradict each other. The file has no mdat, so its moov starts at kFtypSize; the case that
    // nests one such file in another relies on that.
    Bytes file;
    Movie().ftyp(file);
    file.Box("moov", [&](Bytes& moov) {
        moov.Box("cmov", [&](Bytes& c) {
            c.Box("dcom", [](Bytes& d) { d.Type("zlib"); });
            c.Box("cmvd", [&](Bytes& d) { d.U32(rawSize).Raw(compressed.data(), compressed.size()); });
        });
    });
    return file;
}

Bytes Built(const Movie& m) { return m.Build(); }

// Applies one change to a fresh default Movie and builds it, so cases share no state. The change's
// own captures have to outlive only this call, because Build runs before it returns.
template <class Change>
Bytes With(Change change) {
    Movie m;
    change(m);
    return m.Build();
}

// A table box whose count says 0xFFFFFFFF but holds a single row of `rowBytes` bytes.
Body HugeCount(const char* type, int rowBytes, int leadingFields = 0) {
    // The name is copied into a string held by the returned Body, so it does not depend on how
    // long the caller's pointer stays valid.
    std::string name = type;
    return [name, rowBytes, leadingFields](Bytes& s) {
        s.FullBox(name.c_str(), 0, 0, [&](Bytes& b) {
            // Fields that stand before the count in some tables. For stsz one zero goes here as
            // the common size, which makes the box claim a list of 0xFFFFFFFF separate sizes.
            for (int i = 0; i < leadingFields; ++i) b.U32(0);
            b.U32(0xFFFFFFFF).Zeros(static_cast<size_t>(rowBytes));
        });
    };
}

// Rows are first chunk, samples per chunk, description index. The count is the true number of
// rows, so cases built with it lie in the values and not in the length.
Body Stsc(std::vector<std::array<uint32_t, 3>> rows) {
    return [rows](Bytes& s) {
        s.FullBox("stsc", 0, 0, [&](Bytes& b) {
            b.U32(static_cast<uint32_t>(rows.size()));
            for (auto& r : rows) b.U32(r[0]).U32(r[1]).U32(r[2]);
        });
    };
}

// The number of offsets is the number of chunks. Tests with several stsc rows list as many offsets
// as the rows need.
Body Stco(std::vector<uint32_t> offsets) {
    return [offsets](Bytes& s) {
        s.FullBox("stco", 0, 0, [&](Bytes& b) {
            b.U32(static_cast<uint32_t>(offsets.size()));
            for (uint32_t o : offsets) b.U32(o);
        });
    };
}

// Goes into Movie's stco member and so replaces the 32-bit table. 64-bit offsets can overflow by
// themselves: 0xFFFFFFFFFFFFFFF0 plus a 100-byte sample wraps round to 84, which would look like a
// place inside the file.
Body Co64(std::vector<uint64_t> offsets) {
    return [offsets](Bytes& s) {
        s.FullBox("co64", 0, 0, [&](Bytes& b) {
            b.U32(static_cast<uint32_t>(offsets.size()));
            for (uint64_t o : offsets) b.U64(o);
        });
    };
}

// The count is not taken from the list, so the two can disagree. A constSize of 0 means that the
// sizes are listed one by one.
Body Stsz(uint32_t constSize, uint32_t count, std::vector<uint32_t> sizes = {}) {
    return [=](Bytes& s) {
        s.FullBox("stsz", 0, 0, [&](Bytes& b) {
            b.U32(constSize).U32(count);
            for (uint32_t size : sizes) b.U32(size);
        });
    };
}

// Rows are a number of samples and the duration of each. As in Stsc, the row count is true.
Body Stts(std::vector<std::array<uint32_t, 2>> rows) {
    return [rows](Bytes& s) {
        s.FullBox("stts", 0, 0, [&](Bytes& b) {
            b.U32(static_cast<uint32_t>(rows.size()));
            for (auto& r : rows) b.U32(r[0]).U32(r[1]);
        });
    };
}

// Edits are pairs of duration and media time, the first in movie timescale units and the second in
// media timescale units. Version 1 stores both in 64 bits and version 0 in 32, so a row takes 20
// or 12 bytes. A nonzero count replaces the real number of rows.
Body Elst(uint32_t version, std::vector<std::array<uint64_t, 2>> edits, uint32_t count = 0) {
    return [=](Bytes& t) {
        t.Box("edts", [&](Bytes& e) {
            // The version decides both the header byte and the width of the fields below; a
            // mismatch would shift every row after the first field.
            e.FullBox("elst", version, 0, [&](Bytes& b) {
                b.U32(count ? count : static_cast<uint32_t>(edits.size()));
                for (auto& edit : edits) {
                    if (version == 1)
                        b.U64(edit[0]).U64(edit[1]);
                    else
                        b.U32(static_cast<uint32_t>(edit[0])).U32(static_cast<uint32_t>(edit[1]));
                    // The playback rate as 16.16 fixed point: 1.0, normal speed.
                    b.U32(0x00010000);
                }
            });
        });
    };
}

// An ilst with one title item whose data box is built by `data`.
Body IlstTitle(const Body& data) {
    return [data](Bytes& moov) {
        moov.Box("udta", [&](Bytes& u) {
            u.FullBox("meta", 0, 0, [&](Bytes& m) {
                m.FullBox("hdlr", 0, 0, [](Bytes& h) { h.U32(0).Type("mdir").Type("appl").Zeros(9); });
                // The hex escape ends at the n, which is not a hex digit. A name that goes on with
                // a letter from a to f would need its string split after the escape.
                m.Box("ilst", [&](Bytes& l) { l.Box("\xA9nam", data); });
            });
        });
    };
}

// ---------------------------------------------------------------------------------------

// What opening a case must give: refused, or opened with exactly `blocks` blocks
// delivered in file order (counted up to kBlockBound).
struct Outcome {
    // When a file is refused, blocks means nothing and Check does not compare it.
    bool opens;
    int blocks;
    long long allBlocks = 0;  // every block of the walk, up to one more than the file's bytes
};
const Outcome kRefused{false, 0};
// Opens(kBlockBound) means at least that many blocks, because Open cuts the reported number off
// there.
Outcome Opens(int blocks) { return {true, blocks}; }

// Keeps expectations for very long movies independent of their exact length. A movie of 100000
// samples reports 5000 here, while allBlocks keeps the full number for the comparison with the
// file size.
constexpr int kBlockBound = 5000;

// One row of a test table, filled by position. build is a function so that each input exists only
// while its case runs; the largest take megabytes, and building them all up front would hold them
// together.
struct Case {
    const char* name;
    std::function<Bytes()> build;
    Outcome expected;
    // Large files are only opened and delivered, not driven through every sequence, to
    // stay quick.
    bool large = false;
    // Live heap the case may claim beyond the usual allowance (a documented limit).
    long long extraHeap = 0;
};

// Plays the host's part: create, ask for the largest block, pull blocks until none comes, destroy.
// The stream is a local declared before the handle, and the handle is destroyed by hand below, so
// the reader stays valid for as long as the demuxer uses it.
Outcome Open(const std::vector<uint8_t>& bytes) {
    host::MemoryStream stream(bytes.data(), bytes.size());
    void* handle = DemuxCreate(stream.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!handle) return kRefused;
    int maxBlock = DemuxGetMaxBlockSize(handle);
    // The extra byte keeps the vector from being empty when the largest block is 0, so pData is
    // not null. A negative answer counts as 0 instead of turning into a huge size_t.
    std::vector<unsigned char> buffer(static_cast<size_t>(maxBlock > 0 ? maxBlock : 0) + 1);
    MEDIA_BLOCK block{};
    block.pData = buffer.data();
    long long blocks = 0;
    // One more than the bytes in the file. A demuxer that keeps delivering without end still stops
    // here, and the one block too many makes the last check in Check fail.
    const long long cap = static_cast<long long>(bytes.size()) + 1;
    while (blocks < cap && DemuxGetBlock(handle, &block, STREAM_GET_ANY)) ++blocks;
    DemuxDestroy(handle);
    // Reduced to kBlockBound before the cast, so the int cannot overflow however long the walk
    // was.
    Outcome outcome = Opens(static_cast<int>(std::min<long long>(blocks, kBlockBound)));
    outcome.allBlocks = blocks;
    return outcome;
}

// Every host sequence over the bytes, plus the faulty stream with a few fault choices.
void DriveEverything(const std::vector<uint8_t>& bytes) {
    // These drivers return nothing that is compared here. They are run for crashes, hangs and
    // sanitizer reports, and their allocations count towards the peak that Check measures.
    fuzzing::DriveDemux(bytes.data(), bytes.size());
    fuzzing::DriveProbe(bytes.data(), bytes.size());
    // One row for each kind of fault: short reads, failing seeks with a wrong size, and a huge
    // size with failing reads. The stream takes these bytes from the input itself, as the fuzz
    // target does, so a row must be exactly kControlBytes long.
    const uint8_t kFaults[][fuzzing::FaultyStream::kControlBytes] = {
        {fuzzing::FaultyStream::kShortReads, 3, 0, 0, 0, 0, 0, 0},
        {fuzzing::FaultyStream::kFailSeeks | fuzzing::FaultyStream::kWrongSize, 0, 0x80, 0, 0, 0, 0, 40},
        {fuzzing::FaultyStream::kHugeSize | fuzzing::FaultyStream::kFailReads, 0, 0, 0, 0, 0, 0x01, 0},
    };
    for (const auto& control : kFaults) {
        // A copy for each round, because the control bytes are put behind the file's own bytes and
        // must not pile up from one round to the next.
        std::vector<uint8_t> input = bytes;
        input.insert(input.end(), std::begin(control), std::end(control));
        fuzzing::FaultyStream stream(input.data(), input.size());
        fuzzing::DriveDemux(stream.Reader());
        // The demuxer has left the stream wherever it stopped; the probe has to begin from the
        // start.
        stream.Rewind();
        fuzzing::DriveProbe(stream.Reader());
    }
}

// Live heap a case may claim at its peak: a fixed allowance for the library's own
// buffers plus a small multiple of the file.
long long HeapAllowance(size_t fileSize) { return 4 * 1024 * 1024 + 32 * static_cast<long long>(fileSize); }

// Runs one case: build, measure, open, drive, compare. The heap limit covers everything between
// Start and the check, the test's own block buffer and stream copies included, which the multiple
// of the file size leaves room for.
void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    // Built and copied before the measurement starts, so the input itself and the work of building
    // it do not count against the library.
    std::vector<uint8_t> bytes = c.build().data();
    // Read directly before Start with no allocation in between, so that start and the reset peak
    // stand for the same level.
    long long start = HeapMeter::live;
    bool measuring = HeapMeter::Start();
    Outcome got = Open(bytes);
    if (!c.large) DriveEverything(bytes);
    if (measuring) {
        EXPECT_LE(HeapMeter::PeakSince(start), HeapAllowance(bytes.size()) + c.extraHeap)
            << "file of " << bytes.size() << " bytes";
    }
    EXPECT_EQ(got.opens, c.expected.opens);
    // Compared only when both sides agree that the file opens; otherwise a wrong refusal would be
    // reported a second time as a wrong block count.
    if (got.opens && c.expected.opens) {
        EXPECT_EQ(got.blocks, c.expected.blocks);
    }
    // No file delivers more blocks than it has bytes.
    EXPECT_LE(got.allBlocks, static_cast<long long>(bytes.size()));
}

void CheckAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) Check(c);
}

}  // namespace

TEST(HostileFiles, TheBaseMovieDeliversEverySample) {
    // The control for the tests below: the unchanged movie gives all four blocks, so a different
    // result in another case comes from that case's own change.
    CheckAll({{"base movie", [] { return Built(Movie()); }, Opens(kSamples)}});
}

TEST(HostileFiles, BoxSizes) {
    std::vector<Case> cases;
    static const char* kSmall[] = {"top-level size 2", "top-level size 3", "top-level size 4",
                                   "top-level size 5", "top-level size 6", "top-level size 7"};
    // Starts at 2 because sizes 0 and 1 have their own meaning: 0 reaches to the end of the file
    // and 1 announces a 64-bit size. From 2 to 7 the box is smaller than its own 8-byte header,
    // and a walk that advanced by that size would read the header again from its middle.
    for (uint32_t size = 2; size <= 7; ++size) {
        cases.push_back({kSmall[size - 2],
                         [size] {
                             return With(
                                 [size](Movie& m) { m.mdat = [size](Bytes& f) { f.Sized(size, "free").Zeros(16); }; });
                         },
                         kRefused});
    }
    static const char* kInMoov[] = {"moov child size 1", "moov child size 2", "moov child size 3", "moov child size 4",
                                    "moov child size 5", "moov child size 6", "moov child size 7"};
    // Size 1 is included here: the eight zero bytes that follow then act as a 64-bit size of 0.
    // The damaged box comes after the complete track, so the movie is still expected to play in
    // full.
    for (uint32_t size = 1; size <= 7; ++size) {
        cases.push_back({kInMoov[size - 1],
                         [size] {
                             return With([size](Movie& m) {
                                 m.moovExtra = [size](Bytes& moov) { moov.Sized(size, "uuid").Zeros(8); };
                             });
                         },
                         Opens(kSamples)});
    }
    static const char* kInStbl[] = {"stts size 1", "stts size 2", "stts size 3", "stts size 4",
                                    "stts size 5", "stts size 6", "stts size 7"};
    // The same damage at the first table after stsd, with the other tables behind it, is expected
    // to cost the movie. For size 1 the next two fields, 0 and 1, read as a 64-bit size of 1.
    for (uint32_t size = 1; size <= 7; ++size) {
        cases.push_back({kInStbl[size - 1],
                         [size] {
                             return With([size](Movie& m) {
                                 m.stts = [size](Bytes& s) {
                                     s.Sized(size, "stts").U32(0).U32(1).U32(kSamples).U32(40);
                                 };
                             });
                         },
                         kRefused});
    }
    static const char* kLarge[] = {"64-bit size 0", "64-bit size 1",  "64-bit size 7",
                                   "64-bit size 8", "64-bit size 15", "64-bit size 16"};
    // A box with a 64-bit size has a 16-byte header, so a value below 16 does not cover it. At 16
    // the box is empty and the walk goes on in the zero payload instead of at moov. The payload is
    // 8 bytes shorter than usual to make up for the longer header, so moov keeps its place in the
    // file.
    const uint64_t kLargeSizes[] = {0, 1, 7, 8, 15, 16};
    for (int i = 0; i < 6; ++i) {
        uint64_t size = kLargeSizes[i];
        cases.push_back({kLarge[i],
                         [size] {
                             return With([size](Movie& m) {
                                 m.mdat = [size](Bytes& f) {
                                     f.Box64(
                                         "mdat", [](Bytes& d) { d.Zeros(kSamples * kSampleSize - 8); }, size);
                                 };
                             });
                         },
                         size < 16 ? kRefused : kRefused});
    }
    cases.push_back({"stts larger than its stbl",
                     [] {
                         return With([](Movie& m) {
                             // Placed after the four tables, which are complete by the time this
                             // size is met.
                             m.stblExtra = [](Bytes& s) { s.Sized(0x7FFFFFF0, "stss").U32(0).U32(1).U32(1); };
                         });
                     },
                     Opens(kSamples)});
    cases.push_back({"moov larger than the file",
                     [] {
                         Bytes file = Built(Movie());
                         // Sizes are stored with the highest byte first, so changing the first one
                         // lifts the claim to more than 2 GB. The header starts at 24 + 8 + 400 =
                         // 432, and its real contents still reach exactly to the end of the file.
                         file.data()[kFtypSize + 8 + kSamples * kSampleSize] = 0x7F;  // moov's size field
                         return file;
                     },
                     Opens(kSamples)});
    cases.push_back({"mdat larger than the file",
                     [] {
                         return With([](Movie& m) {
                             // Unlike an oversized moov, this box comes before the header and
                             // covers it, so a walk over the top-level boxes does not reach moov.
                             m.mdat = [](Bytes& f) { f.Sized(0xFFFFFFF0, "mdat").Zeros(kSamples * kSampleSize); };
                         });
                     },
                     kRefused});
    cases.push_back(
        {"size 0 inside stbl covers the rest",
         [] { return With([](Movie& m) { m.stblExtra = [](Bytes& s) { s.Sized(0, "free").Zeros(20); }; }); },
         Opens(kSamples)});
    cases.push_back({"size 0 tables inside stbl",
                     [] {
                         return With([](Movie& m) {
                             // stco is the last table, so a size reaching to the end of stbl takes
                             // in exactly its own fields and the offset stays readable.
                             m.stco = [](Bytes& s) { s.Sized(0, "stco").U32(0).U32(1).U32(kChunkOffset); };
                         });
                     },
                     Opens(kSamples)});
    cases.push_back({"small child in the last bytes of a track claiming 4 GiB",
                     [] {
                         return With([](Movie& m) {
                             m.moovExtra = [](Bytes& moov) {
                                 // Seven bytes, one short of a box header, which a reader that
                                 // trusts the 4 GiB claim would complete from beyond the end of
                                 // the file. The size of 1 tempts it further, to an 8-byte size
                                 // after that.
                                 moov.Sized(0xF0000000, "trak").Raw({0, 0, 0, 1, 'Z', 'Z', 'Z'});
                             };
                         });
                     },
                     kRefused});
    cases.push_back(
        {"QuickTime sound entry claiming 4 GiB",
         [] {
             return With([](Movie& m) {
                 m.handler = "soun";
                 m.ftyp = [](Bytes& f) {
                     f.Box("ftyp", [](Bytes& b) { b.Type("qt  ").U32(0).Type("qt  ").Type("qt  "); });
                 };
                 m.stsd = [](Bytes& s) {
                     s.FullBox("stsd", 0, 0, [](Bytes& d) {
                         // The fixed fields are complete and four stray bytes follow. They are too
                         // few for a child box header, though the claimed size says there is
                         // plenty of room.
                         d.U32(1).Sized(0xF0000000, "mp4a").Zeros(6).U16(1).U16(0).U16(0).U32(0).U16(2).U16(16);
                         d.U16(0).U16(0).U32(44100u << 16).U32(0x12345678);
                     });
                 };
             });
         },
         Opens(kSamples)});
    cases.push_back({"small child in the last bytes of a visual entry claiming 4 GiB",
                     [] {
                         return With([](Movie& m) {
                             m.stsd = [](Bytes& s) {
                                 s.FullBox("stsd", 0, 0, [](Bytes& d) {
                                     d.U32(1).Sized(0xF0000000, "mp4v").Zeros(6).U16(1).Zeros(16).U16(320).U16(240);
                                     d.U32(0x00480000).U32(0x00480000).U32(0).U16(1).Zeros(32).U16(24).U16(0xFFFF);
                                     d.Raw({0, 0, 0, 1, 'Z', 'Z', 'Z'});
                                 });
                             };
                             // Without the tables the entry's seven stray bytes are also the last
                             // bytes of the file, so a read past them is a read past the buffer.
                             // That leaves no samples to deliver, hence no blocks.
                             m.stts = nullptr;
                             m.stsc = nullptr;
                             m.stsz = nullptr;
                             m.stco = nullptr;
                         });
                     },
                     Opens(0)});
    cases.push_back(
        {"size 0 inside moov",
         [] { return With([](Movie& m) { m.moovExtra = [](Bytes& moov) { moov.Sized(0, "udta").Zeros(12); }; }); },
         Opens(kSamples)});
    CheckAll(cases);
}

TEST(HostileFiles, Nesting) {
    CheckAll({
        {"udta and meta nested 20000 deep",
         [] {
             return With([](Movie& m) {
                 m.moovExtra = [](Bytes& moov) {
                     // Written flat: each header's size covers all the headers inside it.
                     const uint32_t kDepth = 20000;
                     // Level 0 claims 8 * 20000 = 160000 bytes and the innermost 8, so each box is
                     // filled exactly by the next and all sizes are truthful. Only the depth is
                     // hostile: a parser that recursed for each level would use stack in
                     // proportion to it.
                     for (uint32_t level = 0; level < kDepth; ++level) {
                         moov.U32(8 * (kDepth - level)).Type(level % 2 ? "meta" : "udta");
                     }
                 };
             });
         },
         Opens(kSamples)},
        {"20000 empty tracks",
         [] {
             return With([](Movie& m) {
                 m.moovExtra = [](Bytes& moov) {
                     // Ids start at 2 because the playable track has id 1. Each track is just a
                     // tkhd with 80 bytes of fields, and a movie with this many is expected to be
                     // refused, good track or not.
                     for (uint32_t id = 2; id < 20002; ++id) {
                         moov.Box("trak", [&](Bytes& t) {
                             t.FullBox("tkhd", 0, 7, [&](Bytes& h) { h.U32(0).U32(0).U32(id).Zeros(68); });
                         });
                     }
                 };
             });
         },
         kRefused},
        {"20000 track headers in one track",
         [] {
             return With([](Movie& m) {
                 // The same number of headers, but within the one playable track and after its
                 // mdia. Here the movie must still open with all its samples.
                 m.trakExtra = [](Bytes& trak) {
                     for (uint32_t id = 2; id < 20002; ++id)
                         trak.FullBox("tkhd", 0, 7, [&](Bytes& h) { h.U32(0).U32(0).U32(id).Zeros(68); });
                 };
             });
         },
         Opens(kSamples)},
        {"a million tiny free boxes",
         [] {
             return With([](Movie& m) {
                 m.after = [](Bytes& f) {
                     // Each box is a bare 8-byte header, 8 MB altogether, and honest in size. The
                     // case checks that a long flat walk still ends with a playable movie; the
                     // large flag leaves out the other host sequences.
                     for (int i = 0; i < 1000000; ++i) f.Box("free");
                 };
             });
         },
         Opens(kSamples), true},
    });
}

TEST(HostileFiles, HugeCountsInTinyBoxes) {
    // In each case the number of rows must come from the bytes present, not from the count. The
    // single row is all zeros, so for stts it covers no samples and the movie opens without
    // blocks. In most of the others the remaining tables still describe four samples.
    CheckAll({
        {"stts", [] { return With([](Movie& m) { m.stts = HugeCount("stts", 8); }); }, Opens(0)},
        {"stsc", [] { return With([](Movie& m) { m.stsc = HugeCount("stsc", 12); }); }, Opens(1)},
        {"stsz listed", [] { return With([](Movie& m) { m.stsz = HugeCount("stsz", 4, 1); }); }, Opens(kSamples)},
        {"stco", [] { return With([](Movie& m) { m.stco = HugeCount("stco", 4); }); }, Opens(kSamples)},
        {"co64", [] { return With([](Movie& m) { m.stco = HugeCount("co64", 8); }); }, Opens(kSamples)},
        {"stss", [] { return With([](Movie& m) { m.stblExtra = HugeCount("stss", 4); }); }, Opens(kSamples)},
        {"ctts", [] { return With([](Movie& m) { m.stblExtra = HugeCount("ctts", 8); }); }, Opens(kSamples)},
        {"stsd", [] { return With([](Movie& m) { m.stsd = HugeCount("stsd", 8); }); }, Opens(kSamples)},
        {"elst", [] { return With([](Movie& m) {
                          // The edit itself is plausible, 100 units from media time 0; only the
                          // count is false. The version 1 case below repeats this with 20-byte
                          // rows.
                          m.edts = Elst(0, {{100, 0}}, 0xFFFFFFFF);
                      }); }, Opens(kSamples)},
        {"elst version 1", [] { return With([](Movie& m) {
                                    m.edts = Elst(1, {{100, 0}}, 0xFFFFFFFF);
                                }); },
         Opens(kSamples)},
        {"stsz common size", [] { return With([](Movie& m) { m.stsz = Stsz(kSampleSize, 0xFFFFFFFF); }); },
         Opens(kSamples)},
        {"stz2 of 4-bit sizes",
         [] {
             return With([](Movie& m) {
                 // The first field holds the width of a size in its low byte, 4 bits here. The one
                 // word of data is room for eight sizes against the four billion claimed.
                 m.stsz = [](Bytes& s) { s.FullBox("stz2", 0, 0, [](Bytes& b) { b.U32(4).U32(0xFFFFFFFF).U32(0); }); };
             });
         },
         Opens(kSamples)},
        {"stz2 of 16-bit sizes, one byte of them",
         [] {
             return With([](Movie& m) {
                 // One byte is half of a 16-bit size, so not even the first entry is complete.
                 m.stsz = [](Bytes& s) { s.FullBox("stz2", 0, 0, [](Bytes& b) { b.U32(16).U32(0xFFFFFFFF).U8(7); }); };
             });
         },
         Opens(kSamples)},
    });
}

TEST(HostileFiles, TableContents) {
    CheckAll({
        {"samples per chunk wrap 32 bits",
         [] {
             return With([](Movie& m) {
                 m.stsc = Stsc({{1, 0x40000001, 1}});
                 m.stco = Stco({kChunkOffset, 0, 0, 0});
             });
         },
         Opens(kSamples)},
        {"common size times count is 2^32", [] { return With([](Movie& m) { m.stsz = Stsz(0x10000, 0x10000); }); },
         Opens(0)},
        {"stts count times delta wraps",
         [] { return With([](Movie& m) {
                  m.stts = Stts({{0x80000000, 0x80000000}, {0x80000000, 0x80000000}});
              }); },
         Opens(kSamples)},
        {"stsc first chunk 0", [] { return With([](Movie& m) {
                                        m.stsc = Stsc({{0, 4, 1}});
                                    }); }, Opens(1)},
        {"stsc first chunks decrease",
         [] {
             return With([](Movie& m) {
                 m.stsc = Stsc({{3, 1, 1}, {2, 1, 1}, {1, 2, 1}});
                 m.stco = Stco({kChunkOffset, kChunkOffset + 100, kChunkOffset + 200});
             });
         },
         Opens(1)},
        {"stsc 0 samples per chunk", [] { return With([](Movie& m) {
                                              m.stsc = Stsc({{1, 0, 1}});
                                          }); },
         Opens(kSamples)},
        {"stsc description 0", [] { return With([](Movie& m) {
                                        m.stsc = Stsc({{1, 4, 0}});
                                    }); }, Opens(kSamples)},
        {"stsc description 0xFFFFFFFF", [] { return With([](Movie& m) {
                                                 m.stsc = Stsc({{1, 4, 0xFFFFFFFF}});
                                             }); },
         Opens(kSamples)},
        {"sample sizes sum past 2^32",
         [] { return With([](Movie& m) {
                  m.stsz = Stsz(0, 4, {0x80000000, 0x80000000, 0x80000000, 0x80000000});
              }); },
         Opens(0)},
        {"common size near 2^32", [] { return With([](Movie& m) { m.stsz = Stsz(0xFFFFFFF0, kSamples); }); }, Opens(0)},
        {"chunk offset past the file", [] { return With([](Movie& m) { m.stco = Stco({0xFFFFFF00}); }); }, Opens(0)},
        {"64-bit chunk offset wraps", [] { return With([](Movie& m) { m.stco = Co64({0xFFFFFFFFFFFFFFF0ULL}); }); },
         Opens(0)},
        {"64-bit chunk offset at the signed limit",
         [] { return With([](Movie& m) { m.stco = Co64({0x7FFFFFFFFFFFFFFFULL}); }); }, Opens(0)},
        {"chunks at the end of the file",
         [] { return With([](Movie& m) {
                  m.stsz = Stsz(0, 4, {10, 10, 0x7FFFFFFF, 10});
              }); }, Opens(2)},
        // Values past the signed range of their fields are not negative ones.
        {"one sample size of 2^31 after one in the file",
         [] {
             return With([](Movie& m) { m.stsz = Stsz(0, 4, {kSampleSize, 0x80000000, kSampleSize, kSampleSize}); });
         },
         Opens(1)},
        {"64-bit chunk offset of 2^63 before chunks in the file",
         [] {
             return With([](Movie& m) {
                 m.stsc = Stsc({{1, 1, 1}});
                 m.stco = Co64({kChunkOffset, 0x8000000000000005ULL, kChunkOffset + 200, kChunkOffset + 300});
             });
         },
         Opens(1)},
        {"deltas of 2^31", [] { return With([](Movie& m) {
                                    m.stts = Stts({{kSamples, 0x80000000}});
                                }); },
         Opens(kSamples)},
        {"PCM frames in a compact table of 4-bit sizes",
         [] {
             return With([](Movie& m) {
                 m.handler = "soun";
                 m.stsd = StsdWith([](Bytes& d) { SoundEntry(d, "sowt"); });
                 m.stts = Stts({{kSamples * kSampleSize / 4, 1}});
                 m.stsc = Stsc({{1, kSamples * kSampleSize / 4, 1}});
                 m.stsz = [](Bytes& s) {
                     s.FullBox("stz2", 0, 0, [](Bytes& b) {
                         b.U32(4).U32(kSamples * kSampleSize / 4).Zeros(kSamples * kSampleSize / 8);
                     });
                 };
             });
         },
         Opens(kSamples * kSampleSize / 4)},
    });
}

TEST(HostileFiles, TimesAndEdits) {
    CheckAll({
        {"media timescale 0", [] { return With([](Movie& m) { m.mediaTimescale = 0; }); }, Opens(kSamples)},
        {"media timescale 0xFFFFFFFF", [] { return With([](Movie& m) { m.mediaTimescale = 0xFFFFFFFF; }); },
         Opens(kSamples)},
        {"movie timescale 0", [] { return With([](Movie& m) { m.movieTimescale = 0; }); }, Opens(kSamples)},
        {"movie timescale 0xFFFFFFFF", [] { return With([](Movie& m) { m.movieTimescale = 0xFFFFFFFF; }); },
         Opens(kSamples)},
        {"deltas 0", [] { return With([](Movie& m) {
                              m.stts = Stts({{kSamples, 0}});
                          }); }, Opens(kSamples)},
        {"deltas 0xFFFFFFFF", [] { return With([](Movie& m) {
                                       m.stts = Stts({{kSamples, 0xFFFFFFFF}});
                                   }); },
         Opens(kSamples)},
        {"version 1 media header with 64-bit extremes",
         [] {
             return With([](Movie& m) {
                 m.mdhd = [](Bytes& d) {
                     // The fields are creation time, modification time, timescale, duration, then
                     // language and quality. The timescale of 1 makes each of the 2^64 - 1
                     // duration units a full second, the largest value a conversion to finer units
                     // can meet.
                     d.FullBox("mdhd", 1, 0, [](Bytes& h) { h.U64(~0ULL).U64(~0ULL).U32(1).U64(~0ULL).U32(0); });
                 };
             });
         },
         Opens(kSamples)},
        {"edit media time 0x7FFFFFFF", [] { return With([](Movie& m) {
                                                m.edts = Elst(0, {{100, 0x7FFFFFFF}});
                                            }); },
         Opens(kSamples)},
        {"edit duration 0xFFFFFFFF", [] { return With([](Movie& m) {
                                              m.edts = Elst(0, {{0xFFFFFFFF, 0}});
                                          }); },
         Opens(kSamples)},
        {"negative 64-bit edit duration and time",
         [] {
             return With([](Movie& m) {
                 // Read as signed numbers, the first edit has the lowest possible duration and
                 // time; the second has duration -1 and the highest possible time. Adding to or
                 // scaling these overflows, and no sample is expected to fall within either edit.
                 m.edts = Elst(1, {{0x8000000000000000ULL, 0x8000000000000000ULL}, {~0ULL, 0x7FFFFFFFFFFFFFFFULL}});
             });
         },
         Opens(0)},
        {"many empty edits",
         [] {
             return With([](Movie& m) {
                 // In a version 0 edit list a media time of 0xFFFFFFFF is -1, an empty edit that
                 // shows nothing. With 50000 of them and no edit that plays media, the movie opens
                 // but has no blocks.
                 std::vector<std::array<uint64_t, 2>> edits(50000, {100, 0xFFFFFFFF});
                 m.edts = Elst(0, edits);
             });
         },
         Opens(0)},
    });
}

TEST(HostileFiles, Fragments) {
    // The last four flags each add one 32-bit field to every sample: duration, size, flags and
    // composition offset. The first two belong to the run as a whole.
    const uint32_t kAllRunFlags = 0x001 | 0x004 | 0x100 | 0x200 | 0x400 | 0x800;
    // A run with fields is bounded by its rows, so one row gives one block. A bare run takes the
    // default size of 100 from offset 32 and is bounded by the file: the ninth sample ends at 932,
    // and a tenth would need 1032 bytes, more than the file has.
    CheckAll({
        {"trun count 0xFFFFFFFF with every flag",
         [] { return Built(Fragmented([](Bytes& f) { Fragment(f, 0xFFFFFFFF, kAllRunFlags, 4); })); }, Opens(1)},
        {"trun count 0xFFFFFFFF without sample fields",
         [] { return Built(Fragmented([](Bytes& f) { Fragment(f, 0xFFFFFFFF, 0x001); })); }, Opens(9)},
        {"trun count 0xFFFFFFFF with sizes only",
         [] { return Built(Fragmented([](Bytes& f) { Fragment(f, 0xFFFFFFFF, 0x201, 1); })); }, Opens(1)},
        {"100000 fragments",
         [] {
             return Built(Fragmented([](Bytes& f) {
                 // All the fragments point at the same payload, so this claims many samples with
                 // little data. Each still costs its own moof, which keeps the number of blocks
                 // below the number of bytes.
                 for (int i = 0; i < 100000; ++i) Fragment(f, 1, 0x001);
             }));
         },
         Opens(kBlockBound), true},
        {"bare runs of 2^32 - 1 empty samples in 2000 fragments",
         [] {
             Movie m = Fragmented([](Bytes& f) {
                 // With the default size of 0 set below, the samples take no room, so the file's
                 // length does not bound them as it does for 100-byte ones. Check still demands
                 // that no more blocks come out than the file has bytes.
                 for (int i = 0; i < 2000; ++i) Fragment(f, 0xFFFFFFFF, 0x001);
             });
             // Replaces the mvex that Fragmented wrote, changing only the default sample size from
             // 100 to 0.
             m.moovExtra = [](Bytes& moov) {
                 moov.Box("mvex", [](Bytes& x) {
                     x.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(1).U32(1).U32(40).U32(0).U32(0); });
                 });
             };
             return m.Build();
         },
         Opens(kBlockBound), true},
        {"fragment before the movie header",
         [] {
             Movie m = Fragmented(nullptr);
             m.mdat = [](Bytes& f) {
                 f.Box("mdat", [](Bytes& d) { d.Zeros(kSamples * kSampleSize); });
                 // Written through the mdat member, so the moof stands in front of moov. Its
                 // samples are not expected to be delivered, although its offsets and counts are
                 // sound.
                 Fragment(f, kSamples, 0x001);
             };
             return m.Build();
         },
         Opens(0)},
    });
}

TEST(HostileFiles, CompressedMovieHeaders) {
    CheckAll({
        {"cmov announcing 4 GiB", [] { return CompressedMovie(0xFFFFFFFF, Deflate(std::vector<uint8_t>(64, 0))); },
         kRefused},
        {"zlib bomb",
         [] {
             // The announced size is exactly the limit and the stream holds 1024 bytes more, so
             // the size check alone does not stop it; the inflated output has to be bounded too.
             // The case is granted the limit as extra heap, since that much may be claimed while
             // inflating.
             return CompressedMovie(kMaxInflatedMovieHeader,
                                    Deflate(std::vector<uint8_t>(kMaxInflatedMovieHeader + 1024u, 0)));
         },
         kRefused, true, kMaxInflatedMovieHeader},
        {"announced size far beyond what the stream can inflate to",
         [] { return CompressedMovie(kMaxInflatedMovieHeader, Deflate(std::vector<uint8_t>(64, 0))); }, kRefused},
        {"cmov in its own inflated moov",
         [] {
             // The innermost stream is only zeros. What matters is the layer around it: inflating
             // the outer header gives a moov that is again nothing but a cmov.
             Bytes inner = CompressedMovie(100, Deflate(std::vector<uint8_t>(100, 0)));
             // Drops the ftyp, because a cmvd stream must inflate to a moov box and not to a whole
             // file.
             std::vector<uint8_t> moov(inner.data().begin() + kFtypSize, inner.data().end());
             return CompressedMovie(static_cast<uint32_t>(moov.size()), Deflate(moov));
         },
         kRefused},
        {"truncated compressed stream",
         [] {
             Bytes file = Built(Movie());
             // Skips the ftyp and the whole mdat box, 24 + 8 + 400 bytes, which leaves just the
             // moov of a valid movie.
             std::vector<uint8_t> moov(file.data().begin() + kFtypSize + 8 + kSamples * kSampleSize, file.data().end());
             std::vector<uint8_t> compressed = Deflate(moov);
             // The announced size stays correct and the first half of the stream is valid, so the
             // error shows only when the data runs out during inflation.
             compressed.resize(compressed.size() / 2);
             return CompressedMovie(static_cast<uint32_t>(moov.size()), compressed);
         },
         kRefused},
    });
}

TEST(HostileFiles, CodecConfigurationLengths) {
    auto esds = [](Bytes& e) {
        e.FullBox("esds", 0, 0, [](Bytes& d) {
            // Descriptor lengths are written seven bits at a time, with the top bit meaning that
            // another byte follows. 87 FF FF 7F gives 7 * 2^21 + 2^21 - 1 = 16777215, far more
            // than the box. The three nested descriptors all claim this length, so each level has
            // to be cut to the bytes that are there.
            d.U8(0x03).Raw({0x87, 0xFF, 0xFF, 0x7F}).U16(1).U8(0);
            d.U8(0x04).Raw({0x87, 0xFF, 0xFF, 0x7F}).U8(0x40).U8(0x15).U24(0).U32(0).U32(0);
            d.U8(0x05).Raw({0x87, 0xFF, 0xFF, 0x7F}).U8(0x12).U8(0x10);
        });
    };
    CheckAll({
        {"esds lengths past the box (video)",
         [=] { return With([=](Movie& m) { m.stsd = StsdWith([=](Bytes& d) { VisualEntry(d, "mp4v", esds); }); }); },
         Opens(kSamples)},
        {"esds lengths past the box (sound)",
         [=] {
             return With([=](Movie& m) {
                 m.handler = "soun";
                 m.stsd = StsdWith([=](Bytes& d) { SoundEntry(d, "mp4a", esds); });
             });
         },
         Opens(kSamples)},
        {"avcC parameter sets past the box",
         [] {
             return With([](Movie& m) {
                 m.stsd = StsdWith([](Bytes& d) {
                     VisualEntry(d, "avc1", [](Bytes& e) {
                         e.Box("avcC",
                               [](Bytes& a) { a.U8(1).U8(66).U8(0).U8(30).U8(0xFF).U8(0xE1).U16(0xFFFF).U8(0x67); });
                     });
                 });
             });
         },
         Opens(kSamples)},
        {"avcC larger than its entry",
         [] {
             return With([](Movie& m) {
                 m.stsd = StsdWith([](Bytes& d) {
                     // The box holds only the first four bytes of the configuration, so both its
                     // size and its missing tail are tested. The samples do not depend on the
                     // configuration and are still expected.
                     VisualEntry(d, "avc1", [](Bytes& e) { e.Sized(0x7FFFFFFF, "avcC").U8(1).U8(66).U8(0).U8(30); });
                 });
             });
         },
         Opens(kSamples)},
        {"alac larger than its entry",
         [] {
             return With([](Movie& m) {
                 m.handler = "soun";
                 m.stsd = StsdWith([](Bytes& d) {
                     SoundEntry(d, "alac", [](Bytes& e) { e.Sized(0x7FFFFFFF, "alac").U32(0).U32(4096); });
                 });
             });
         },
         Opens(kSamples)},
        {"wave and its atoms past their box",
         [] {
             return With([](Movie& m) {
                 m.handler = "soun";
                 m.ftyp = [](Bytes& f) {
                     f.Box("ftyp", [](Bytes& b) { b.Type("qt  ").U32(0).Type("qt  ").Type("qt  "); });
                 };
                 m.stsd = StsdWith([](Bytes& d) {
                     SoundEntry(
                         d, "mp4a",
                         [](Bytes& e) {
                             // Two levels lie here: wave claims more than its entry, and the esds
                             // inside claims nearly as much while holding only a version field and
                             // one descriptor tag.
                             e.Sized(0x7FFFFFFF, "wave", [](Bytes& w) {
                                 w.Box("frma", [](Bytes& f) { f.Type("mp4a"); });
                                 w.Sized(0x7FFFFFF0, "esds").U32(0).U8(0x03);
                             });
                         },
                         1);
                 });
             });
         },
         Opens(0)},
        {"SMI larger than its entry",
         [] {
             return With([](Movie& m) {
                 m.stsd = StsdWith([](Bytes& d) {
                     // The length inside the box is as false as the box size around it, so cutting
                     // the box to its entry is not enough; the inner length must be checked
                     // against what is left.
                     VisualEntry(d, "SVQ3", [](Bytes& e) { e.Sized(0x7FFFFFFF, "SMI ").Type("SEQH").U32(0x7FFFFFFF); });
                 });
             });
         },
         Opens(kSamples)},
        {"sample entry larger than stsd",
         [] {
             return With([](Movie& m) {
                 m.stsd = [](Bytes& s) {
                     // Eight bytes follow the header where a visual entry has 78 bytes of fixed
                     // fields, so even the picture size lies beyond the real data.
                     s.FullBox("stsd", 0, 0, [](Bytes& d) { d.U32(1).Sized(0x7FFFFFFF, "mp4v").Zeros(8); });
                 };
             });
         },
         Opens(kSamples)},
    });
}

// The configuration boxes of today's codecs and the protection box claim sizes and
// counts like any other: none reads past its entry or allocates by its claim.
TEST(HostileFiles, ModernConfigurationLengths) {
    // These two helpers return a builder, not bytes, so they fit the build member of Case
    // directly. Everything is captured by value because the builder runs after the helper has
    // returned.
    auto sound = [](const char* format, Body extension) {
        return [=] {
            return With([=](Movie& m) {
                m.handler = "soun";
                m.stsd = StsdWith([=](Bytes& d) { SoundEntry(d, format, extension); });
            });
        };
    };
    auto video = [](const char* format, Body extension) {
        return [=] {
            return With([=](Movie& m) { m.stsd = StsdWith([=](Bytes& d) { VisualEntry(d, format, extension); }); });
        };
    };
    // The claims come at several levels. An hvcC of 22 bytes and 0xFF announces 255 arrays with
    // nothing behind it. The low three bits of dec3's 0x0E07 are 7, one less than the number of
    // substreams, in a box of two bytes. The dfLa block says 16777215 bytes and has 34. The media
    // tables are intact, so all samples are expected each time.
    CheckAll({
        {"hvcC larger than its entry", video("hvc1", [](Bytes& e) { e.Sized(0x7FFFFFFF, "hvcC").Zeros(22).U8(0xFF); }),
         Opens(kSamples)},
        {"hvcC arrays past the box",
         video(
             "hev1",
             [](Bytes& e) { e.Box("hvcC", [](Bytes& c) { c.Zeros(22).U8(0xFF).U8(0x20).U16(0xFFFF).U16(0xFFFF); }); }),
         Opens(kSamples)},
        {"av1C larger than its entry", video("av01", [](Bytes& e) { e.Sized(0x7FFFFFFF, "av1C").U32(0x81200000); }),
         Opens(kSamples)},
        {"vpcC initialization data past the box",
         video("vp09", [](Bytes& e) { e.FullBox("vpcC", 1, 0, [](Bytes& c) { c.U32(0).U16(0).U16(0xFFFF); }); }),
         Opens(kSamples)},
        {"dac3 of two bytes", sound("ac-3", [](Bytes& e) { e.Box("dac3", [](Bytes& c) { c.U16(0x103D); }); }),
         Opens(kSamples)},
        {"dec3 announcing eight substreams",
         sound("ec-3", [](Bytes& e) { e.Box("dec3", [](Bytes& c) { c.U16(0x0E07); }); }), Opens(kSamples)},
        {"dOps larger than its entry", sound("Opus", [](Bytes& e) { e.Sized(0x7FFFFFFF, "dOps").U32(0x00FF0138); }),
         Opens(kSamples)},
        {"dfLa block lengths past the box",
         sound("fLaC", [](Bytes& e) { e.FullBox("dfLa", 0, 0, [](Bytes& c) { c.U8(0x00).U24(0xFFFFFF).Zeros(34); }); }),
         Opens(kSamples)},
        {"sinf and its children past their box",
         sound(
             "enca",
             [](Bytes& e) { e.Sized(0x7FFFFFFF, "sinf", [](Bytes& s) { s.Sized(0x7FFFFFF0, "frma").Type("mp4a"); }); }),
         Opens(kSamples)},
        {"esds inside a wave behind a chan",
         sound("mp4a",
               [](Bytes& e) {
                   // An intact box in front of the wave, so the search for the configuration must
                   // step over a sibling before it meets the false sizes.
                   e.Box("chan", [](Bytes& c) { c.Zeros(12); });
                   e.Sized(0x7FFFFFFF, "wave", [](Bytes& w) { w.Sized(0x7FFFFFF0, "esds").U32(0).U8(0x03); });
               }),
         Opens(kSamples)},
    });
}

TEST(HostileFiles, Metadata) {
    CheckAll({
        {"ilst data larger than its item",
         [] {
             return With([](Movie& m) {
                 m.moovExtra =
                     IlstTitle([](Bytes& item) { item.Sized(0x7FFFFFFF, "data").U32(1).U32(0).Text("Title"); });
             });
         },
         Opens(kSamples)},
        {"ilst data with a size below its header",
         [] {
             return With([](Movie& m) {
                 // A size of 3 is less than the item's own header, so subtracting the header from
                 // it would give a negative or enormous length.
                 m.moovExtra = IlstTitle([](Bytes& item) { item.Sized(3, "data").U32(1).U32(0).Text("Title"); });
             });
         },
         Opens(kSamples)},
        {"invalid UTF-8 title",
         [] {
             return With([](Movie& m) {
                 m.moovExtra = IlstTitle([](Bytes& item) {
                     item.Box("data", [](Bytes& d) {
                         // The sequences are wrong in different ways: a lead byte with no
                         // continuation, a three-byte and a four-byte character cut short, an
                         // encoded surrogate, and a lead byte that is not valid at all. The type
                         // field of 1 declares the text as UTF-8.
                         d.U32(1).U32(0).Raw({0xC3, 0x28, 0xE2, 0x82, 0xFF, 0xF0, 0x90, 0x80, 0xED, 0xA0, 0x80, 0xC0});
                     });
                 });
             });
         },
         Opens(kSamples)},
        {"QuickTime text length past the box",
         [] {
             return With([](Movie& m) {
                 m.moovExtra = [](Bytes& moov) {
                     // QuickTime text carries its own 16-bit length and a language code inside the
                     // box. The length says 65535 and one byte of text follows.
                     moov.Box("udta",
                              [](Bytes& u) { u.Box("\xA9nam", [](Bytes& t) { t.U16(0xFFFF).U16(0).Text("x"); }); });
                 };
             });
         },
         Opens(kSamples)},
        {"long title",
         [] {
             return With([](Movie& m) {
                 m.moovExtra = IlstTitle([](Bytes& item) {
                     // Honest in every size; only the length is unusual, for the sake of code that
                     // copies titles into buffers of fixed size.
                     item.Box("data", [](Bytes& d) { d.U32(1).U32(0).Text(std::string(100000, 'a')); });
                 });
             });
         },
         Opens(kSamples)},
    });
}

// Every real test file cut at many points: each prefix opens or is refused cleanly.
TEST(HostileFiles, TruncatedTestFiles) {
    const std::filesystem::path folder = TEST_DATA_DIR;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".mp4" && ext != ".mov" && ext != ".m4a" && ext != ".3gp")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        // 48 cuts spread over the file, and the first bytes one by one.
        std::vector<size_t> cuts;
        // The first cut is 0, an empty input, and the last is 47/48 of the file, so the complete
        // file is not among them.
        for (size_t i = 0; i < 48; ++i) cuts.push_back(bytes.size() * i / 48);
        // The single-byte steps cover the first box headers, where a cut can fall inside a size or
        // a type. The min below keeps these cuts valid for files shorter than 39 bytes.
        for (size_t i = 1; i < 40; ++i) cuts.push_back(i);
        for (size_t cut : cuts) {
            std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(std::min(cut, bytes.size())));
            fuzzing::DriveDemux(prefix.data(), prefix.size());
            fuzzing::DriveProbe(prefix.data(), prefix.size());
        }
    }
    // Without this an empty or wrong data folder would let the test pass with nothing tried.
    EXPECT_GT(files, 0);
}

// The limits are set so that real files never meet them: every test file and every
// corpus file that ffprobe opens still opens here.
TEST(HostileFiles, LimitsLeaveRealFilesOpen) {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(TEST_DATA_DIR)) {
        const std::string ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".mp4" || ext == ".mov" || ext == ".m4a" || ext == ".3gp"))
            paths.push_back(entry.path().string());
    }
    // ffprobe opens these but the library refuses them with or without any limit (a movie
    // header without playable tracks, and the like); they are not the limits' concern.
    const std::set<std::string> kRefusedWithoutLimits = {"mp4ff__init_truncated.mp4",
                                                         "mp4parse-rust__no_timescale.mp4",
                                                         "mutagen__64bit.mp4",
                                                         "mutagen__nero-chapters.m4b",
                                                         "shaka-player__empty_caption_video_init.mp4",
                                                         "tinytag__empty_custom_field.m4a",
                                                         "tinytag__mpeg4_xa9des.m4a"};
    for (const corpus::Entry& e : corpus::Entries())
        if (e.ffprobeOpens && !kRefusedWithoutLimits.count(e.name)) paths.push_back(e.path);
    for (const std::string& path : paths) {
        std::string error;
        std::unique_ptr<host::FileStream> file = host::FileStream::Open(path, &error);
        // Stops the test at the first file that cannot be read, since the next step needs the
        // stream. A file that fails Init is only recorded, so one run lists them all.
        ASSERT_TRUE(file) << error;
        // Declared after the file, so it is destroyed first and does not outlive the stream it
        // reads from.
        Mp4Demux demux;
        EXPECT_TRUE(demux.Init(file->Reader(), DEMUX_STYLE_DEFAULT)) << path;
    }
}

// Inputs built to amplify work (support/hostile_inputs.h), at 64 KiB: each opens with
// what its bytes can hold. Their times at 1 MiB are the release benchmark's
// (bench/hostile_bench.cpp); here the outcome, the heap and the blocks are checked.
TEST(HostileFiles, AmplifyingInputs) {
    const size_t kBytes = 64 * 1024;
    auto input = [&](const char* name) {
        for (const hostile::Input& i : hostile::Inputs())
            if (std::string(i.name) == name)
                return std::function<Bytes()>([=] {
                    Bytes b;
                    std::vector<uint8_t> data = i.build(kBytes);
                    b.Raw(data.data(), data.size());
                    return b;
                });
        ADD_FAILURE() << name;
        return std::function<Bytes()>([] { return Bytes(); });
    };
    CheckAll({
        {"bare runs across fragments", input("bare runs across fragments"), Opens(kBlockBound), true},
        {"a sync table started after every sample", input("a sync table started after every sample"),
         Opens(kBlockBound), true},
        {"tracks claiming 2^32 one-byte samples", input("tracks claiming 2^32 one-byte samples"), Opens(kBlockBound),
         true},
        {"a long track among many one-sample tracks", input("a long track among many one-sample tracks"),
         Opens(kBlockBound), true},
        {"one chunk of one-byte samples", input("one chunk of one-byte samples"), Opens(kBlockBound), true},
        {"many compressed movie headers", input("many compressed movie headers"), kRefused, true,
         kMaxInflatedMovieHeader},
        {"compressed header of huge tables", input("compressed header of huge tables"), Opens(kBlockBound), true,
         kMaxInflatedMovieHeader},
        {"edits replaying the media", input("edits replaying the media"), Opens(kBlockBound), true},
        {"many edit boxes", input("many edit boxes"), Opens(1), true},
        {"many chapters", input("many chapters"), Opens(1), true},
        // What a compressed header lists beyond the file's budget is not kept: the tables
        // after the edits, the name or the configuration get no rows, and the track no samples.
        {"compressed header of many edit boxes", input("compressed header of many edit boxes"), Opens(0), true,
         kMaxInflatedMovieHeader},
        {"compressed header of one long edit list", input("compressed header of one long edit list"), Opens(0), true,
         kMaxInflatedMovieHeader},
        {"compressed header of many sound tracks", input("compressed header of many sound tracks"), Opens(3750), true,
         kMaxInflatedMovieHeader},
        {"compressed header with a huge handler name", input("compressed header with a huge handler name"), Opens(0),
         true, kMaxInflatedMovieHeader},
        {"compressed header with a huge configuration", input("compressed header with a huge configuration"), Opens(0),
         true, kMaxInflatedMovieHeader},
        // The walk ends with the media; the sound path plays each edit's own millisecond.
        {"short edits replaying the sound", input("short edits replaying the sound"), Opens(1000), true},
        {"edits without chunks", input("edits without chunks"), Opens(0), true},
        {"PCM frames in a compact table", input("PCM frames in a compact table"), Opens(kBlockBound), true},
        {"many empty boxes", input("many empty boxes"), Opens(4), true},
        {"many tags", input("many tags"), Opens(1), true},
    });
}
