// The readers of the boxes that describe a picture or a sound: each against the bytes of
// its layout, cut short, and with counts larger than the box; the channel layouts named
// as ffmpeg names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxes/btrt.h"
#include "boxes/chan.h"
#include "boxes/channel_layout.h"
#include "boxes/chnl.h"
#include "boxes/clap.h"
#include "boxes/clli.h"
#include "boxes/colr.h"
#include "boxes/dvcc.h"
#include "boxes/fiel.h"
#include "boxes/itunsmpb.h"
#include "boxes/mdcv.h"
#include "boxes/pasp.h"
#include "boxes/st3d.h"
#include "info/video_signal.h"
#include "io/fourcc.h"
#include "support/box_writer.h"

namespace {

using boxtest::Bytes;
using namespace channel;

std::vector<unsigned char> Of(const Bytes& bytes) { return {bytes.data().begin(), bytes.data().end()}; }

std::vector<unsigned char> Cut(std::vector<unsigned char> bytes) {
    bytes.pop_back();
    return bytes;
}

TEST(PictureBoxes, ColrNamesItsCodePoints) {
    ColourDescription colour;
    auto nclx = Of(Bytes().Type("nclx").U16(9).U16(16).U16(9).U8(0x80));
    ASSERT_TRUE(ReadColr(nclx, static_cast<long long>(nclx.size()), &colour));
    EXPECT_EQ(colour.dwType, FourCC("nclx"));
    EXPECT_EQ(colour.nPrimaries, 9);
    EXPECT_EQ(colour.nTransfer, 16);
    EXPECT_EQ(colour.nMatrix, 9);
    EXPECT_EQ(colour.nFullRange, 1);

    // QuickTime's nclc has no range byte.
    ColourDescription nclc;
    auto bytes = Of(Bytes().Type("nclc").U16(1).U16(1).U16(6));
    ASSERT_TRUE(ReadColr(bytes, static_cast<long long>(bytes.size()), &nclc));
    EXPECT_EQ(nclc.nMatrix, 6);
    EXPECT_EQ(nclc.nFullRange, -1);

    // An ICC profile is known by its size: the box's, not what was read of it.
    ColourDescription icc;
    ASSERT_TRUE(ReadColr(Of(Bytes().Type("prof").Zeros(12)), 3148, &icc));
    EXPECT_EQ(icc.dwType, FourCC("prof"));
    EXPECT_EQ(icc.nIccBytes, 3144u);
    EXPECT_EQ(icc.nPrimaries, -1);

    ColourDescription untouched;
    EXPECT_FALSE(ReadColr(Cut(nclx), 10, &untouched));
    EXPECT_FALSE(ReadColr(Of(Bytes().Type("what").U32(0)), 8, &untouched));
    EXPECT_EQ(untouched.dwType, 0u);
}

TEST(PictureBoxes, MasteringDisplayAndLightLevel) {
    auto mdcv = Of(Bytes()
                       .U16(13250)
                       .U16(34500)
                       .U16(7500)
                       .U16(3000)
                       .U16(34000)
                       .U16(16000)  // G B R
                       .U16(15635)
                       .U16(16450)
                       .U32(10000000)
                       .U32(1));
    MasteringDisplay display;
    ASSERT_TRUE(ReadMdcv(mdcv, &display));
    EXPECT_EQ(display.arPrimaries[0][0], 13250u);
    EXPECT_EQ(display.arPrimaries[2][1], 16000u);
    EXPECT_EQ(display.arWhitePoint[1], 16450u);
    EXPECT_EQ(display.nMaxLuminance, 10000000u);
    EXPECT_EQ(display.nMinLuminance, 1u);
    MasteringDisplay cut;
    EXPECT_FALSE(ReadMdcv(Cut(mdcv), &cut));
    EXPECT_FALSE(cut.bPresent);

    ContentLightLevel light;
    ASSERT_TRUE(ReadClli(Of(Bytes().U16(1000).U16(400)), &light));
    EXPECT_EQ(light.nMaxContentLight, 1000u);
    EXPECT_EQ(light.nMaxFrameAverageLight, 400u);
    ContentLightLevel cutLight;
    EXPECT_FALSE(ReadClli(Of(Bytes().U16(1000).U8(1)), &cutLight));
    EXPECT_FALSE(cutLight.bPresent);
}

TEST(PictureBoxes, QuickTimeMasteringAndLightForms) {
    // SmDm: a full box; red, green, blue and the white point as 0.16, then 24.8 and
    // 18.14 luminances: Display P3 at 1000 and 0.005 cd/m², in mdcv's units and order.
    auto smdm = Of(Bytes()
                       .U32(0)
                       .U16(44564)
                       .U16(20972)
                       .U16(17367)
                       .U16(45220)
                       .U16(9830)
                       .U16(3932)
                       .U16(20493)
                       .U16(21561)
                       .U32(1000 << 8)
                       .U32(82));
    MasteringDisplay display;
    ASSERT_TRUE(ReadSmdm(smdm, &display));
    EXPECT_EQ(display.arPrimaries[0][0], 13250u);  // green x, 0.265
    EXPECT_EQ(display.arPrimaries[1][1], 3000u);   // blue y, 0.060
    EXPECT_EQ(display.arPrimaries[2][0], 34000u);  // red x, 0.680
    EXPECT_EQ(display.arWhitePoint[0], 15635u);
    EXPECT_EQ(display.nMaxLuminance, 10000000u);
    EXPECT_EQ(display.nMinLuminance, 50u);
    // The largest luminance the box can hold stays within the field.
    auto brightest = Of(Bytes().U32(0).Zeros(16).U32(0xFFFFFFFF).U32(0xFFFFFFFF));
    ASSERT_TRUE(ReadSmdm(brightest, &display));
    EXPECT_EQ(display.nMaxLuminance, 0xFFFFFFFFu);
    MasteringDisplay cut;
    EXPECT_FALSE(ReadSmdm(Cut(smdm), &cut));
    EXPECT_FALSE(cut.bPresent);

    ContentLightLevel light;
    ASSERT_TRUE(ReadColl(Of(Bytes().U32(0).U16(1000).U16(400)), &light));
    EXPECT_EQ(light.nMaxContentLight, 1000u);
    EXPECT_EQ(light.nMaxFrameAverageLight, 400u);
    ContentLightLevel cutLight;
    EXPECT_FALSE(ReadColl(Of(Bytes().U16(1000).U16(400)), &cutLight));
    EXPECT_FALSE(cutLight.bPresent);
}

TEST(PictureBoxes, AspectApertureFieldsAndBitRate) {
    PixelAspect aspect;
    ASSERT_TRUE(ReadPasp(Of(Bytes().U32(12).U32(11)), &aspect));
    EXPECT_EQ(aspect.nHorizontal, 12u);
    EXPECT_EQ(aspect.nVertical, 11u);
    PixelAspect none;
    EXPECT_FALSE(ReadPasp(Of(Bytes().U32(12).U32(0)), &none));  // no ratio at all
    EXPECT_FALSE(ReadPasp(Of(Bytes().U32(12)), &none));
    EXPECT_EQ(none.nHorizontal, 0u);

    CleanAperture clap;
    ASSERT_TRUE(ReadClap(Of(Bytes().U32(704).U32(1).U32(480).U32(1).U32(0xFFFFFFFE).U32(2).U32(0).U32(1)), &clap));
    EXPECT_EQ(clap.nWidthN, 704u);
    EXPECT_EQ(clap.nHorizOffN, -2);
    CleanAperture zeroDenominator;
    EXPECT_FALSE(ReadClap(Of(Bytes().U32(704).U32(0).U32(480).U32(1).U32(0).U32(1).U32(0).U32(1)), &zeroDenominator));

    FieldInfo fields;
    ASSERT_TRUE(ReadFiel(Of(Bytes().U8(2).U8(14)), &fields));
    EXPECT_EQ(fields.nFields, 2u);
    EXPECT_EQ(fields.nDetail, 14u);
    EXPECT_FALSE(ReadFiel(Of(Bytes().U8(2)), &fields));

    BitRateBox rate;
    ASSERT_TRUE(ReadBtrt(Of(Bytes().U32(0).U32(448001).U32(448000)), &rate));
    EXPECT_EQ(rate.nMaxBitRate, 448001u);
    EXPECT_EQ(rate.nAvgBitRate, 448000u);
    BitRateBox cutRate;
    EXPECT_FALSE(ReadBtrt(Of(Bytes().U32(0).U32(1)), &cutRate));
    EXPECT_FALSE(cutRate.bPresent);
}

TEST(PictureBoxes, DolbyVisionAndSphericalVideo) {
    // Version 1.0, profile 8, level 6, RPU and BL present, compatibility id 1.
    DolbyVisionConfig dv;
    ASSERT_TRUE(ReadDolbyVision(FourCC("dvvC"), Of(Bytes().U8(1).U8(0).U16(8u << 9 | 6u << 3 | 5u).U8(1u << 4)), &dv));
    EXPECT_EQ(dv.nProfile, 8u);
    EXPECT_EQ(dv.nLevel, 6u);
    EXPECT_TRUE(dv.bRpu);
    EXPECT_FALSE(dv.bEnhancementLayer);
    EXPECT_TRUE(dv.bBaseLayer);
    EXPECT_EQ(dv.nCompatibilityId, 1u);
    DolbyVisionConfig cut;
    EXPECT_FALSE(ReadDolbyVision(FourCC("dvcC"), Of(Bytes().U8(1).U8(0).U16(0)), &cut));
    EXPECT_EQ(cut.dwType, 0u);

    SphericalVideo video;
    ASSERT_TRUE(ReadSt3d(Of(Bytes().U32(0).U8(2)), &video));
    EXPECT_EQ(video.nStereoMode, 2);
    Bytes sv3d;
    sv3d.Box("svhd", [](Bytes& b) { b.U32(0).U8(0); }).Box("proj", [](Bytes& proj) {
        proj.Box("prhd", [](Bytes& b) { b.U32(0).U32(0).U32(0).U32(0); }).Box("equi", [](Bytes& b) { b.Zeros(20); });
    });
    ASSERT_TRUE(ReadSv3d(Of(sv3d), &video));
    EXPECT_TRUE(video.bSpherical);
    EXPECT_EQ(video.dwProjection, FourCC("equi"));
    // A child claiming more than its parent holds names nothing.
    SphericalVideo broken;
    ASSERT_TRUE(ReadSv3d(Of(Bytes().U32(400).Type("proj").U32(0)), &broken));
    EXPECT_EQ(broken.dwProjection, 0u);
}

TEST(SoundBoxes, ChanByTagBitmapAndDescriptions) {
    struct Case {
        const char* what;
        std::vector<unsigned char> payload;
        const char* name;  // nullptr: the box is refused
        int channels;
    };
    const Case cases[] = {
        {"MPEG_5_1_D tag", Of(Bytes().U32(0).U32(124u << 16 | 6).U32(0).U32(0)), "5.1(side)", 6},
        {"stereo tag", Of(Bytes().U32(0).U32(101u << 16 | 2).U32(0).U32(0)), "stereo", 2},
        {"bitmap", Of(Bytes().U32(0).U32(0x10000).U32(0x3F).U32(0)), "5.1", 6},
        {"descriptions", Of(Bytes().U32(0).U32(0).U32(0).U32(2).U32(1).U32(0).Zeros(12).U32(2).U32(0).Zeros(12)),
         "stereo", 2},
        // A label met twice places nothing.
        {"repeated label", Of(Bytes().U32(0).U32(0).U32(0).U32(2).U32(1).U32(0).Zeros(12).U32(1).U32(0).Zeros(12)), "",
         2},
        {"more descriptions than bytes", Of(Bytes().U32(0).U32(0).U32(0).U32(0x10000000).U32(1).U32(0).Zeros(12)),
         nullptr, 0},
        {"cut short", Of(Bytes().U32(0).U32(0x10000).U32(0x3F)), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelLayout layout;
        ASSERT_EQ(ReadChan(c.payload, &layout), c.name != nullptr);
        if (!c.name) continue;
        EXPECT_EQ(layout.dwSource, FourCC("chan"));
        EXPECT_EQ(ChannelLayoutName(layout.llMask), c.name);
        EXPECT_EQ(layout.nChannels, c.channels);
    }
}

TEST(SoundBoxes, ChnlDefinedAndExplicitLayouts) {
    ChannelLayout defined;
    ASSERT_TRUE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(6).U64(0)), 6, &defined));
    EXPECT_EQ(ChannelLayoutName(defined.llMask), "5.1");
    // Positions L R C LFE Ls Rs, one an explicit direction: no named place.
    ChannelLayout listed;
    ASSERT_TRUE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(0).Raw({0, 1, 2, 3, 4, 5})), 6, &listed));
    EXPECT_EQ(ChannelPositions(listed.llMask), "L R C LFE Ls Rs");
    ChannelLayout direction;
    ASSERT_TRUE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(0).Raw({0, 126, 0, 30, 5})), 2, &direction));
    EXPECT_EQ(direction.llMask, 0u);
    EXPECT_EQ(direction.nChannels, 2);
    ChannelLayout refused;
    EXPECT_FALSE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(0).Raw({0, 1})), 6, &refused));        // positions missing
    EXPECT_FALSE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(0).Raw({0, 1})), 1 << 30, &refused));  // a count past the box
    EXPECT_FALSE(ReadChnl(Of(Bytes().U32(2u << 24).U8(1).U8(2)), 2, &refused));             // version 2
    EXPECT_EQ(refused.dwSource, 0u);
    // Version 0's omitted-channels map: 5.1 without its LFE (bit 5: the sixth of C L R Ls Rs LFE, as 23091-3 lists
    // them).
    ChannelLayout omitted;
    ASSERT_TRUE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(6).U64(0x20)), 5, &omitted));
    EXPECT_EQ(ChannelPositions(omitted.llMask), "L R C Lb Rb");
    EXPECT_EQ(omitted.nChannels, 5);
    // A map past the layout's channels places nothing.
    ASSERT_TRUE(ReadChnl(Of(Bytes().U32(0).U8(1).U8(2).U64(0x04)), 2, &omitted));
    EXPECT_EQ(omitted.llMask, 0u);
}

TEST(SoundBoxes, ChnlVersion1) {
    struct Case {
        const char* what;
        std::vector<unsigned char> payload;
        const char* positions;  // nullptr: the box is refused
        int channels;
    };
    // stream_structure 1 (channels) and format_ordering 0 in one byte, then the base channel count.
    const Case cases[] = {
        {"defined 5.1 less its LFE", Of(Bytes().U32(1u << 24).U8(0x10).U8(5).U8(6).U8(0x01).U64(0x20)), "L R C Lb Rb",
         5},
        {"defined stereo, no map", Of(Bytes().U32(1u << 24).U8(0x10).U8(2).U8(2).U8(0x00)), "L R", 2},
        {"listed positions", Of(Bytes().U32(1u << 24).U8(0x10).U8(3).U8(0).U8(3).Raw({2, 0, 1})), "L R C", 3},
        {"map cut short", Of(Bytes().U32(1u << 24).U8(0x10).U8(5).U8(6).U8(0x01).U32(0)), nullptr, 0},
        {"positions cut short", Of(Bytes().U32(1u << 24).U8(0x10).U8(3).U8(0).U8(3).Raw({2})), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChannelLayout layout;
        EXPECT_EQ(ReadChnl(c.payload, 2, &layout), c.positions != nullptr);
        if (!c.positions) continue;
        EXPECT_EQ(ChannelPositions(layout.llMask), c.positions);
        EXPECT_EQ(layout.nChannels, c.channels);
        EXPECT_EQ(layout.dwSource, FourCC("chnl"));
    }
}

TEST(SoundBoxes, CodecConfigurationLayouts) {
    EXPECT_EQ(ChannelLayoutName(AacChannelMask(2)), "stereo");
    EXPECT_EQ(ChannelLayoutName(AacChannelMask(6)), "5.1");
    EXPECT_EQ(ChannelLayoutName(AacChannelMask(7)), "7.1");  // as encoders write it and decoders play it
    EXPECT_EQ(ChannelLayoutName(AlacChannelMask(6)), "5.1(side)");
    EXPECT_EQ(ChannelLayoutName(FlacChannelMask(6)), "5.1");
    EXPECT_EQ(AacChannelMask(0), 0u);
    EXPECT_EQ(ChannelLayoutName(Ac3ChannelMask(7, true)), "5.1(side)");
    EXPECT_EQ(ChannelLayoutName(Ac3ChannelMask(2, false)), "stereo");
    EXPECT_EQ(ChannelLayoutName(Ac3ChannelMask(7, true) | Eac3LocationMask(1u << 7)), "7.1");  // Lrs/Rrs added
    EXPECT_EQ(ChannelLayoutName(OpusChannelMask(1, 6)), "5.1");
    EXPECT_EQ(OpusChannelMask(255, 6), 0u);
    EXPECT_EQ(ChannelPositions(kFL | kFR | kFC | kLFE | kSL | kSR), "L R C LFE Ls Rs");
    EXPECT_EQ(ChannelLayoutName(kFL | kLFE), "2 channels (FL+LFE)");

    // An LC configuration with a program config element: front pair and centre, side
    // pair, one LFE (what a 5.1(side) layout needs).
    // LC, 44.1 kHz, configuration 0, GA flags 0; the element: tag 0, profile 1, index 4,
    // 2 front, 1 side, 0 back, 1 LFE elements, no mixdowns; front CPE and SCE, side CPE, LFE.
    const std::vector<unsigned char> config = {0x12, 0x00, 0x05, 0x08, 0x41, 0x00, 0x20, 0x08, 0x80};
    EXPECT_EQ(ChannelLayoutName(AacProgramConfigMask(config.data(), config.size())), "5.1(side)");
    EXPECT_EQ(AacProgramConfigMask(config.data(), 4), 0u);  // cut short
}

TEST(SoundBoxes, ItunesGaplessItem) {
    Bytes item;
    item.FullBox("mean", 0, 0, [](Bytes& b) { b.Text("com.apple.iTunes"); })
        .FullBox("name", 0, 0, [](Bytes& b) { b.Text("iTunSMPB"); })
        .Box("data", [](Bytes& b) { b.U32(1).U32(0).Text(" 00000000 00000840 000001CA 000000000000AC44 00000000"); });
    FreeFormItem read;
    ASSERT_TRUE(ReadFreeFormItem(Of(item), &read));
    EXPECT_EQ(read.szMean, "com.apple.iTunes");
    EXPECT_EQ(read.szName, "iTunSMPB");
    GaplessInfo gapless;
    ASSERT_TRUE(ParseITunSMPB(std::string(read.vValue.begin(), read.vValue.end()), &gapless));
    EXPECT_EQ(gapless.llPriming, 2112);
    EXPECT_EQ(gapless.llPadding, 458);
    EXPECT_EQ(gapless.llSamples, 44100);

    GaplessInfo refused;
    EXPECT_FALSE(ParseITunSMPB(" 00000000 00000840 000001CA", &refused));
    EXPECT_FALSE(ParseITunSMPB(" 0 840 1CA 0x12", &refused));
    EXPECT_FALSE(ParseITunSMPB(" 0 840 1CA FFFFFFFFFFFFFFFFF", &refused));
    EXPECT_EQ(refused.llPriming, -1);
    // A child claiming more than the item holds ends the item: no data box, no item.
    FreeFormItem cut;
    EXPECT_FALSE(ReadFreeFormItem(Of(Bytes().U32(12).Type("name").U32(0).U32(400).Type("data")), &cut));
}

TEST(PictureBoxes, ParameterSetColourDescription) {
    // x264's avcC for a High 4:4:4 stream of 352x288 with a 12:11 sample aspect and
    // BT.709 colour, limited range; its SPS holds emulation prevention bytes.
    const std::vector<unsigned char> avcc = {
        0x01, 0xF4, 0x00, 0x0D, 0xFF, 0xE1, 0x00, 0x1D, 0x67, 0xF4, 0x00, 0x0D, 0x91, 0x9B, 0x28, 0x2C, 0x12,
        0xD8, 0x13, 0x50, 0x10, 0x10, 0x14, 0x00, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00, 0xC8, 0x3C,
        0x50, 0xA6, 0x58, 0x01, 0x00, 0x06, 0x68, 0xEB, 0xE3, 0xC4, 0x48, 0x44, 0xFF, 0xF8, 0xF8, 0x00,
    };
    VideoSignal signal;
    ASSERT_TRUE(ReadVideoSignal(FourCC("avcC"), avcc.data(), avcc.size(), &signal));
    EXPECT_EQ(signal.nPrimaries, 1);
    EXPECT_EQ(signal.nTransfer, 1);
    EXPECT_EQ(signal.nMatrix, 1);
    EXPECT_EQ(signal.nFullRange, 0);
    EXPECT_EQ(signal.nSarWidth, 12u);
    EXPECT_EQ(signal.nSarHeight, 11u);

    // Cut inside the SPS, an SPS longer than the record, no SPS at all: nothing is read.
    for (size_t size : {size_t{20}, size_t{7}, size_t{0}}) {
        VideoSignal cut;
        EXPECT_FALSE(ReadVideoSignal(FourCC("avcC"), avcc.data(), size, &cut)) << size;
        EXPECT_EQ(cut.nPrimaries, -1);
    }
    std::vector<unsigned char> noSps = avcc;
    noSps[5] = 0xE0;
    VideoSignal none;
    EXPECT_FALSE(ReadVideoSignal(FourCC("avcC"), noSps.data(), noSps.size(), &none));
    // vpcC version 1 names its colour; version 0 coded it otherwise.
    const std::vector<unsigned char> vpcc = {1, 0, 0, 0, 0, 31, 0x81, 9, 16, 9, 0, 0};
    VideoSignal vp;
    ASSERT_TRUE(ReadVideoSignal(FourCC("vpcC"), vpcc.data(), vpcc.size(), &vp));
    EXPECT_EQ(vp.nPrimaries, 9);
    EXPECT_EQ(vp.nTransfer, 16);
    EXPECT_EQ(vp.nFullRange, 1);
    std::vector<unsigned char> vpcc0 = vpcc;
    vpcc0[0] = 0;
    EXPECT_FALSE(ReadVideoSignal(FourCC("vpcC"), vpcc0.data(), vpcc0.size(), &none));
    // An hvcC whose arrays claim more than the record holds.
    std::vector<unsigned char> hvcc(23, 0);
    hvcc[22] = 200;
    EXPECT_FALSE(ReadVideoSignal(FourCC("hvcC"), hvcc.data(), hvcc.size(), &none));
}

TEST(PictureBoxes, Av1SequenceHeaderColour) {
    // libaom's av1C for 10-bit 4:2:0 BT.2020 PQ, limited range: four bytes, then the
    // sequence header OBU with its size field.
    const std::vector<unsigned char> av1c = {0x81, 0x00, 0x4C, 0x00, 0x0A, 0x0E, 0x00, 0x00, 0x00, 0x04,
                                             0x3C, 0xFF, 0xBC, 0xDA, 0xF9, 0x50, 0x91, 0x00, 0x90, 0x40};
    VideoSignal signal;
    ASSERT_TRUE(ReadVideoSignal(FourCC("av1C"), av1c.data(), av1c.size(), &signal));
    EXPECT_EQ(signal.nPrimaries, 9);
    EXPECT_EQ(signal.nTransfer, 16);
    EXPECT_EQ(signal.nMatrix, 9);
    EXPECT_EQ(signal.nFullRange, 0);
    EXPECT_EQ(signal.nBitDepth, 10);
    EXPECT_EQ(signal.nChromaFormat, 1);
    // Cut inside the OBU, an OBU size past the record, no OBU, a temporal delimiter only.
    std::vector<unsigned char> overlong = av1c;
    overlong[5] = 0x7F;
    const std::vector<unsigned char> delimiter = {0x81, 0x00, 0x4C, 0x00, 0x12, 0x00};
    for (const std::vector<unsigned char>& record :
         {std::vector<unsigned char>(av1c.begin(), av1c.begin() + 12), overlong,
          std::vector<unsigned char>(av1c.begin(), av1c.begin() + 4), delimiter}) {
        VideoSignal none;
        EXPECT_FALSE(ReadVideoSignal(FourCC("av1C"), record.data(), record.size(), &none)) << record.size();
        EXPECT_EQ(none.nPrimaries, -1);
    }
    // A reduced still-picture header (seq_profile 0, still, reduced, level 0), 8x8, no
    // colour description, full range: 8-bit 4:2:0.
    // 000 1 1 00000 | 0010 0010 (3-bit sizes) | 111 111 | 000 (tools) | 000 (superres, cdef,
    // restoration) | 0 (8 bit) 0 (not mono) 0 (no description) 1 (full) 00 (chroma position) 0 | 0
    const std::vector<unsigned char> still = {0x81, 0x00, 0x0C, 0x00, 0x0A, 0x05, 0x18, 0x08, 0xBF, 0x00, 0x40};
    VideoSignal reduced;
    ASSERT_TRUE(ReadVideoSignal(FourCC("av1C"), still.data(), still.size(), &reduced));
    EXPECT_EQ(reduced.nPrimaries, -1);
    EXPECT_EQ(reduced.nFullRange, 1);
    EXPECT_EQ(reduced.nBitDepth, 8);
    EXPECT_EQ(reduced.nChromaFormat, 1);
}

TEST(PictureBoxes, SphericalV1Xml) {
    const std::string xml =
        "<?xml version=\"1.0\"?><rdf:SphericalVideo xmlns:GSpherical=\"http://ns.google.com/videos/1.0/spherical/\">"
        "<GSpherical:Spherical>true</GSpherical:Spherical><GSpherical:Stitched> False </GSpherical:Stitched>"
        "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType>"
        "<GSpherical:StereoMode>left-right</GSpherical:StereoMode></rdf:SphericalVideo>";
    SphericalXml read;
    ASSERT_TRUE(ReadSphericalXml(std::vector<unsigned char>(xml.begin(), xml.end()), &read));
    EXPECT_TRUE(read.bPresent);
    EXPECT_EQ(read.nSpherical, 1);
    EXPECT_EQ(read.nStitched, 0);
    EXPECT_EQ(read.szProjection, "equirectangular");
    EXPECT_EQ(read.nStereoMode, 2);
    // An element left open, and no elements at all.
    const std::string open = "<GSpherical:Spherical>true";
    SphericalXml partial;
    ASSERT_TRUE(ReadSphericalXml(std::vector<unsigned char>(open.begin(), open.end()), &partial));
    EXPECT_EQ(partial.nSpherical, -1);
    const std::string other = "<x:Other>1</x:Other>";
    SphericalXml none;
    EXPECT_FALSE(ReadSphericalXml(std::vector<unsigned char>(other.begin(), other.end()), &none));
    EXPECT_FALSE(none.bPresent);
}

}  // namespace
