// Builders and a context for the sample-table tests: each table box as the bytes a
// file would hold, and a movie context with one current track.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "boxes/mp4_context.h"
#include "io/fourcc.h"
#include "support/box_writer.h"
#include "support/memory_input.h"

namespace boxtest {

inline Bytes SttsBox(const std::vector<std::pair<uint32_t, uint32_t>>& rows) {
    Bytes b;
    b.FullBox("stts", 0, 0, [&](Bytes& p) {
        p.U32(static_cast<uint32_t>(rows.size()));
        for (auto& row : rows) p.U32(row.first).U32(row.second);
    });
    return b;
}

// Composition offsets: rows {count, offset}; both versions hold 32-bit offsets.
inline Bytes CttsBox(const std::vector<std::pair<uint32_t, int32_t>>& rows, uint8_t version = 0) {
    Bytes b;
    b.FullBox("ctts", version, 0, [&](Bytes& p) {
        p.U32(static_cast<uint32_t>(rows.size()));
        for (auto& row : rows) p.U32(row.first).U32(static_cast<uint32_t>(row.second));
    });
    return b;
}

inline Bytes StszBox(uint32_t constSize, uint32_t count, const std::vector<uint32_t>& sizes = {}) {
    Bytes b;
    b.FullBox("stsz", 0, 0, [&](Bytes& p) {
        p.U32(constSize).U32(count);
        for (uint32_t size : sizes) p.U32(size);
    });
    return b;
}

// Compact sizes of `bits` (4, 8 or 16) each, high nibble first.
inline Bytes Stz2Box(uint8_t bits, const std::vector<uint32_t>& sizes) {
    Bytes b;
    b.FullBox("stz2", 0, 0, [&](Bytes& p) {
        p.U8(0).U8(0).U8(0).U8(bits).U32(static_cast<uint32_t>(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            if (bits == 16) {
                p.U16(sizes[i]);
            } else if (bits == 8) {
                p.U8(sizes[i]);
            } else if (i % 2 == 0) {
                p.U8((sizes[i] & 0xF) << 4 | (i + 1 < sizes.size() ? sizes[i + 1] & 0xF : 0));
            }
        }
    });
    return b;
}

inline Bytes StssBox(const std::vector<uint32_t>& numbers) {
    Bytes b;
    b.FullBox("stss", 0, 0, [&](Bytes& p) {
        p.U32(static_cast<uint32_t>(numbers.size()));
        for (uint32_t n : numbers) p.U32(n);
    });
    return b;
}

struct StscRow {
    uint32_t firstChunk, samplesPerChunk, descIndex;
};

inline Bytes StscBox(const std::vector<StscRow>& rows) {
    Bytes b;
    b.FullBox("stsc", 0, 0, [&](Bytes& p) {
        p.U32(static_cast<uint32_t>(rows.size()));
        for (auto& row : rows) p.U32(row.firstChunk).U32(row.samplesPerChunk).U32(row.descIndex);
    });
    return b;
}

inline Bytes StcoBox(const std::vector<uint32_t>& offsets) {
    Bytes b;
    b.FullBox("stco", 0, 0, [&](Bytes& p) {
        p.U32(static_cast<uint32_t>(offsets.size()));
        for (uint32_t offset : offsets) p.U32(offset);
    });
    return b;
}

inline Bytes Co64Box(const std::vector<uint64_t>& offsets) {
    Bytes b;
    b.FullBox("co64", 0, 0, [&](Bytes& p) {
        p.U32(static_cast<uint32_t>(offsets.size()));
        for (uint64_t offset : offsets) p.U64(offset);
    });
    return b;
}

// Reads one whole box (header included in `box`) with `reader`'s ReadData and
// reports where the reader ended relative to the payload's end (0 = exactly there).
template <class Box>
int Feed(Box& reader, const Bytes& box, Mp4Context* ctx, long long* endOffset = nullptr) {
    MemoryInput in(box.Payload());
    int result = reader.ReadData(in.reader(), in.size(), ctx);
    if (endOffset) *endOffset = in.reader()->GetPos() - in.size();
    return result;
}

// A context whose current track has the given handler, in the given file mode.
struct TrackContext {
    explicit TrackContext(const char (&handler)[5], MP4_FILE_MODE mode = MP4_FILE_MODE_MP4) {
        track = ctx.AddTrack(1);
        ctx.SetCurrentTrack(1);
        track->m_dwHandler = FourCC(handler);
        ctx.m_nFileMode = mode;
    }
    Mp4Context ctx;
    Mp4Context::TRACK* track;
};

}  // namespace boxtest
