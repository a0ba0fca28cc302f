// The facts extension through its entry points: configuration records parsed into
// profiles and levels, the box tree with its overrun marks, Nero chapters, and the
// completeness of a movie whose samples lie past the end of its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/box_writer.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"

// The hosts' FourCC macro builds the codes the plug-in compares and fills in.
static_assert(MP4_FOURCC('v', 'i', 'd', 'e') == FourCC("vide"));
static_assert(MP4_FOURCC('m', 's', 0x00, 0x55) == FourCCBytes('m', 's', 0x00, 0x55));

namespace {

using boxtest::Bytes;
using boxtest::MemoryInput;

unsigned int Code(const char* text) {
    return static_cast<unsigned int>(text[0]) | text[1] << 8 | text[2] << 16 | static_cast<unsigned int>(text[3]) << 24;
}

struct ConfigCase {
    const char* name;
    const char* config;
    std::vector<unsigned char> bytes;
    const char* profile;
    const char* level;
    int bitDepth, chroma;
};

TEST(CodecConfig, ProfilesLevelsDepthsAndChromaFromEachRecord) {
    const ConfigCase cases[] = {
        // avcC, High, level 3.1; its SPS: id 0, chroma 1, both depths 8.
        {"avcC High", "avcC", {1, 100, 0, 31, 0xFF, 0xE1, 0, 5, 0x67, 100, 0, 31, 0xAC}, "High", "3.1", 8, 1},
        // High 10: depths 8 + 2 from the SPS (ue 2 = 011).
        {"avcC High 10",
         "avcC",
         {1, 110, 0, 40, 0xFF, 0xE1, 0, 6, 0x67, 110, 0, 40, 0xA6, 0xC0},
         "High 10",
         "4",
         10,
         1},
        {"avcC Constrained Baseline", "avcC", {1, 66, 0xC0, 30, 0xFF, 0xE0, 0}, "Constrained Baseline", "3", 8, 1},
        // hvcC, Main 10, level 93 (3.1), 4:2:0, 10 bits.
        {"hvcC Main 10",
         "hvcC",
         {1, 0x02, 0x20, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 93, 0xF0, 0, 0xFC, 0xFD, 0xFA, 0xFA, 0, 0, 0x0F, 0},
         "Main 10",
         "3.1",
         10,
         1},
        // av1C, Main, seq_level_idx 8 (4.0), 8 bits, 4:2:0.
        {"av1C Main", "av1C", {0x81, 0x08, 0x0C, 0}, "Main", "4.0", 8, 1},
        // vpcC with its version and flags: profile 0, level 31, 8 bits, 4:2:0.
        {"vpcC profile 0", "vpcC", {1, 0, 0, 0, 0, 31, 0x82, 2, 2, 2, 0, 0}, "Profile 0", "3.1", 8, 1},
        // AudioSpecificConfig: LC, 44.1 kHz, one channel.
        {"AAC LC", "esds", {0x12, 0x08}, "LC", "", -1, -1},
        // Explicit SBR: object type 5, 24 kHz core, 48 kHz extension, LC core.
        {"HE-AAC", "esds", {0x2B, 0x11, 0x88}, "HE-AAC", "", -1, -1},
        // An LC core with SBR signalled behind it (sync extension 0x2B7, object type 5,
        // sbrPresentFlag, 44.1 kHz), then the PS sync extension 0x548 and psPresentFlag:
        // named by what the decoder puts out.
        {"LC, SBR signalled", "esds", {0x13, 0x88, 0x56, 0xE5, 0xA5, 0x48, 0x00}, "HE-AAC", "", -1, -1},
        {"LC, SBR and PS signalled", "esds", {0x13, 0x88, 0x56, 0xE5, 0xA5, 0x48, 0x80}, "HE-AACv2", "", -1, -1},
        {"LC, sync extension without SBR", "esds", {0x11, 0x88, 0x56, 0xE5, 0x00}, "LC", "", -1, -1},
    };
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.name);
        MP4_CODEC_FACTS facts;
        ASSERT_EQ(Mp4ParseCodecConfig(Code(c.config), c.bytes.data(), static_cast<int>(c.bytes.size()), &facts), 1);
        EXPECT_EQ(facts.dwConfig, Code(c.config));
        EXPECT_STREQ(facts.szProfile, c.profile);
        EXPECT_STREQ(facts.szLevel, c.level);
        EXPECT_EQ(facts.nBitDepthLuma, c.bitDepth);
        EXPECT_EQ(facts.nChromaFormat, c.chroma);
    }
    MP4_CODEC_FACTS aac;
    const unsigned char lc[] = {0x12, 0x08};
    Mp4ParseCodecConfig(Code("esds"), lc, 2, &aac);
    EXPECT_EQ(aac.nSampleRate, 44100);
    EXPECT_EQ(aac.nChannelConfig, 1);
}

TEST(CodecConfig, RefusesWhatItCannotRead) {
    const unsigned char versionZero[] = {0, 100, 0, 31, 0xFF, 0xE1, 0, 0};
    const unsigned char cutSps[] = {1, 100, 0, 31, 0xFF, 0xE1, 0x40, 0x00, 0x67};  // SPS longer than the record
    MP4_CODEC_FACTS facts;
    EXPECT_EQ(Mp4ParseCodecConfig(Code("avcC"), versionZero, sizeof(versionZero), &facts), 0);
    EXPECT_EQ(facts.nProfile, -1);
    EXPECT_EQ(Mp4ParseCodecConfig(Code("hvcC"), versionZero, sizeof(versionZero), &facts), 0);
    EXPECT_EQ(Mp4ParseCodecConfig(Code("avc1"), versionZero, sizeof(versionZero), &facts), 0);
    EXPECT_EQ(Mp4ParseCodecConfig(Code("avcC"), nullptr, 10, &facts), 0);
    // The record's own fields stand; the parameter set that does not fit is not read.
    ASSERT_EQ(Mp4ParseCodecConfig(Code("avcC"), cutSps, sizeof(cutSps), &facts), 1);
    EXPECT_STREQ(facts.szProfile, "High");
    EXPECT_EQ(Mp4ParseCodecConfig(Code("avcC"), cutSps, 0, nullptr), 0);
}

std::vector<MP4_BOX> BoxTree(MemoryInput& in) {
    int count = Mp4GetBoxTree(in.record(), nullptr, 0);
    std::vector<MP4_BOX> boxes(static_cast<size_t>(std::max(count, 0)));
    EXPECT_EQ(Mp4GetBoxTree(in.record(), boxes.data(), count), count);
    return boxes;
}

TEST(BoxTree, MarksBoxesThatOverrunTheirParentOrTheFileAndKeepsGoing) {
    Bytes file;
    file.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(512).Type("isom").Type("mp41"); })
        .Box("moov",
             [](Bytes& b) {
                 b.FullBox("mvhd", 0, 0, [](Bytes& m) { m.U32(0).U32(0).U32(600).U32(1200).Zeros(80); })
                     .Box("trak",
                          [](Bytes& t) {
                              t.Sized(40, "tkhd", [](Bytes& h) { h.Zeros(8); })  // claims more than the trak holds
                                  ;
                          })
                     .Sized(4, "free");  // smaller than its own header: the moov listing ends here
             })
        .Sized(1000, "mdat", [](Bytes& b) { b.Zeros(16); });  // runs past the end of the file
    MemoryInput in(file.data());
    std::vector<MP4_BOX> boxes = BoxTree(in);
    ASSERT_EQ(boxes.size(), 7u);
    const char* types[] = {"ftyp", "moov", "mvhd", "trak", "tkhd", "free", "mdat"};
    const int depths[] = {0, 0, 1, 1, 2, 1, 0};
    const unsigned int marks[] = {0, 0, 0, 0, MP4_BOX_PAST_PARENT, MP4_BOX_TOO_SMALL, MP4_BOX_PAST_FILE};
    for (size_t i = 0; i < boxes.size(); ++i) {
        SCOPED_TRACE(types[i]);
        EXPECT_EQ(boxes[i].dwType, Code(types[i]));
        EXPECT_EQ(boxes[i].nDepth, depths[i]);
        EXPECT_EQ(boxes[i].dwMarks, marks[i]);
    }
    EXPECT_EQ(boxes[4].nParent, 3);
    EXPECT_EQ(boxes[2].nParent, 1);
    EXPECT_TRUE(boxes[2].bFullBox);
    EXPECT_STREQ(boxes[0].szFields, "major_brand=isom; minor_version=512; compatible_brands=isom,mp41");
    EXPECT_STREQ(boxes[2].szFields, "timescale=600; duration=1200");
    EXPECT_EQ(boxes[6].llSize, 1000);
}

TEST(BoxTree, NestingBeyondTheLimitIsMarkedNotFollowed) {
    Bytes inner;
    inner.Box("free");
    for (int i = 0; i < 40; ++i) {
        Bytes outer;
        outer.Box("udta", [&](Bytes& b) { b.Append(inner); });
        inner = outer;
    }
    MemoryInput in(inner.data());
    std::vector<MP4_BOX> boxes = BoxTree(in);
    ASSERT_FALSE(boxes.empty());
    EXPECT_LT(boxes.size(), 40u);
    EXPECT_EQ(boxes.back().dwMarks, MP4_BOX_TOO_DEEP);
    STREAM_READER none = {};
    EXPECT_EQ(Mp4GetBoxTree(none, nullptr, 0), -1);
}

// The field text of the last box of `type` in the tree of `file`.
std::string FieldsOf(const Bytes& file, const char* type) {
    MemoryInput in(file.data());
    std::string fields = "(no " + std::string(type) + ")";
    for (const MP4_BOX& box : BoxTree(in))
        if (box.dwType == Code(type)) fields = box.szFields;
    return fields;
}

Bytes Built(const std::function<void(Bytes&)>& build) {
    Bytes bytes;
    build(bytes);
    return bytes;
}

// An item of a metadata list, the way the listing meets it: under ilst, in its item.
Bytes MetadataValue(const char* item, const std::function<void(Bytes&)>& value) {
    return Built(
        [&](Bytes& b) { b.Box("ilst", [&](Bytes& l) { l.Box(item, [&](Bytes& i) { i.Box("data", value); }); }); });
}

TEST(BoxTree, FieldsOfTheCommonBoxesAreOnlyThoseTheFileHolds) {
    const std::initializer_list<uint8_t> kid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    struct Case {
        const char* type;
        Bytes file;
        const char* fields;
    } cases[] = {
        {"colr",
         Built([](Bytes& b) { b.Box("colr", [](Bytes& c) { c.Type("nclx").U16(9).U16(16).U16(9).U8(0x80); }); }),
         "colour_type=nclx; primaries=9; transfer=16; matrix=9; full_range=1"},
        {"colr", Built([](Bytes& b) { b.Box("colr", [](Bytes& c) { c.Type("prof").Zeros(100); }); }),
         "colour_type=prof; icc_size=100"},
        {"tenc", Built([&](Bytes& b) {
             b.FullBox("tenc", 1, 0, [&](Bytes& t) { t.U8(0).U8(0x19).U8(1).U8(0).Raw(kid).U8(16).Zeros(16); });
         }),
         "crypt_byte_block=1; skip_byte_block=9; default_is_protected=1; default_per_sample_iv_size=0; "
         "default_kid=0102030405060708090a0b0c0d0e0f10; constant_iv_size=16"},
        {"pssh", Built([&](Bytes& b) {
             b.FullBox("pssh", 1, 0, [&](Bytes& t) { t.Raw(kid).U32(1).Raw(kid).U32(4).Zeros(4); });
         }),
         "system_id=0102030405060708090a0b0c0d0e0f10; kid_count=1; data_size=4"},
        {"sgpd",
         Built([](Bytes& b) { b.FullBox("sgpd", 2, 0, [](Bytes& g) { g.Type("seig").U32(1).U32(1).Zeros(20); }); }),
         "grouping_type=seig; default_group_description_index=1; entries=1"},
        {"sbgp", Built([](Bytes& b) {
             b.FullBox("sbgp", 1, 0, [](Bytes& g) { g.Type("seig").U32(7).U32(1).U32(10).U32(1); });
         }),
         "grouping_type=seig; grouping_type_parameter=7; entries=1"},
        {"ctts", Built([](Bytes& b) {
             b.FullBox("ctts", 1, 0, [](Bytes& c) { c.U32(2).U32(3).U32(0xFFFFFE00).U32(1).U32(1024); });
         }),
         "entries=2; row1=count 3 offset -512; row2=count 1 offset 1024"},
        // Version 0 offsets read signed, as the sample tables read them.
        {"ctts", Built([](Bytes& b) { b.FullBox("ctts", 0, 0, [](Bytes& c) { c.U32(1).U32(1).U32(0xFFFFFF9C); }); }),
         "entries=1; row1=count 1 offset -100"},
        // Rows are listed while the record has room for them.
        {"trun", Built([](Bytes& b) {
             b.FullBox("trun", 1, 0xF05, [](Bytes& r) {
                 r.U32(4).U32(0xFFFFFFF8).U32(0x2000000);
                 for (int i = 0; i < 4; ++i) r.U32(1000).U32(5000).U32(0x1010000).U32(0xFFFFFC18);
             });
         }),
         "sample_count=4; data_offset=-8; first_sample_flags=0x2000000; "
         "sample1=duration 1000 size 5000 flags 0x1010000 cto -1000; "
         "sample2=duration 1000 size 5000 flags 0x1010000 cto -1000"},
        // Cut short by the end of the file: its count is there, its offset is not.
        {"trun", Built([](Bytes& b) { b.Sized(100, "trun", [](Bytes& r) { r.U8(0).U24(0x301).U32(5).U16(0); }); }),
         "sample_count=5"},
        {"tfdt", Built([](Bytes& b) { b.Sized(100, "tfdt", [](Bytes& t) { t.U8(1).U24(0).U32(0); }); }), ""},
        {"data", MetadataValue("\xA9nam", [](Bytes& d) { d.U32(1).U32(0).Text("A;b=c"); }), "type=utf8; value=A?b?c"},
        {"data",
         MetadataValue("\xA9"
                       "cmt",
                       [](Bytes& d) { d.U32(1).U32(0); }),
         "type=utf8; value="},
        {"data", MetadataValue("tmpo", [](Bytes& d) { d.U32(21).U32(0).U16(0xFFFE); }), "type=int; value=-2"},
        {"data", MetadataValue("covr", [](Bytes& d) { d.U32(13).U32(0).Zeros(1000); }), "type=jpeg; bytes=1000"},
        {"data", MetadataValue("trkn", [](Bytes& d) { d.U32(0).U32(0).U16(0).U16(3).U16(12).U16(0); }),
         "type=implicit; track=3; total=12"},
        {"mean", Built([](Bytes& b) {
             b.Box("ilst", [](Bytes& l) {
                 l.Box("----", [](Bytes& i) { i.FullBox("mean", 0, 0, [](Bytes& m) { m.Text("com.apple.iTunes"); }); });
             });
         }),
         "value=com.apple.iTunes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        EXPECT_EQ(FieldsOf(c.file, c.type), c.fields);
    }
}

TEST(BoxTree, MarksASizeZeroBoxAndACutLargeHeader) {
    Bytes file;
    file.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0); })
        .Box("moov", [](Bytes& b) { b.Sized(0, "udta"); })
        .Sized(0, "mdat", [](Bytes& b) { b.Zeros(20); });
    MemoryInput whole(file.data());
    std::vector<MP4_BOX> boxes = BoxTree(whole);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[2].dwMarks, MP4_BOX_TO_END);  // to the end of its parent
    EXPECT_EQ(boxes[2].llSize, 8);
    EXPECT_EQ(boxes[3].dwMarks, MP4_BOX_TO_END);  // to the end of the file
    EXPECT_EQ(boxes[3].llSize, 28);

    // The file ends inside the 64-bit size of its last box.
    Bytes cut;
    cut.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0); }).U32(1).Type("mdat").U32(0);
    MemoryInput cutShort(cut.data());
    boxes = BoxTree(cutShort);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].dwType, Code("mdat"));
    EXPECT_EQ(boxes[1].dwMarks, MP4_BOX_HEADER_CUT);
    EXPECT_EQ(boxes[1].nHeaderSize, 16);
    EXPECT_EQ(boxes[1].llSize, 12);
    EXPECT_EQ(boxes[1].llOffset, 16);
}

// A movie of one video track of four 100-byte samples, its header first and its media
// data cut inside the third sample, with a Nero chapter list and the writing
// application's name in its user data.
Bytes MovieWithUserData(uint32_t firstSample, const std::string& encoder) {
    boxtest::MovieTrack video = boxtest::OnePerChunk(
        1, "vide", "avc1", {firstSample, firstSample + 100, firstSample + 200, firstSample + 300}, 100, 10);
    video.sync = {1, 3};
    Bytes moov = boxtest::Moov({video}, 600, 40);
    Bytes udta;
    udta.Box("udta", [&](Bytes& u) {
        u.FullBox("chpl", 1, 0, [](Bytes& c) {
            c.U32(0).U8(2);
            c.U64(0).U8(5).Text("Start");
            c.U64(20000000).U8(3).Text("End");
        });
        u.Box("\xA9too", [&](Bytes& t) { t.U16(static_cast<uint16_t>(encoder.size())).U16(0).Text(encoder); });
    });
    moov.Append(udta);
    uint32_t size = static_cast<uint32_t>(moov.size());
    for (int i = 0; i < 4; ++i) moov.data()[i] = static_cast<uint8_t>(size >> (24 - 8 * i));
    return moov;
}

Bytes CutMovie(uint32_t* firstSample, const std::string& encoder = "Lavf") {
    Bytes file;
    file.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(1).Type("isom"); });
    // The header's size does not depend on the offsets it lists.
    *firstSample = static_cast<uint32_t>(file.size() + MovieWithUserData(0, encoder).size() + 8);
    file.Append(MovieWithUserData(*firstSample, encoder));
    file.Sized(8 + 400, "mdat", [](Bytes& b) { b.Zeros(236); });
    return file;
}

TEST(Facts, SamplesPastTheEndAreCountedAndNeroChaptersListed) {
    uint32_t first = 0;
    MemoryInput in(CutMovie(&first).data());
    void* demux = DemuxCreate(in.record(), Code("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    ASSERT_NE(demux, nullptr);
    MP4_FILE_FACTS facts;
    ASSERT_EQ(Mp4GetFileFacts(demux, &facts), 1);
    EXPECT_EQ(facts.dwMajorBrand, Code("isom"));
    EXPECT_EQ(facts.nCompatibleBrandCount, 1u);
    EXPECT_EQ(facts.nMovieTimescale, 600u);
    EXPECT_TRUE(facts.bMovieHeaderFirst);
    EXPECT_EQ(facts.llMovieHeaderOffset, 20);
    EXPECT_FALSE(facts.bFragmented);
    EXPECT_EQ(facts.nTrackCount, 1u);
    EXPECT_EQ(std::wstring(facts.szEncoder), L"Lavf");

    MP4_TRACK_FACTS track;
    ASSERT_EQ(Mp4GetTrackFacts(demux, 0, &track), 1);
    EXPECT_EQ(track.nSampleCount, 4u);
    EXPECT_EQ(track.nKeyFrameCount, 2u);
    EXPECT_EQ(track.llSampleBytes, 400u);
    // The media data holds 236 bytes: sample 3 lacks 64 of its bytes, sample 4 all 100.
    EXPECT_EQ(track.nMissingSamples, 2u);
    EXPECT_EQ(track.llMissingBytes, 164);
    EXPECT_EQ(track.llFirstMissingTime, 20 * 10000000LL / 30);
    EXPECT_EQ(facts.nMissingSamples, 2u);
    EXPECT_EQ(facts.llFirstMissingTime, track.llFirstMissingTime);
    EXPECT_EQ(Mp4GetTrackFacts(demux, 1, &track), 0);

    MP4_SAMPLE_FACTS samples[8];
    ASSERT_EQ(Mp4GetSamples(demux, 1, 1, samples, 8), 3);
    EXPECT_EQ(samples[0].llOffset, first + 100);
    EXPECT_FALSE(samples[0].bKeyFrame);
    EXPECT_TRUE(samples[1].bKeyFrame);
    EXPECT_TRUE(samples[1].bMissing);
    EXPECT_EQ(samples[2].llDecodeTime, 30);
    EXPECT_EQ(Mp4GetSamples(demux, 7, 0, samples, 8), 0);

    ASSERT_EQ(facts.nChapterCount, 2u);
    MP4_CHAPTER chapter;
    ASSERT_EQ(Mp4GetChapter(demux, 1, &chapter), 1);
    EXPECT_EQ(chapter.llStart, 20000000);
    EXPECT_EQ(std::wstring(chapter.szTitle), L"End");
    EXPECT_EQ(chapter.dwSource, Code("chpl"));
    EXPECT_EQ(Mp4GetChapter(demux, 2, &chapter), 0);

    // Asking for facts leaves delivery where it was: the walk still starts at sample 1.
    std::vector<unsigned char> buffer(static_cast<size_t>(DemuxGetMaxBlockSize(demux)));
    MEDIA_BLOCK block = {};
    block.pData = buffer.data();
    ASSERT_NE(DemuxGetBlock(demux, &block, STREAM_GET_ANY), 0);
    EXPECT_EQ(block.llTimeStamp, 0);
    DemuxDestroy(demux);
    EXPECT_EQ(Mp4GetFileFacts(nullptr, &facts), 0);
}

// A sound track whose samples all come from two fragments, each one run of two 8-byte
// samples in the mdat that follows it: the runs carry no per-sample field, their data
// offsets count from their moof (default-base-is-moof). `*secondMoof` and `*secondEnd`
// tell where the second moof box starts and ends.
Bytes TwoFragments(size_t* secondMoof, size_t* secondEnd) {
    boxtest::MovieTrack sound;
    sound.handler = "soun";
    sound.format = "mp4a";
    sound.sampleBits = 0;
    sound.stsc.clear();
    Bytes file = boxtest::FileTypeBox();
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        m.Append(boxtest::MvhdBox(1000, 0, 2));
        boxtest::Trak(m, sound);
        m.Box("mvex",
              [](Bytes& x) { x.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(1).U32(1).U32(1024).U32(0).U32(0); }); });
    });
    file.Append(moov);
    for (uint8_t fragment = 0; fragment < 2; ++fragment) {
        if (fragment == 1) *secondMoof = file.size();
        Bytes moof;
        moof.Box("moof", [&](Bytes& m) {
            m.FullBox("mfhd", 0, 0, [&](Bytes& h) { h.U32(fragment + 1u); });
            m.Box("traf", [](Bytes& t) {
                t.FullBox("tfhd", 0, 0x020010, [](Bytes& h) { h.U32(1).U32(8); });  // default size 8
                t.FullBox("trun", 0, 0x000001, [](Bytes& r) { r.U32(2).U32(0); });  // data offset set below
            });
        });
        // The data offset is the run's last field: the mdat's payload follows the moof.
        const uint32_t offset = static_cast<uint32_t>(moof.size() + 8);
        for (int k = 0; k < 4; ++k) moof.data()[moof.size() - 4 + k] = static_cast<uint8_t>(offset >> (24 - 8 * k));
        file.Append(moof);
        if (fragment == 1) *secondEnd = file.size();
        file.Box("mdat", [&](Bytes& d) {
            d.Raw(boxtest::Counting(16, static_cast<uint8_t>(0xA0 + 0x10 * fragment)).data(), 16);
        });
    }
    return file;
}

// Every block the demuxer reports as good, each as its bytes; both delivery modes.
std::vector<std::vector<uint8_t>> GoodBlocks(const std::vector<uint8_t>& bytes, bool perStream) {
    std::vector<std::vector<uint8_t>> good;
    MemoryInput in(bytes);
    void* demux = DemuxCreate(in.record(), Code("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!demux) return good;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::max(DemuxGetMaxBlockSize(demux), 1)));
    for (int guard = 0; guard < 100; ++guard) {
        MEDIA_BLOCK block = {};
        block.pData = buffer.data();
        block.dwStreamID = 1;
        block.dwStreamType = AV_STREAM_TYPE_AUDIO;
        if (!DemuxGetBlock(demux, &block, perStream ? STREAM_GET_BY_ID : STREAM_GET_ANY)) break;
        good.emplace_back(buffer.begin(), buffer.begin() + block.nDataSize);
    }
    DemuxDestroy(demux);
    return good;
}

TEST(Facts, AFragmentCutShortIsReportedAndNoFieldItLacksIsReadAsZero) {
    size_t moofStart = 0, moofEnd = 0;
    const std::vector<uint8_t> whole = TwoFragments(&moofStart, &moofEnd).data();
    std::vector<std::vector<uint8_t>> first;
    for (uint8_t sample = 0; sample < 2; ++sample)
        first.push_back(boxtest::Counting(8, static_cast<uint8_t>(0xA0 + 8 * sample)));
    std::vector<std::vector<uint8_t>> all = first;
    for (uint8_t sample = 0; sample < 2; ++sample)
        all.push_back(boxtest::Counting(8, static_cast<uint8_t>(0xB0 + 8 * sample)));
    for (bool perStream : {false, true}) EXPECT_EQ(GoodBlocks(whole, perStream), all);

    // Cut at every byte of the second moof: inside its header, its tfhd's default size,
    // its run's count and data offset. What it held is gone, and said to be; no block
    // of box bytes (a sample at the moof's start) comes out as good.
    for (size_t length = moofStart + 1; length < moofEnd; ++length) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(length));
        MemoryInput in(cut);
        void* demux = DemuxCreate(in.record(), Code("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
        ASSERT_NE(demux, nullptr);
        MP4_FILE_FACTS facts;
        ASSERT_EQ(Mp4GetFileFacts(demux, &facts), 1);
        EXPECT_EQ(facts.bFragmentCut, length >= moofStart + 8 ? 1 : 0);  // a moof box header to know it by
        DemuxDestroy(demux);
        for (bool perStream : {false, true}) EXPECT_EQ(GoodBlocks(cut, perStream), first) << perStream;
    }
    // The whole moof and no media data: its samples are missing, the fragment is whole.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(moofEnd));
    MemoryInput in(cut);
    void* demux = DemuxCreate(in.record(), Code("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    ASSERT_NE(demux, nullptr);
    MP4_FILE_FACTS facts;
    ASSERT_EQ(Mp4GetFileFacts(demux, &facts), 1);
    EXPECT_EQ(facts.bFragmentCut, 0);
    EXPECT_EQ(facts.nMissingSamples, 2u);
    DemuxDestroy(demux);
}

// The library keeps more of a name than the record holds: the record gets it cut and
// terminated, and the fields after it keep their values.
TEST(Facts, AnEncoderNameLongerThanTheRecordIsCut) {
    uint32_t first = 0;
    MemoryInput in(CutMovie(&first, std::string(300, 'x')).data());
    void* demux = DemuxCreate(in.record(), Code("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    ASSERT_NE(demux, nullptr);
    MP4_FILE_FACTS facts;
    ASSERT_EQ(Mp4GetFileFacts(demux, &facts), 1);
    EXPECT_EQ(std::wstring(facts.szEncoder), std::wstring(MP4_FACTS_TEXT - 1, L'x'));
    EXPECT_EQ(facts.nMissingSamples, 2u);
    EXPECT_EQ(facts.llMissingBytes, 164);
    DemuxDestroy(demux);
}

TEST(Facts, TrackFactsRecordsOfTheFirstSizeAreFilledAsFarAsTheyReach) {
    using namespace boxtest;
    // A track with the spherical video V1 uuid box beside its media box.
    MovieTrack track = OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 10, 1);
    const std::string xml =
        "<rdf:SphericalVideo><GSpherical:Spherical>true</GSpherical:Spherical>"
        "<GSpherical:ProjectionType>equirectangular</GSpherical:ProjectionType></rdf:SphericalVideo>";
    track.trakBoxes.Box("uuid", [&](Bytes& b) {
        b.U32(0xFFCC8263).U32(0xF8554A93).U32(0x8814587A).U32(0x02521FDD).Raw(xml.data(), xml.size());
    });
    // The same payload under another uuid is no spherical video.
    track.trakBoxes.Box("uuid", [&](Bytes& b) { b.Zeros(16).Raw(xml.data(), xml.size()); });
    MemoryInput in(Mp4File(std::vector<uint8_t>(10), Moov({track})).data());
    void* demux = DemuxCreate(in.record(), Code("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    ASSERT_NE(demux, nullptr);
    MP4_TRACK_FACTS2 full = {};
    full.cbSize = sizeof(full);
    ASSERT_EQ(Mp4GetTrackFactsEx(demux, 1, &full), 1);
    EXPECT_EQ(full.bSphericalXml, 1);
    EXPECT_EQ(full.nXmlSpherical, 1);
    EXPECT_EQ(full.nXmlStitched, -1);
    EXPECT_EQ(full.nXmlStereoMode, -1);
    EXPECT_STREQ(full.szXmlProjection, "equirectangular");
    EXPECT_EQ(full.nVuiBitDepth, -1);

    // A host built with the first version's record: filled up to its end, nothing past it.
    const size_t firstSize = offsetof(MP4_TRACK_FACTS2, nVuiBitDepth);
    MP4_TRACK_FACTS2 first;
    std::memset(&first, 0xAB, sizeof(first));
    first.cbSize = static_cast<unsigned int>(firstSize);
    ASSERT_EQ(Mp4GetTrackFactsEx(demux, 1, &first), 1);
    EXPECT_EQ(first.cbSize, firstSize);
    EXPECT_EQ(first.nTrackID, 1u);
    EXPECT_EQ(first.bColourMismatch, 0);
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&first) + firstSize;
    EXPECT_EQ(past[0], 0xAB);
    EXPECT_EQ(past[sizeof(first) - firstSize - 1], 0xAB);
    first.cbSize = static_cast<unsigned int>(firstSize - 4);
    EXPECT_EQ(Mp4GetTrackFactsEx(demux, 1, &first), 0);
    DemuxDestroy(demux);
}

}  // namespace
