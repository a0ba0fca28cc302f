// Codec configuration handed to the host: copies of the stored blobs, the AAC
// configuration built from the sound parameters, and empty records for codecs that
// need none.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MdatAt;
using boxtest::MemoryFile;
using boxtest::MovieTrack;
using boxtest::OnePerChunk;

namespace {

// Builds one-track movies in memory, opens them through the demuxer and compares the codec
// configuration it hands out with the expected bytes. The fixture's Open must run before Get can
// return a record, and Get wraps the result so that FreeExtraData releases it when the test ends.
// Cases with a stored blob expect a copy, those without one expect built AAC bytes or a record
// with no pairs. The last tests call the AAC builder directly on a local buffer.
struct FreeRecord {
    void operator()(MEDIA_EXTRA_DATA* record) const { FreeExtraData(record); }
};
using Record = std::unique_ptr<MEDIA_EXTRA_DATA, FreeRecord>;

// A null pointer gives an empty vector, so a missing pair compares equal to one of length zero.
std::vector<uint8_t> Pair(const MEDIA_EXTRA_DATA& record, int i) {
    if (!record.pData[i]) return {};
    return std::vector<uint8_t>(record.pData[i], record.pData[i] + record.nDataSize[i]);
}

bool NoPairs(const MEDIA_EXTRA_DATA& record) {
    for (int i = 0; i < 8; ++i)
        if (record.pData[i] || record.nDataSize[i]) return false;
    return true;
}

// The body is counting bytes and no real AVC configuration, so a match shows that the payload was
// copied without being interpreted.
Bytes AvcC(size_t size) {
    Bytes b;
    std::vector<uint8_t> body = boxtest::Counting(size, 1);
    b.Box("avcC", [&](Bytes& c) { c.Raw(body.data(), body.size()); });
    return b;
}

// An esds whose decoder-specific information is `info`.
Bytes Esds(const std::vector<uint8_t>& info) {
    Bytes b;
    b.FullBox("esds", 0, 0, [&](Bytes& e) {
        const uint32_t infoLength = static_cast<uint32_t>(info.size());
        // Lengths add up from the inside: 3 bytes of own fields, 2 + 13 for the decoder
        // configuration, 2 + infoLength, and 3 for the last descriptor. Two bytes of info give 25
        // here and 17 below. Each length is a single byte with 7 usable bits, so info may hold at
        // most 104 bytes.
        e.U8(3).U8(3 + 2 + 13 + 2 + infoLength + 3).U16(1).U8(0);
        e.U8(4).U8(13 + 2 + infoLength).U8(0x40).U8(0x15).U24(0).U32(0).U32(0);
        e.U8(5).U8(infoLength).Raw(info.data(), info.size());
        e.U8(6).U8(1).U8(2);
    });
    return b;
}

class ExtraData : public ::testing::Test {
protected:
    // Opens a file whose single track (ID 1) is `t`.
    void Open(MovieTrack t) {
        file_ = std::make_unique<MemoryFile>(boxtest::Mp4File(boxtest::Counting(4), boxtest::Moov({t})));
        // ASSERT_TRUE needs a function that returns void; a failure leaves Open, not the test that
        // called it.
        ASSERT_TRUE(demux_.Init(file_->Reader(), DEMUX_STYLE_DEFAULT));
    }
    Record Get(unsigned int trackID = 1) { return Record(demux_.GetExtraData(trackID)); }

    static MovieTrack Sound(const char* format, uint32_t rate = 44100, uint16_t channels = 2) {
        MovieTrack t = OnePerChunk(1, "soun", format, {MdatAt(0)}, 4);
        t.sampleRate = rate;
        t.channels = channels;
        return t;
    }

    // Declared before demux_ so that it is destroyed after it: the demuxer was given this file's
    // reader.
    std::unique_ptr<MemoryFile> file_;
    Mp4Demux demux_;
};

TEST_F(ExtraData, AvcConfigurationIsCopiedIntoTheFirstPair) {
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 4);
    video.config = AvcC(40);
    Open(video);
    Record record = Get();
    ASSERT_TRUE(record);
    EXPECT_EQ(Pair(*record, 0), boxtest::Counting(40, 1));
    EXPECT_EQ(record->pData[1], nullptr);
    EXPECT_EQ(record->nDataSize[1], 0u);

    // Each call hands out fresh buffers.
    Record again = Get();
    ASSERT_TRUE(again);
    // Both records are still alive here, so differing addresses prove separate buffers and not
    // reuse of freed memory.
    EXPECT_NE(again->pData[0], record->pData[0]);
    EXPECT_EQ(Pair(*again, 0), Pair(*record, 0));
}

// The built configuration for the same 44100 Hz stereo track would start with 0x0A, so the first
// byte tells a copy from a build.
TEST_F(ExtraData, DecoderSpecificInformationIsCopiedNotBuilt) {
    MovieTrack sound = Sound("mp4a");
    sound.config = Esds({0x12, 0x10});
    Open(sound);
    Record record = Get();
    ASSERT_TRUE(record);
    EXPECT_EQ(Pair(*record, 0), (std::vector<uint8_t>{0x12, 0x10}));
}

struct BuiltCase {
    const char* format;
    uint32_t rate;
    uint16_t channels;
    std::vector<uint8_t> expected;  // empty: no pairs
};

class AacWithoutConfiguration : public ExtraData, public ::testing::WithParamInterface<BuiltCase> {};

TEST_P(AacWithoutConfiguration, GetsTheBuiltOrNoConfiguration) {
    const BuiltCase& c = GetParam();
    Open(Sound(c.format, c.rate, c.channels));
    Record record = Get();
    ASSERT_TRUE(record);
    // The record itself must exist even without pairs; null is kept for an unknown track or a
    // demuxer without a file.
    if (c.expected.empty()) {
        EXPECT_TRUE(NoPairs(*record));
    } else {
        EXPECT_EQ(Pair(*record, 0), c.expected);
        EXPECT_EQ(record->pData[1], nullptr);
    }
}

// Object type 1 (AAC Main) is what the built configuration names.
INSTANTIATE_TEST_SUITE_P(Codecs, AacWithoutConfiguration,
                         ::testing::Values(BuiltCase{"mp4a", 44100, 2, {0x0A, 0x10}},
                                           BuiltCase{"mp4a", 48000, 1, {0x09, 0x88}},
                                           BuiltCase{"AAC ", 22050, 1, {0x0B, 0x88}}, BuiltCase{"twos", 44100, 2, {}},
                                           BuiltCase{"sowt", 44100, 2, {}}, BuiltCase{".mp3", 44100, 2, {}},
                                           BuiltCase{"raw ", 8000, 1, {}}, BuiltCase{"QDMC", 44100, 2, {}}));

TEST_F(ExtraData, VideoWithoutConfigurationGetsAnEmptyRecord) {
    Open(OnePerChunk(1, "vide", "mp4v", {MdatAt(0)}, 4));
    Record record = Get();
    ASSERT_TRUE(record);
    EXPECT_TRUE(NoPairs(*record));
}

TEST_F(ExtraData, UnknownTrackOrNoContextGivesNull) {
    Mp4Demux empty;
    EXPECT_EQ(empty.GetExtraData(1), nullptr);
    Open(Sound("mp4a"));
    EXPECT_EQ(Get(2).get(), nullptr);
}

TEST(MakeAACExtraData, TwoBytesOrFiveWithTheSbrExtension) {
    unsigned char out[5] = {};
    EXPECT_EQ(MakeAACExtraData(out, 1, 44100, 2), 2);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{0x12, 0x10}));

    // 24 kHz is index 6, twice that (48 kHz) index 3.
    EXPECT_EQ(MakeAACExtraData(out, -1, 24000, 2), 5);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{0x13, 0x10, 0x56, 0xE5, 0x98}));
}

// The pairs 92017/92016 and 46009/46008 sit on either side of a boundary; zero and negative rates
// end at index 11.
TEST(MakeAACExtraData, RatesMapToTheNearestFrequencyIndex) {
    const struct {
        int rate, index;
    } cases[] = {{96000, 0}, {92017, 0}, {92016, 1}, {44100, 4}, {46008, 4},
                 {46009, 3}, {8000, 11}, {9391, 10}, {0, 11},    {-5, 11}};
    for (const auto& c : cases) {
        unsigned char out[5] = {};
        MakeAACExtraData(out, 0, c.rate, 0);
        // The index straddles two bytes: 0x0A, 0x00 gives (2 << 1) | 0 = 4.
        EXPECT_EQ(((out[0] & 7) << 1) | (out[1] >> 7), c.index) << c.rate;
    }
    // Rates whose double does not fit an int still get an extension index.
    unsigned char out[5] = {};
    EXPECT_EQ(MakeAACExtraData(out, -1, 2000000000, 1), 5);
    // Twice the rate is 4000000000, above the int maximum of 2147483647. 0x80 is the extension
    // flag followed by index 0.
    EXPECT_EQ(out[4], 0x80);
}

}  // namespace
