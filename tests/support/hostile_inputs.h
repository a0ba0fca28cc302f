// Small files built to make the most work from the fewest bytes: every claim in them is
// as large as its field allows, repeated as often as the size given fits. The hostile
// test table checks what opening and delivering them gives; the hostile benchmark
// times them in a release build.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/box_writer.h"
#include "support/header_boxes.h"
#include "support/movie_builder.h"

namespace hostile {

using boxtest::Bytes;
using boxtest::MovieTrack;

inline std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& raw) {
    uLongf length = compressBound(raw.size());
    std::vector<uint8_t> out(length);
    compress2(out.data(), &length, raw.data(), raw.size(), 9);
    out.resize(length);
    return out;
}

inline void MovieHeader(Bytes& moov) { moov.Append(boxtest::MvhdBox(1000, 0, 2)); }

// Fragments of one sound track whose runs carry no per-sample fields: each claims
// 2^32 - 1 samples of one or two bytes (alternately, so the sizes become a list) at
// the start of the mdat; one run per fragment, as many fragments as fit.
inline std::vector<uint8_t> BareRunFragments(size_t bytes) {
    MovieTrack track;
    track.handler = "soun";
    track.format = "sowt";
    track.sampleBits = 0;  // sizes as the box gives them
    track.stsc.clear();
    track.sync = {1};  // a sync table, which every key frame extends
    Bytes file = boxtest::FileTypeBox();
    file.Box("mdat", [](Bytes& m) { m.Zeros(1024); });
    file.Box("moov", [&](Bytes& moov) {
        MovieHeader(moov);
        boxtest::Trak(moov, track);
        moov.Box("mvex",
                 [](Bytes& x) { x.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(1).U32(1).U32(1).U32(1).U32(0); }); });
    });
    for (uint32_t n = 0; file.data().size() + 100 <= bytes; ++n) {
        file.Box("moof", [&](Bytes& moof) {
            moof.FullBox("mfhd", 0, 0, [&](Bytes& m) { m.U32(n + 1); });
            moof.Box("traf", [&](Bytes& traf) {
                // Base data offset and default sample size.
                traf.FullBox("tfhd", 0, 0x01 | 0x10,
                             [&](Bytes& t) { t.U32(1).U64(boxtest::kMdatPayload).U32(1 + n % 2); });
                traf.FullBox("trun", 0, 0x001, [](Bytes& r) { r.U32(0xFFFFFFFF).U32(0); });
            });
        });
    }
    return file.data();
}

// A track without a sync table whose first fragment holds a one-byte sync sample for
// every byte of an mdat that fills the file, and whose second claims 2^32 - 1 samples
// that are not sync samples: merging lists every sample of the first in a new sync table.
inline std::vector<uint8_t> SyncTableStartedLate(size_t bytes) {
    MovieTrack track;
    track.stsc.clear();
    Bytes file = boxtest::FileTypeBox();
    const size_t media = std::max<size_t>(bytes, 2048) - 1024;
    file.Box("mdat", [&](Bytes& m) { m.Zeros(media); });
    file.Box("moov", [&](Bytes& moov) {
        MovieHeader(moov);
        boxtest::Trak(moov, track);
        moov.Box("mvex",
                 [](Bytes& x) { x.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(1).U32(1).U32(1).U32(1).U32(0); }); });
    });
    for (uint32_t n = 0; n < 2; ++n) {
        file.Box("moof", [&](Bytes& moof) {
            moof.FullBox("mfhd", 0, 0, [&](Bytes& m) { m.U32(n + 1); });
            moof.Box("traf", [&](Bytes& traf) {
                // Base data offset; the second fragment's default flags: not a sync sample.
                traf.FullBox("tfhd", 0, n == 0 ? 0x01 : 0x21, [&](Bytes& t) {
                    t.U32(1).U64(boxtest::kMdatPayload);
                    if (n == 1) t.U32(0x10000);
                });
                const uint32_t count = n == 0 ? static_cast<uint32_t>(media) : 0xFFFFFFFF;
                traf.FullBox("trun", 0, 0x001, [&](Bytes& r) { r.U32(count).U32(0); });
            });
        });
    }
    return file.data();
}

// Tracks that each claim 2^32 - 1 samples of one byte in one chunk at the start of an
// mdat that fills half the file: each could deliver a block for every byte of it.
inline std::vector<uint8_t> TracksClaimingSamples(size_t bytes) {
    auto claiming = [](uint32_t id) {
        MovieTrack t;
        t.id = id;
        t.stts = {{0xFFFFFFFF, 1}};
        t.stsc = {{1, 0xFFFFFFFF, 1}};
        t.constSize = 1;
        t.constCount = 0xFFFFFFFF;
        t.chunks = {boxtest::kMdatPayload};
        return t;
    };
    const size_t trackBytes = [&] {
        Bytes one;
        boxtest::Trak(one, claiming(1));
        return one.data().size();
    }();
    const size_t media = bytes / 2;
    const size_t tracks = (bytes - media - 200) / trackBytes;
    std::vector<MovieTrack> all;
    for (uint32_t id = 1; id <= tracks; ++id) all.push_back(claiming(id));
    return boxtest::Mp4File(std::vector<uint8_t>(media, 0x5A), boxtest::Moov(all, 1000)).data();
}

// One track claiming a one-byte sample for each byte of the first half of the file,
// then as many tracks as fit with one sample each just after those: the walk chooses
// among all of them for every block of the long track.
inline std::vector<uint8_t> LongTrackAmongMany(size_t bytes) {
    const uint32_t media = static_cast<uint32_t>(bytes / 4);
    const uint32_t claimed = static_cast<uint32_t>(bytes / 2);
    MovieTrack first;
    first.stts = {{claimed, 1}};
    first.stsc = {{1, claimed, 1}};
    first.constSize = 1;
    first.constCount = claimed;
    first.chunks = {boxtest::kMdatPayload};
    auto single = [&](uint32_t id) {
        return boxtest::OnePerChunk(id, "vide", "avc1", {boxtest::kMdatPayload + claimed}, 1);
    };
    const size_t trackBytes = [&] {
        Bytes one;
        boxtest::Trak(one, single(2));
        return one.data().size();
    }();
    std::vector<MovieTrack> all = {first};
    for (uint32_t id = 2; (id - 1) * trackBytes + media + 1000 < bytes; ++id) all.push_back(single(id));
    return boxtest::Mp4File(std::vector<uint8_t>(media, 0x5A), boxtest::Moov(all, 1000)).data();
}

// One sound chunk of listed one-byte samples, as many as fit: per-stream delivery hands
// out one sample per block, each from the same chunk.
inline std::vector<uint8_t> OneChunkOfTinySamples(size_t bytes) {
    const uint32_t samples = static_cast<uint32_t>((bytes - 600) / 5);  // a size entry and a byte each
    MovieTrack t;
    t.handler = "soun";
    t.format = "sowt";
    t.sampleBits = 0;
    t.timescale = 44100;
    t.stts = {{samples, 1}};
    t.stsc = {{1, samples, 1}};
    t.sizes.assign(samples, 1);
    t.chunks = {boxtest::kMdatPayload};
    return boxtest::Mp4File(std::vector<uint8_t>(samples, 0xA5), boxtest::Moov({t}, 1000)).data();
}

// One movie box holding many compressed movie headers, each announcing 16 MiB that
// its deflated zeros really inflate to.
inline std::vector<uint8_t> ManyCompressedHeaders(size_t bytes) {
    const uint32_t kRaw = 16u << 20;
    const std::vector<uint8_t> zeros = DeflateBytes(std::vector<uint8_t>(kRaw, 0));
    Bytes file = boxtest::FileTypeBox();
    file.Box("moov", [&](Bytes& moov) {
        while (moov.data().size() + zeros.size() + 64 <= bytes) {
            moov.Box("cmov", [&](Bytes& c) {
                c.Box("dcom", [](Bytes& d) { d.Type("zlib"); });
                c.Box("cmvd", [&](Bytes& d) { d.U32(kRaw).Raw(zeros.data(), zeros.size()); });
            });
        }
    });
    return file.data();
}

// A compressed movie header that inflates to the limit: one sound track listing a size,
// a chunk and a sync sample for as many samples as 60 MiB hold, in a file of a few
// dozen KiB.
inline std::vector<uint8_t> CompressedHugeTables(size_t) {
    const uint32_t kRows = 5u << 20;  // 12 bytes each
    MovieTrack t;
    t.handler = "soun";
    t.format = "sowt";
    t.sampleBits = 0;
    t.stts = {{kRows, 1}};
    t.stsc = {{1, 1, 1}};
    t.sizes.assign(kRows, 1);
    t.chunks.assign(kRows, 16);
    t.sync.assign(kRows, 1);
    std::vector<uint8_t> moov = boxtest::Moov({t}, 1000).data();
    const std::vector<uint8_t> compressed = DeflateBytes(moov);
    Bytes file = boxtest::FileTypeBox();
    file.Box("moov", [&](Bytes& m) {
        m.Box("cmov", [&](Bytes& c) {
            c.Box("dcom", [](Bytes& d) { d.Type("zlib"); });
            c.Box("cmvd", [&](Bytes& d) {
                d.U32(static_cast<uint32_t>(moov.size())).Raw(compressed.data(), compressed.size());
            });
        });
    });
    return file.data();
}

// A video track of listed one-byte samples whose edit list plays all of them again and
// again, one edit after the other, as many edits as fit in half the file.
inline std::vector<uint8_t> ReplayingEdits(size_t bytes) {
    const uint32_t samples = static_cast<uint32_t>(bytes / 2 / 5);
    const uint32_t edits = static_cast<uint32_t>((bytes / 2 - 1000) / 12);
    MovieTrack t;
    t.timescale = 1000;
    t.stts = {{samples, 1000}};  // one second each
    t.stsc = {{1, samples, 1}};
    t.sizes.assign(samples, 1);
    t.chunks = {boxtest::kMdatPayload};
    t.edits.assign(edits, boxtest::MovieEdit{samples, 0});  // movie timescale 1: seconds
    return boxtest::Mp4File(std::vector<uint8_t>(samples, 0x3C), boxtest::Moov({t}, 1)).data();
}

inline size_t BoxSizeAt(const uint8_t* p) {
    return (size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3];
}

// The file with `moov` stored compressed in a cmov box, announcing its inflated size.
inline std::vector<uint8_t> CompressedMovie(const std::vector<uint8_t>& moov) {
    const std::vector<uint8_t> compressed = DeflateBytes(moov);
    Bytes file = boxtest::FileTypeBox();
    file.Box("moov", [&](Bytes& m) {
        m.Box("cmov", [&](Bytes& c) {
            c.Box("dcom", [](Bytes& d) { d.Type("zlib"); });
            c.Box("cmvd", [&](Bytes& d) {
                d.U32(static_cast<uint32_t>(moov.size())).Raw(compressed.data(), compressed.size());
            });
        });
    });
    return file.data();
}

// A track box as boxtest::Trak writes it, with `children` after its track header and
// the handler named `handlerName` (a plain string running to the end of the hdlr box).
inline void TrakWith(Bytes& b, const MovieTrack& t, const Bytes& children, const std::string& handlerName = "") {
    Bytes plain;
    boxtest::Trak(plain, t);
    const std::vector<uint8_t>& d = plain.data();
    const size_t tkhdEnd = 8 + BoxSizeAt(d.data() + 8);
    b.Box("trak", [&](Bytes& trak) {
        trak.Raw(d.data() + 8, tkhdEnd - 8).Append(children);
        if (handlerName.empty()) {
            trak.Raw(d.data() + tkhdEnd, d.size() - tkhdEnd);
            return;
        }
        // Only the media box's handler changes; the rest is copied as written.
        trak.Box("mdia", [&](Bytes& mdia) {
            const size_t mdiaAt = tkhdEnd;
            const size_t mdhdAt = mdiaAt + 8;
            const size_t hdlrAt = mdhdAt + BoxSizeAt(d.data() + mdhdAt);
            const size_t minfAt = hdlrAt + BoxSizeAt(d.data() + hdlrAt);
            const size_t mdiaEnd = mdiaAt + BoxSizeAt(d.data() + mdiaAt);
            mdia.Raw(d.data() + mdhdAt, hdlrAt - mdhdAt);
            mdia.FullBox("hdlr", 0, 0, [&](Bytes& h) { h.U32(0).Type(t.handler.c_str()).Zeros(12).Text(handlerName); });
            mdia.Raw(d.data() + minfAt, mdiaEnd - minfAt);
        });
    });
}

// One edts box holding a one-edit list.
inline void OneEditBox(Bytes& b) {
    b.Box("edts",
          [](Bytes& edts) { edts.FullBox("elst", 0, 0, [](Bytes& e) { e.U32(1).U32(1).U32(0).U32(0x00010000); }); });
}

// A video track of one sample whose edit lists come one per edts box, as many as
// `bytes` hold: each box adds one edit to the track's list.
inline std::vector<uint8_t> ManyEditBoxes(size_t bytes) {
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    Bytes edits;
    while (edits.data().size() + 1000 + 36 <= bytes) OneEditBox(edits);
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        MovieHeader(m);
        TrakWith(m, t, edits);
    });
    return boxtest::Mp4File({0x11}, moov).data();
}

// Compressed movie headers list more than their file's size: at 1 MiB, as much as the
// inflation limit holds, and proportionally less for smaller sizes.
inline size_t Scaled(size_t atOneMiB, size_t bytes) {
    return static_cast<size_t>(static_cast<double>(atOneMiB) * static_cast<double>(bytes) / (1 << 20));
}

// The same in a compressed movie header that inflates to nearly the limit: some 1.75
// million edts boxes from a file of about 180 KiB.
inline std::vector<uint8_t> CompressedManyEditBoxes(size_t bytes) {
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    Bytes edits;
    for (size_t i = 0; i < Scaled(1750000, bytes); ++i) OneEditBox(edits);
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        MovieHeader(m);
        TrakWith(m, t, edits);
    });
    return CompressedMovie(moov.data());
}

// A compressed movie header holding one edit list of 5.2 million edits (at 1 MiB).
inline std::vector<uint8_t> CompressedLongEditList(size_t bytes) {
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    t.edits.assign(Scaled(5200000, bytes), boxtest::MovieEdit{1, 0});
    return CompressedMovie(boxtest::Moov({t}, 1000).data());
}

// A compressed movie header of 199 sound tracks of 60,000 chunks each (at 1 MiB): every track's
// chunk table is one the file could hold by itself, all of them together are not.
inline std::vector<uint8_t> CompressedManySoundTracks(size_t bytes) {
    const uint32_t chunks = static_cast<uint32_t>(Scaled(60000, bytes));
    std::vector<MovieTrack> tracks;
    for (uint32_t id = 1; id <= 199; ++id) {
        MovieTrack t;
        t.id = id;
        t.handler = "soun";
        t.format = "sowt";
        t.stts = {{chunks, 1}};
        t.constSize = 1;
        t.constCount = chunks;
        t.chunks.assign(chunks, boxtest::kMdatPayload);
        tracks.push_back(t);
    }
    return CompressedMovie(boxtest::Moov(tracks, 1000).data());
}

// A compressed movie header whose one track names its handler with 60 MB of text (at 1 MiB).
inline std::vector<uint8_t> CompressedHugeHandlerName(size_t bytes) {
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        MovieHeader(m);
        TrakWith(m, t, Bytes(), std::string(Scaled(60000000, bytes), 'n'));
    });
    return CompressedMovie(moov.data());
}

// A compressed movie header whose one video track carries a 60 MB avcC (at 1 MiB).
inline std::vector<uint8_t> CompressedHugeConfiguration(size_t bytes) {
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    const size_t zeros = Scaled(62914560, bytes);
    t.config.Box("avcC", [&](Bytes& c) { c.U8(1).U8(0x64).U8(0).U8(0x1F).U8(0xFF).U8(0xE0).Zeros(zeros); });
    return CompressedMovie(boxtest::Moov({t}, 1000).data());
}

// A chapter track of as many one-byte titles as fit, one per chunk, which a video
// track names in tref/chap: every chapter is looked up by its number.
inline std::vector<uint8_t> ManyChapters(size_t bytes) {
    const uint32_t chapters = static_cast<uint32_t>((bytes - 2000) / 10);  // title, size, offset
    MovieTrack text;
    text.id = 2;
    text.handler = "text";
    text.format = "text";
    text.stts = {{chapters, 1}};
    text.stsc = {{1, chapters, 1}};
    text.sizes.assign(chapters, 1);
    text.chunks = {boxtest::kMdatPayload};
    MovieTrack video = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    Bytes chap;
    chap.Box("tref", [](Bytes& r) { r.Box("chap", [](Bytes& c) { c.U32(2); }); });
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        MovieHeader(m);
        TrakWith(m, video, chap);
        boxtest::Trak(m, text);
    });
    return boxtest::Mp4File(std::vector<uint8_t>(chapters, 'c'), moov).data();
}

// A one-second sound track of one-byte samples of a millisecond each, in one chunk, and
// as many one-millisecond edits of it as fit: each edit replays the media from its start.
inline std::vector<uint8_t> ShortEditsReplayingSound(size_t bytes) {
    const uint32_t samples = 1000;
    const uint32_t edits = static_cast<uint32_t>((bytes - samples * 5 - 1000) / 12);
    MovieTrack t;
    t.handler = "soun";
    t.format = "sowt";
    t.sampleBits = 0;
    t.timescale = 1000;
    t.stts = {{samples, 1}};
    t.stsc = {{1, samples, 1}};
    t.sizes.assign(samples, 1);
    t.chunks = {boxtest::kMdatPayload};
    t.edits.assign(edits, boxtest::MovieEdit{1, 0});  // movie timescale 1000: one millisecond
    return boxtest::Mp4File(std::vector<uint8_t>(samples, 0x6B), boxtest::Moov({t}, 1000)).data();
}

// A video track of listed sizes and a sound track of one common size, each with a time
// row per sample, as many edits as fit across the media, and an empty chunk table: no
// sample lies anywhere, and every edit would look for one again.
inline std::vector<uint8_t> EditsWithoutChunks(size_t bytes) {
    const uint32_t samples = static_cast<uint32_t>(bytes / 6 / 12);  // a time row and a size each
    const uint32_t edits = static_cast<uint32_t>(bytes / 4 / 12);
    auto track = [&](uint32_t id, const char* handler, const char* format) {
        MovieTrack t;
        t.id = id;
        t.handler = handler;
        t.format = format;
        t.timescale = 1000;
        for (uint32_t i = 0; i < samples; ++i) t.stts.push_back({1, 1 + i % 2});  // rows that do not merge
        t.stsc = {{1, samples, 1}};
        if (std::string(handler) == "soun") {
            t.sampleBits = 0;
            t.constSize = 1;
            t.constCount = samples;
        } else {
            t.sizes.assign(samples, 1);
        }
        t.chunks.clear();
        for (uint32_t e = 0; e < edits; ++e)
            t.edits.push_back(boxtest::MovieEdit{1, static_cast<int32_t>((e * 7919u) % samples)});
        return t;
    };
    return boxtest::Mp4File(std::vector<uint8_t>(16, 0),
                            boxtest::Moov({track(1, "vide", "avc1"), track(2, "soun", "sowt")}, 1000))
        .data();
}

// 8-bit PCM of one frame a sample whose sizes are listed in a compact table of 4-bit
// entries (two samples a byte), followed by the frames: the walk and the track each
// deliver one block per frame.
inline std::vector<uint8_t> CompactPcmFrames(size_t bytes) {
    const uint32_t frames = static_cast<uint32_t>((bytes - 1000) / 3 * 2);
    MovieTrack t;
    t.handler = "soun";
    t.format = "twos";
    t.channels = 1;
    t.sampleBits = 8;
    t.timescale = 8000;
    t.sampleRate = 8000;
    t.stts = {{frames, 1}};
    t.stsc = {{1, frames, 1}};
    t.sizes.assign(frames, 1);
    t.compactBits = 4;
    t.chunks = {boxtest::kMdatPayload};
    return boxtest::Mp4File(std::vector<uint8_t>(frames, 0x80), boxtest::Moov({t}, 1000)).data();
}

// A small movie followed by as many empty boxes as fit: one box per 8 bytes, for
// whatever lists or walks every box.
inline std::vector<uint8_t> ManyEmptyBoxes(size_t bytes) {
    MovieTrack t;
    t.timescale = 1000;
    t.stts = {{4, 1000}};
    t.stsc = {{1, 4, 1}};
    t.sizes.assign(4, 16);
    t.chunks = {boxtest::kMdatPayload};
    Bytes file = boxtest::Mp4File(std::vector<uint8_t>(64, 0x5A), boxtest::Moov({t}, 1000));
    while (file.data().size() + 8 <= bytes) file.Box("free");
    return file.data();
}

// A movie of one track whose user data holds as many tags as fit: text items, keyed
// items under a keys box claiming 2^32 - 1 keys, free-form items, cover pictures of a
// JPEG's first marker only, protection system headers claiming 2^32 - 1 key IDs, and
// the track's own names.
inline std::vector<uint8_t> ManyTags(size_t bytes) {
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::kMdatPayload}, 1);
    const size_t items = (bytes - 2000) / 96;
    Bytes names;
    names.Box("udta", [&](Bytes& u) {
        for (size_t i = 0; i < items / 8; ++i) u.Box("name", [](Bytes& n) { n.Text("n"); });
    });
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        MovieHeader(m);
        TrakWith(m, t, names);
        m.Box("udta", [&](Bytes& u) {
            u.FullBox("meta", 0, 0, [&](Bytes& meta) {
                meta.FullBox("keys", 0, 0, [](Bytes& k) { k.U32(0xFFFFFFFF).U32(9).Type("mdta").Text("k"); });
                meta.Box("ilst", [&](Bytes& l) {
                    for (size_t i = 0; i < items / 4; ++i) {
                        l.Box("\xA9nam", [](Bytes& n) { n.Box("data", [](Bytes& d) { d.U32(1).U32(0).Text("t"); }); });
                        l.Box("\0\0\0\1", [](Bytes& n) { n.Box("data", [](Bytes& d) { d.U32(1).U32(0).Text("v"); }); });
                        l.Box("covr",
                              [](Bytes& c) { c.Box("data", [](Bytes& d) { d.U32(13).U32(0).U8(0xFF).U8(0xD8); }); });
                    }
                });
            });
        });
        for (size_t i = 0; i < items / 8; ++i) m.FullBox("pssh", 1, 0, [](Bytes& p) { p.Zeros(16).U32(0xFFFFFFFF); });
    });
    return boxtest::Mp4File({0}, moov).data();
}

struct Input {
    const char* name;
    std::vector<uint8_t> (*build)(size_t bytes);
};

inline const std::vector<Input>& Inputs() {
    static const std::vector<Input> inputs = {
        {"bare runs across fragments", BareRunFragments},
        {"a sync table started after every sample", SyncTableStartedLate},
        {"tracks claiming 2^32 one-byte samples", TracksClaimingSamples},
        {"a long track among many one-sample tracks", LongTrackAmongMany},
        {"one chunk of one-byte samples", OneChunkOfTinySamples},
        {"many compressed movie headers", ManyCompressedHeaders},
        {"compressed header of huge tables", CompressedHugeTables},
        {"edits replaying the media", ReplayingEdits},
        {"many edit boxes", ManyEditBoxes},
        {"compressed header of many edit boxes", CompressedManyEditBoxes},
        {"compressed header of one long edit list", CompressedLongEditList},
        {"compressed header of many sound tracks", CompressedManySoundTracks},
        {"compressed header with a huge handler name", CompressedHugeHandlerName},
        {"compressed header with a huge configuration", CompressedHugeConfiguration},
        {"many chapters", ManyChapters},
        {"short edits replaying the sound", ShortEditsReplayingSound},
        {"edits without chunks", EditsWithoutChunks},
        {"PCM frames in a compact table", CompactPcmFrames},
        {"many empty boxes", ManyEmptyBoxes},
        {"many tags", ManyTags},
    };
    return inputs;
}

}  // namespace hostile
