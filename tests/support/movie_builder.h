// Whole files built in memory for the demux instance, the probe and the benchmarks: a
// movie box with tracks described by a few fields (their tables written by
// table_boxes.h), placed behind an ftyp (or wide) box and an mdat whose payload the test
// chooses. Chunk offsets are absolute, so tests place samples with MdatAt().
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/streams.h"
#include "support/box_writer.h"
#include "support/header_boxes.h"
#include "support/table_boxes.h"

namespace boxtest {

struct MovieEdit {
    uint32_t duration;  // movie timescale
    int32_t mediaTime;  // -1: empty edit
};

struct MovieTrack {
    uint32_t id = 1;
    std::string handler = "vide";
    std::string format = "avc1";  // sample-entry FourCC: exactly four bytes ("ms\0U" too)
    uint32_t timescale = 30;
    uint32_t mediaDuration = 0;                      // mdhd; the time rows decide the walk
    uint16_t language = 0;                           // mdhd, packed ISO 639-2 ("und" is 0x55C4)
    std::vector<std::array<uint32_t, 2>> stts;       // {count, delta}
    std::vector<std::pair<uint32_t, int32_t>> ctts;  // {count, offset}; empty: no ctts box
    std::vector<std::array<uint32_t, 3>> stsc = {{1, 1, 1}};
    uint32_t constSize = 0;  // nonzero: common sample size for `constCount` samples
    uint32_t constCount = 0;
    std::vector<uint32_t> sizes;  // per-sample sizes when constSize is 0
    uint8_t compactBits = 0;      // 4, 8 or 16: `sizes` as a compact table (stz2) of that width
    std::vector<uint32_t> chunks;
    std::vector<uint64_t> wideChunks;  // not empty: a co64 box of these instead of `chunks`
    bool withChunkOffsets = true;      // false: no stco box at all
    std::vector<uint32_t> sync;        // 1-based; empty: no stss box (every sample a key frame)
    bool withEmptySync = false;        // with `sync` empty: an stss box of no rows all the same
    // Picture or sound parameters of the sample entry.
    uint16_t width = 160, height = 120;
    std::string compressor;  // visual entries: the Pascal-string name
    uint16_t channels = 2, sampleBits = 16;
    uint32_t sampleRate = 44100;
    Bytes config;                          // boxes appended to the sample entry (avcC, esds ...)
    std::vector<MovieEdit> edits;          // empty: no edts box
    std::vector<MovieTrack> extraEntries;  // further sample entries (their format, handler and config)
    Bytes extraTables;                     // boxes appended to the sample table (sdtp, sbgp, sgpd, cslg ...)
    Bytes trakBoxes;                       // boxes appended to the trak (a uuid box ...)
};

// A track whose samples are one per chunk at `offsets`, each `size` bytes and `delta` ticks.
inline MovieTrack OnePerChunk(uint32_t id, const char* handler, const char* format, std::vector<uint32_t> offsets,
                              uint32_t size, uint32_t delta = 1) {
    MovieTrack t;
    t.id = id;
    t.handler = handler;
    t.format = std::string(format, 4);
    t.stts = {{static_cast<uint32_t>(offsets.size()), delta}};
    t.sizes.assign(offsets.size(), size);
    t.chunks = std::move(offsets);
    return t;
}

inline void SampleEntry(Bytes& b, const MovieTrack& t) {
    b.Box(t.format.c_str(), [&](Bytes& e) {
        e.Zeros(6).U16(1);
        if (t.handler == "vide") {
            e.Zeros(16).U16(t.width).U16(t.height).U32(0x00480000).U32(0x00480000).U32(0).U16(1);
            std::string name = t.compressor.substr(0, 31);
            e.U8(static_cast<uint32_t>(name.size())).Text(name).Zeros(31 - name.size());
            e.U16(24).U16(0xFFFF);
        } else if (t.handler == "soun") {
            e.U16(0).U16(0).U32(0).U16(t.channels).U16(t.sampleBits).U16(0).U16(0).U32(t.sampleRate << 16);
        }
        e.Append(t.config);
    });
}

inline void Trak(Bytes& b, const MovieTrack& t) {
    b.Box("trak", [&](Bytes& trak) {
        trak.Append(TkhdBox(t.id, t.width, t.height));
        if (!t.edits.empty()) {
            trak.Box("edts", [&](Bytes& edts) {
                edts.FullBox("elst", 0, 0, [&](Bytes& e) {
                    e.U32(static_cast<uint32_t>(t.edits.size()));
                    for (const MovieEdit& edit : t.edits)
                        e.U32(edit.duration).U32(static_cast<uint32_t>(edit.mediaTime)).U32(0x00010000);
                });
            });
        }
        trak.Box("mdia", [&](Bytes& mdia) {
            mdia.FullBox("mdhd", 0, 0, [&](Bytes& m) {
                m.U32(0).U32(0).U32(t.timescale).U32(t.mediaDuration).U16(t.language).U16(0);
            });
            mdia.FullBox("hdlr", 0, 0, [&](Bytes& h) { h.U32(0).Type(t.handler.c_str()).Zeros(12).U8(0); });
            mdia.Box("minf", [&](Bytes& minf) {
                minf.Box("stbl", [&](Bytes& stbl) {
                    stbl.FullBox("stsd", 0, 0, [&](Bytes& d) {
                        SampleEntry(d.U32(static_cast<uint32_t>(1 + t.extraEntries.size())), t);
                        for (const MovieTrack& entry : t.extraEntries) SampleEntry(d, entry);
                    });
                    std::vector<std::pair<uint32_t, uint32_t>> timeRows;
                    for (const auto& row : t.stts) timeRows.push_back({row[0], row[1]});
                    std::vector<StscRow> chunkRows;
                    for (const auto& row : t.stsc) chunkRows.push_back({row[0], row[1], row[2]});
                    stbl.Append(SttsBox(timeRows)).Append(StscBox(chunkRows));
                    if (!t.ctts.empty()) stbl.Append(CttsBox(t.ctts));
                    if (t.constSize) {
                        stbl.Append(StszBox(t.constSize, t.constCount));
                    } else if (t.compactBits) {
                        stbl.Append(Stz2Box(t.compactBits, t.sizes));
                    } else {
                        stbl.Append(StszBox(0, static_cast<uint32_t>(t.sizes.size()), t.sizes));
                    }
                    if (!t.wideChunks.empty()) {
                        stbl.Append(Co64Box(t.wideChunks));
                    } else if (t.withChunkOffsets) {
                        stbl.Append(StcoBox(t.chunks));
                    }
                    if (!t.sync.empty() || t.withEmptySync) stbl.Append(StssBox(t.sync));
                    stbl.Append(t.extraTables);
                });
            });
        });
        trak.Append(t.trakBoxes);
    });
}

// The movie box: mvhd with the given timescale and duration, then the tracks.
inline Bytes Moov(const std::vector<MovieTrack>& tracks, uint32_t timescale = 600, uint32_t duration = 0) {
    Bytes b;
    b.Box("moov", [&](Bytes& moov) {
        moov.Append(MvhdBox(timescale, duration, 9));
        for (const MovieTrack& t : tracks) Trak(moov, t);
    });
    return b;
}

// ftyp (20 bytes, brand isom) then an mdat whose payload starts at kMdatPayload.
constexpr uint32_t kMdatPayload = 28;
inline uint32_t MdatAt(uint32_t payloadOffset) { return kMdatPayload + payloadOffset; }

inline Bytes FileTypeBox(const char* brand = "isom") {
    Bytes b;
    b.Box("ftyp", [&](Bytes& f) { f.Type(brand).U32(0).Type(brand); });
    return b;
}

// ftyp, mdat holding `media`, then the movie box.
inline Bytes Mp4File(const std::vector<uint8_t>& media, const Bytes& moov) {
    Bytes file = FileTypeBox();
    file.Box("mdat", [&](Bytes& m) { m.Raw(media.data(), media.size()); });
    return file.Append(moov);
}

// `count` bytes counting up from `first`: sample bytes a test can recognise.
inline std::vector<uint8_t> Counting(size_t count, uint8_t first = 0) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

// A file held in memory with the host stream over it.
struct MemoryFile {
    explicit MemoryFile(std::vector<uint8_t> data) : bytes(std::move(data)), stream(bytes.data(), bytes.size()) {}
    explicit MemoryFile(const Bytes& b) : MemoryFile(b.data()) {}
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    STREAM_READER Reader() { return stream.Reader(); }
    std::vector<uint8_t> bytes;
    host::MemoryStream stream;
};

}  // namespace boxtest
