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
    };
    return inputs;
}

}  // namespace hostile
