// File modes: the brand rules of the ftyp box and the table of file-mode records.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "boxes/ftyp.h"
#include "boxes/mp4_context.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/file_probe.h"
#include "plugin/entry_points.h"
#include "support/box_writer.h"
#include "support/corpus.h"
#include "support/memory_input.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

// Reads an ftyp box built from the brands; *end receives the reader position afterwards.
int ReadFtyp(const Bytes& box, Mp4Context* context, long long* end = nullptr) {
    // The box starts at position 0 of the input, so the position handed back in *end can be
    // compared directly with the box's total size.
    MemoryInput in(box.data());
    long long size = in.reader()->GetBe32();
    // The type is read only to step past it: ReadData expects the reader at the payload, and its
    // length without the 8 header bytes.
    in.reader()->GetLe32();
    BoxFTYP ftyp;
    int result = ftyp.ReadData(in.reader(), size - 8, context);
    if (end) *end = in.reader()->GetPos();
    return result;
}

// The payload is 8 bytes for the major brand and minor version plus 4 per compatible brand, so two
// compatible brands give a box of 24 bytes.
Bytes Ftyp(const char* major, const std::vector<const char*>& compatible) {
    Bytes b;
    b.Box("ftyp", [&](Bytes& f) {
        f.Type(major).U32(0x200);
        for (const char* brand : compatible) f.Type(brand);
    });
    return b;
}

}  // namespace

TEST(FileMode, BrandTable) {
    EXPECT_EQ(FileModeOfBrand(FourCC("mp41")), MP4_FILE_MODE_MP4);
    EXPECT_EQ(FileModeOfBrand(FourCC("mp42")), MP4_FILE_MODE_MP4);
    EXPECT_EQ(FileModeOfBrand(FourCC("isom")), MP4_FILE_MODE_MP4);
    EXPECT_EQ(FileModeOfBrand(FourCC("qt  ")), MP4_FILE_MODE_MOV);
    EXPECT_EQ(FileModeOfBrand(FourCC("3gp4")), MP4_FILE_MODE_3GP);
    EXPECT_EQ(FileModeOfBrand(FourCC("MSNV")), MP4_FILE_MODE_PSP);
    EXPECT_EQ(FileModeOfBrand(FourCC("3g2a")), MP4_FILE_MODE_3G2);
    // Later ISO editions and the streaming packagers' brands (DASH, CMAF, PIFF).
    for (unsigned int brand :
         {FourCC("iso2"), FourCC("iso5"), FourCC("iso6"), FourCC("iso9"), FourCC("dash"), FourCC("msdh"),
          FourCC("msix"), FourCC("cmfc"), FourCC("cmfv"), FourCC("cmfa"), FourCC("piff")})
        EXPECT_EQ(FileModeOfBrand(brand), MP4_FILE_MODE_MP4);
    EXPECT_EQ(FileModeOfBrand(FourCC("M4A ")), MP4_FILE_MODE_NONE);
    EXPECT_EQ(FileModeOfBrand(0), MP4_FILE_MODE_NONE);
}

TEST(FileMode, FtypBrandRules) {
    struct Case {
        const char* major;
        std::vector<const char*> compatible;
        MP4_FILE_MODE mode;
    };
    const Case cases[] = {
        {"M4A ", {"abcd", "efgh", "mp42", "isom"}, MP4_FILE_MODE_MP4},  // first known compatible brand
        {"qt  ", {"isom", "3gp4"}, MP4_FILE_MODE_MOV},                  // a known major brand wins
        {"abcd", {"3gp4", "isom"}, MP4_FILE_MODE_3GP},                  // file order decides
        {"isom", {"3gp4"}, MP4_FILE_MODE_MP4},
        {"MSNV", {"mp42"}, MP4_FILE_MODE_PSP},
        {"abcd", {"3g2a"}, MP4_FILE_MODE_3G2},
        {"abcd", {"efgh", "ijkl"}, MP4_FILE_MODE_NONE},  // nothing known: mode 0, still read
        {"iso5", {"iso6", "dash"}, MP4_FILE_MODE_MP4},   // what DASH packagers write
        {"cmfc", {"dash", "iso9"}, MP4_FILE_MODE_MP4},
        {"isml", {"piff", "iso2"}, MP4_FILE_MODE_MP4},  // Smooth Streaming
        {"iso6", {"3gp4"}, MP4_FILE_MODE_MP4},          // a known major brand still wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        Mp4Context context;
        Bytes box = Ftyp(c.major, c.compatible);
        long long end = 0;
        EXPECT_EQ(ReadFtyp(box, &context, &end), 1);
        EXPECT_EQ(context.GetFileMode(), c.mode);
        EXPECT_EQ(end, static_cast<long long>(box.size()));
    }
}

TEST(FileMode, FtypPayloadLimits) {
    Mp4Context context;
    Bytes eight;
    eight.Box("ftyp", [](Bytes& f) { f.Type("abcd").U32(0); });
    // A major brand and minor version with no compatible brand make 8 payload bytes, which is
    // refused; the 12 bytes below are accepted.
    EXPECT_EQ(ReadFtyp(eight, &context), 0);

    Bytes twelve = Ftyp("abcd", {"qt  "});
    EXPECT_EQ(ReadFtyp(twelve, &context), 1);
    EXPECT_EQ(context.GetFileMode(), MP4_FILE_MODE_MOV);
    // The same box that was just accepted fails without a context to receive the mode.
    EXPECT_EQ(ReadFtyp(twelve, nullptr), 0);

    // A payload that is not a multiple of 4: the last brand read runs past it and the
    // reader moves back to the payload end.
    Bytes ragged;
    ragged.Box("ftyp", [](Bytes& f) { f.Type("abcd").U32(0).Type("efgh").U16(0x6d70); });
    // These bytes give the overlong read something to consume: the last brand starts at 20 and
    // takes two bytes from here, reaching 24.
    ragged.Type("next");
    Mp4Context other;
    long long end = 0;
    EXPECT_EQ(ReadFtyp(ragged, &other, &end), 1);
    // 8 header bytes plus a payload of 4 + 4 + 4 + 2.
    EXPECT_EQ(end, 22);
}

TEST(FileMode, CompatibleBrandOnlyDecidesAnUndecidedMode) {
    Mp4Context context;
    EXPECT_FALSE(context.SetCompatibleBrand(FourCC("abcd")));
    EXPECT_TRUE(context.SetCompatibleBrand(FourCC("3gp4")));
    // True means that a mode is set, not that this brand was used: the mode stays 3GP.
    EXPECT_TRUE(context.SetCompatibleBrand(FourCC("qt  ")));
    EXPECT_EQ(context.GetFileMode(), MP4_FILE_MODE_3GP);
    // The major brand always sets the mode, also back to 0.
    EXPECT_FALSE(context.SetMajorBrand(FourCC("abcd")));
    // An unknown major brand wipes a mode found earlier, so the major brand has to be applied
    // before the compatible ones.
    EXPECT_EQ(context.GetFileMode(), MP4_FILE_MODE_NONE);
}

TEST(FileMode, RecordTable) {
    const Mp4FileModeInfo* mp4 = GetFileModeInfo(MP4_FILE_MODE_MP4);
    ASSERT_NE(mp4, nullptr);
    EXPECT_EQ(mp4->dwFourCC, FourCC("mp41"));
    EXPECT_STREQ(mp4->szFormatName, L"QuickTime mp4 format");
    EXPECT_STREQ(mp4->szDescription, L"QuickTime/MPEG4/iPod");
    EXPECT_STREQ(mp4->szExtensions, L".mp4;.m4a;.m4v");
    // A record's code need not be the brand found in files: "qt  " selects this mode, but its
    // record says "mov ".
    EXPECT_EQ(GetFileModeInfo(MP4_FILE_MODE_MOV)->dwFourCC, FourCC("mov "));
    EXPECT_EQ(GetFileModeInfo(MP4_FILE_MODE_3GP)->dwFourCC, FourCC("3gp "));
    EXPECT_EQ(GetFileModeInfo(MP4_FILE_MODE_PSP)->dwFourCC, FourCC("psp "));
    const Mp4FileModeInfo* g2 = GetFileModeInfo(MP4_FILE_MODE_3G2);
    EXPECT_EQ(g2->dwFourCC, FourCC("3gp2"));
    EXPECT_STREQ(g2->szDescription, L"3rd Generation Partnership Project 2");

    // Unused modes inside the table give a blank record rather than null, so their fields can be
    // read; null is returned for the modes outside it, 12 and -1.
    for (int empty : {0, 6, 7, 11}) {
        const Mp4FileModeInfo* record = GetFileModeInfo(empty);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->dwFourCC, 0u);
        EXPECT_STREQ(record->szFormatName, L"");
    }
    EXPECT_EQ(GetFileModeInfo(12), nullptr);
    EXPECT_EQ(GetFileModeInfo(-1), nullptr);
    // This compares addresses, so a repeated lookup must return the very same record.
    EXPECT_EQ(GetFileModeInfo(1), mp4);  // one table, built once
}

TEST(FileMode, RecordTextsStayInsideTheirArrays) {
    std::wstring longName(300, L'x');
    Mp4FileModeInfo record(FourCC("mp41"), longName.c_str(), L"d", nullptr);
    // The 300 characters are cut to 127, followed by the terminator that wcslen relies on.
    EXPECT_EQ(std::wcslen(record.szFormatName), 127u);
    EXPECT_STREQ(record.szDescription, L"d");
    // A null text is stored as an empty string.
    EXPECT_STREQ(record.szExtensions, L"");
}

// Packagers' files whose brands are only DASH, CMAF or PIFF ones: the probe names them MP4
// files, and the code it gives opens them, as a host that follows the guide does.
TEST(FileMode, StreamingPackagersFilesProbeAsMp4AndOpenWithThatCode) {
    if (!corpus::Available()) GTEST_SKIP() << "no corpus at " << corpus::Dir();
    const char* const kFiles[] = {"mp4parse-rust__bipbop_nonfragment_header.mp4",  // iso5: avc1, iso5, dash
                                  "mp4ff__golden_init_video.mp4",                  // cmfc: dash, iso6
                                  "mp4ff__bbb5s_aac.isma",                         // isml: isml, piff
                                  "mp4ff__bbb5s_aac_sidx.mp4"};                    // iso6: dash, dsms, iso6, msix
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<host::FileStream> stream = host::FileStream::Open(corpus::Dir() + "/" + name, &error);
        ASSERT_TRUE(stream) << error;
        MEDIA_FILE_INFO* info = GetFileInfo(stream->Reader());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->dwFourCC, FourCC("mp41"));
        EXPECT_STREQ(info->szFileName, L"QuickTime mp4 format");
        void* demux = DemuxCreate(stream->Reader(), info->dwFourCC, DEMUX_STYLE_DEFAULT, nullptr, nullptr);
        EXPECT_NE(demux, nullptr);
        if (demux) DemuxDestroy(demux);
        MFIRelease(info);
    }
}
