// The demux instance remembers the last host codec code of each stream kind; blocks of
// tracks with different codecs, interleaved, must still each get their own track's code.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "demux/host_codes.h"
#include "demux/mp4_demux.h"
#include "host/streams.h"
#include "io/fourcc.h"
#include "support/box_writer.h"
#include "support/header_boxes.h"

using boxtest::Bytes;

namespace {

// Describes one track of the test movie. The handler picks both the sample-entry layout and the
// media handler type, and the number of offsets sets the sample count in every table Trak writes.
struct TrackSpec {
    uint32_t id;
    const char* handler;
    const char* entry;              // sample-entry type
    std::vector<uint32_t> offsets;  // one 10-byte sample per chunk
};

void SampleEntry(Bytes& b, const TrackSpec& t) {
    // Wrapping the handler in a string compares its text; comparing the raw pointers would not.
    if (std::string(t.handler) == "vide") {
        b.Box(t.entry, [](Bytes& e) {
            // The video fields follow the fixed visual layout: data reference 1, a 64 by 64
            // picture, 72 dpi as 16.16 fixed point and one frame per sample.
            e.Zeros(6).U16(1).Zeros(16).U16(64).U16(64).U32(0x00480000).U32(0x00480000).U32(0).U16(1);
            e.Zeros(32).U16(24).U16(0xFFFF);
        });
    } else {
        b.Box(t.entry,
              [](Bytes& e) { e.Zeros(6).U16(1).U16(0).U16(0).U32(0).U16(1).U16(16).U16(0).U16(0).U32(8000u << 16); });
    }
}

void Trak(Bytes& moov, const TrackSpec& t) {
    const uint32_t n = static_cast<uint32_t>(t.offsets.size());
    moov.Box("trak", [&](Bytes& trak) {
        trak.Append(boxtest::TkhdBox(t.id, 64, 64));
        trak.Box("mdia", [&](Bytes& mdia) {
            // At 1000 ticks a second and 10 ticks a sample, four offsets give a duration of 40,
            // which must agree with the stts total below.
            mdia.FullBox("mdhd", 0, 0, [&](Bytes& m) { m.U32(0).U32(0).U32(1000).U32(n * 10).U16(0).U16(0); });
            mdia.FullBox("hdlr", 0, 0, [&](Bytes& h) { h.U32(0).Type(t.handler).Zeros(12).U8(0); });
            mdia.Box("minf", [&](Bytes& minf) {
                minf.Box("stbl", [&](Bytes& stbl) {
                    stbl.FullBox("stsd", 0, 0, [&](Bytes& d) {
                        d.U32(1);
                        SampleEntry(d, t);
                    });
                    stbl.FullBox("stts", 0, 0, [&](Bytes& s) { s.U32(1).U32(n).U32(10); });
                    // A single entry from chunk 1 with one sample per chunk covers the whole
                    // track, so each stco offset is also a sample's position.
                    stbl.FullBox("stsc", 0, 0, [&](Bytes& s) { s.U32(1).U32(1).U32(1).U32(1); });
                    stbl.FullBox("stsz", 0, 0, [&](Bytes& s) { s.U32(10).U32(n); });
                    stbl.FullBox("stco", 0, 0, [&](Bytes& s) {
                        s.U32(n);
                        for (uint32_t offset : t.offsets) s.U32(offset);
                    });
                });
            });
        });
    });
}

// ftyp (24 bytes), an mdat of 200 bytes from offset 24, then the movie box.
std::vector<uint8_t> File(const std::vector<TrackSpec>& tracks) {
    Bytes file;
    file.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0x200).Type("isom").Type("mp41"); });
    // Placing the media ahead of the movie box keeps chunk offsets independent of the movie's
    // size. Payload starts at 24 + 8 = 32 and ends at 224, so the highest sample, 147 to 157, lies
    // inside.
    file.Box("mdat", [](Bytes& b) { b.Zeros(192); });
    file.Box("moov", [&](Bytes& moov) {
        moov.Append(boxtest::MvhdBox(1000, 40, 9));
        for (const TrackSpec& t : tracks) Trak(moov, t);
    });
    return file.data();
}

TEST(DemuxBlockCodes, InterleavedTracksOfDifferentCodecsEachGetTheirOwnCode) {
    // Offsets alternate between the tracks, so consecutive blocks change codec.
    const std::vector<TrackSpec> tracks = {
        {1, "vide", "mp4v", {32, 62, 92, 122}},
        {2, "vide", "s263", {42, 72, 102, 132}},
        {3, "soun", "mp4a", {52, 82, 112, 142}},
        {4, "soun", "samr", {57, 87, 117, 147}},
    };
    const std::map<uint32_t, uint32_t> expected = {
        {1, HostCodecCode(FourCC("mp4v"), true)},
        {2, HostCodecCode(FourCC("s263"), true)},
        {3, HostCodecCode(FourCC("mp4a"), false)},
        {4, HostCodecCode(FourCC("samr"), false)},
    };
    // If two tracks of one kind shared a host code, a stale remembered code would pass unnoticed.
    ASSERT_NE(expected.at(1), expected.at(2));
    ASSERT_NE(expected.at(3), expected.at(4));

    std::vector<uint8_t> bytes = File(tracks);
    host::MemoryStream stream(bytes.data(), bytes.size());
    Mp4Demux demux;
    ASSERT_TRUE(demux.Init(stream.Reader(), DEMUX_STYLE_DEFAULT));
    ASSERT_TRUE(demux.ReadyToDemux());
    std::vector<unsigned char> buffer(static_cast<size_t>(demux.GetMaxBlockSize()));

    std::vector<uint32_t> order;
    MEDIA_BLOCK block{};
    block.pData = buffer.data();
    while (demux.GetBlock(&block, STREAM_GET_ANY)) {
        order.push_back(block.dwStreamID);
        EXPECT_EQ(block.dwFourCC, expected.at(block.dwStreamID)) << "block " << order.size();
        EXPECT_EQ(block.nDataSize, 10);
    }
    // Every track took its turn (the walk ends with the first track to end).
    ASSERT_GE(order.size(), 13u);
    EXPECT_EQ(std::vector<uint32_t>(order.begin(), order.begin() + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
}

}  // namespace
