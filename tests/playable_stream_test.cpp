// The conversions behind a playable extraction: configuration records read for their
// parameter sets and length size, length-prefixed NAL units turned into start codes,
// and ADTS headers from an AudioSpecificConfig.
#include <gtest/gtest.h>

#include <string>

#include "support/box_writer.h"
#include "tools/playable_stream.h"

namespace {

using boxtest::Bytes;
using tool::AdtsConfig;
using tool::NalConfig;

const tool::Bytes kStart = {0, 0, 0, 1};

tool::Bytes Concat(std::initializer_list<tool::Bytes> parts) {
    tool::Bytes all;
    for (const tool::Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An hvcC payload with the given length size and arrays of (NAL type, units).
Bytes Hvcc(int lengthSize, const std::vector<std::pair<int, std::vector<tool::Bytes>>>& arrays) {
    Bytes b;
    b.U8(1).U8(0x01).U32(0x60000000).Zeros(6).U8(93);   // version, Main, compatibility, constraints, level 3.1
    b.U16(0xF000).U8(0xFC).U8(0xFD).U8(0xF8).U8(0xF8);  // segmentation, parallelism, 4:2:0, 8-bit luma and chroma
    b.U16(0).U8(0x0C | (lengthSize - 1));               // frame rate; one temporal layer, nested
    b.U8(static_cast<uint32_t>(arrays.size()));
    for (const auto& [type, units] : arrays) {
        b.U8(0x80 | type).U16(static_cast<uint32_t>(units.size()));
        for (const tool::Bytes& unit : units) b.U16(static_cast<uint32_t>(unit.size())).Raw(unit.data(), unit.size());
    }
    return b;
}

TEST(PlayableStream, HevcRecordGivesItsParameterSetsInOrderAndItsLengthSize) {
    const tool::Bytes vps = {0x40, 0x01, 0x0C}, sps = {0x42, 0x01, 0x01, 0x01}, pps = {0x44, 0x01, 0xC1};
    Bytes record = Hvcc(4, {{32, {vps}}, {33, {sps}}, {34, {pps}}});
    ASSERT_EQ(record.size(), 23u + 3 * 3 + 3 * 2 + 10);

    std::optional<NalConfig> config = tool::ParseHevcConfig(record.data().data(), record.size());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->nLengthSize, 4);
    ASSERT_EQ(config->vParameterSets.size(), 3u);
    tool::Bytes out;
    tool::AppendParameterSets(*config, &out);
    EXPECT_EQ(out, Concat({kStart, vps, kStart, sps, kStart, pps}));

    EXPECT_EQ(tool::ParseHevcConfig(Hvcc(2, {}).data().data(), 23)->nLengthSize, 2);
}

TEST(PlayableStream, DamagedRecordsAreRefused) {
    Bytes hevc = Hvcc(4, {{33, {{0x42, 0x01}}}});
    Bytes avc;
    avc.U8(1).U8(100).U8(0).U8(31).U8(0xFF).U8(0xE1).U16(3).Raw({0x67, 0x64, 0x00}).U8(1).U16(2).Raw({0x68, 0xEE});
    ASSERT_TRUE(tool::ParseAvcConfig(avc.data().data(), avc.size()));
    ASSERT_TRUE(tool::ParseHevcConfig(hevc.data().data(), hevc.size()));
    // Every record cut short of its last byte claims more than it holds.
    for (size_t cut = 0; cut < avc.size(); ++cut) EXPECT_FALSE(tool::ParseAvcConfig(avc.data().data(), cut)) << cut;
    for (size_t cut = 0; cut < hevc.size(); ++cut) EXPECT_FALSE(tool::ParseHevcConfig(hevc.data().data(), cut)) << cut;

    // A unit count no bytes could back is refused before anything is stored.
    Bytes huge = Hvcc(4, {});
    huge.data()[22] = 1;
    huge.U8(0xA1).U16(0xFFFF);
    EXPECT_FALSE(tool::ParseHevcConfig(huge.data().data(), huge.size()));
}

TEST(PlayableStream, AvcRecordAndSamplesBecomeAnAnnexBStream) {
    Bytes avc;
    avc.U8(1).U8(100).U8(0).U8(31).U8(0xFD).U8(0xE1).U16(3).Raw({0x67, 0x64, 0x00}).U8(1).U16(2).Raw({0x68, 0xEE});
    std::optional<NalConfig> config = tool::ParseAvcConfig(avc.data().data(), avc.size());
    ASSERT_TRUE(config);
    EXPECT_EQ(config->nLengthSize, 2);
    tool::Bytes out;
    tool::AppendParameterSets(*config, &out);
    EXPECT_EQ(out, Concat({kStart, {0x67, 0x64, 0x00}, kStart, {0x68, 0xEE}}));

    // Two units with two-byte lengths: an access unit delimiter and a slice.
    const tool::Bytes sample = {0x00, 0x02, 0x09, 0xF0, 0x00, 0x03, 0x65, 0x88, 0x84};
    out.clear();
    ASSERT_TRUE(tool::AppendAnnexB(sample.data(), sample.size(), 2, &out));
    EXPECT_EQ(out, Concat({kStart, {0x09, 0xF0}, kStart, {0x65, 0x88, 0x84}}));

    // A length that runs past the sample, or a length field cut in two: nothing appended.
    const tool::Bytes overrun = {0x00, 0x02, 0x09, 0xF0, 0x00, 0x09, 0x65};
    const tool::Bytes cutField = {0x00, 0x02, 0x09, 0xF0, 0x00};
    out = {0xAA};
    EXPECT_FALSE(tool::AppendAnnexB(overrun.data(), overrun.size(), 2, &out));
    EXPECT_FALSE(tool::AppendAnnexB(cutField.data(), cutField.size(), 2, &out));
    EXPECT_EQ(out, tool::Bytes{0xAA});
}

TEST(PlayableStream, AudioSpecificConfigsGiveTheAdtsFieldsOrAReason) {
    struct Case {
        tool::Bytes config;
        bool ok;
        int objectType, frequencyIndex, channels;
    };
    const Case cases[] = {
        {{0x12, 0x10}, true, 2, 4, 2},                     // LC, 44.1 kHz, stereo
        {{0x11, 0x88}, true, 2, 3, 1},                     // LC, 48 kHz, mono
        {{0x0A, 0x10}, true, 1, 4, 2},                     // Main (the configuration the plug-in builds)
        {{0x2B, 0x92, 0x08, 0x00}, true, 2, 7, 2},         // explicit SBR: AOT 5 at 22.05 kHz, core LC
        {{0x13, 0x10, 0x56, 0xE5, 0x98}, true, 2, 6, 2},   // LC with the backward-compatible SBR extension
        {{0x12, 0x00}, false, 0, 0, 0},                    // channels from a program config element
        {{0x17, 0x80, 0x00, 0x00, 0x10}, false, 0, 0, 0},  // explicit rate
        {{0x39, 0x10}, false, 0, 0, 0},                    // object type 7 (TwinVQ)
        {{0x12}, false, 0, 0, 0},                          // cut short
    };
    for (const Case& c : cases) {
        std::string why;
        std::optional<AdtsConfig> config = tool::ParseAdtsConfig(c.config.data(), c.config.size(), &why);
        ASSERT_EQ(config.has_value(), c.ok) << int(c.config[0]) << " " << why;
        if (!config) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(config->nObjectType, c.objectType);
        EXPECT_EQ(config->nFrequencyIndex, c.frequencyIndex);
        EXPECT_EQ(config->nChannelConfig, c.channels);
    }
}

TEST(PlayableStream, AdtsHeaderCarriesProfileRateChannelsAndFrameLength) {
    AdtsConfig lcStereo44k;
    lcStereo44k.nObjectType = 2;
    lcStereo44k.nFrequencyIndex = 4;
    lcStereo44k.nChannelConfig = 2;
    const tool::Bytes payload(371, 0x5A);
    tool::Bytes out;
    ASSERT_TRUE(tool::AppendAdtsFrame(lcStereo44k, payload.data(), payload.size(), &out));
    ASSERT_EQ(out.size(), 7u + 371);
    // 378 bytes = 0b00101111010 in 13 bits.
    EXPECT_EQ(tool::Bytes(out.begin(), out.begin() + 7), (tool::Bytes{0xFF, 0xF1, 0x50, 0x80, 0x2F, 0x5F, 0xFC}));
    EXPECT_EQ(out.back(), 0x5A);

    const tool::Bytes tooLarge(tool::kMaxAdtsPayload + 1, 0);
    out.clear();
    EXPECT_TRUE(tool::AppendAdtsFrame(lcStereo44k, tooLarge.data(), tool::kMaxAdtsPayload, &out));
    EXPECT_EQ(out[3] & 3, 3);  // length 8191: every bit of the field set
    out.clear();
    EXPECT_FALSE(tool::AppendAdtsFrame(lcStereo44k, tooLarge.data(), tooLarge.size(), &out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
