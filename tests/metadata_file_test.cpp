// Tags of real files, as written by ffmpeg (metadata.mp4: an iTunes item list;
// metadata.mov: QuickTime text items) and AtomicParsley (ilst_*.mp4), through the probe
// record and through the metadata interface of the media object, against what ffprobe
// reports for the same files.
//
// Where this library's rules differ from ffprobe's tags:
// - `trkn` (the iTunes binary track number) is not read: slot 2 stays empty where ffprobe
//   says "3/12"; only a ©trk text fills it.
// - `gnre` (a standard genre stored as a number) is not read: slot 5 stays empty where
//   ffprobe says "Rock"; only a ©gen text fills it.
// - ©cmt and ©des (comment, description) have no slot; ffprobe reports "comment".
// - Slot 6 (publisher) is never filled; ffmpeg writes no such tag either.
// - A text is cut at its first 259 bytes, and a character split by the cut is dropped;
//   ffprobe reports the whole text.
// - QuickTime `keys`-indexed items (a `meta` with an `mdta` handler, as ffmpeg writes with
//   -movflags use_metadata_tags) are not read: their item types are key numbers, not ©.
// - The brand fields ffprobe lists as tags (major_brand, ...) are not metadata here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/com_support.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/com_base.h"
#include "info/file_probe.h"
#include "info/media_info2.h"
#include "support/ffprobe_oracle.h"

namespace {

struct TagCase {
    const char* fixture;
    // Slots 0-6: artist, title, track, album, date, genre, publisher.
    std::wstring slots[MEDIA_META_COUNT];
    // The same tags as ffprobe reports them (UTF-8), "" where it reports none.
    const char* oracle[MEDIA_META_COUNT];
};

const std::wstring kLongTitle = L"Long title: " + std::wstring(123, L'\u00FC');  // 12 + 123 × 2 = 258 bytes

std::string LongTitleUtf8() {
    std::string text = "Long title: ";
    for (int i = 0; i < 150; ++i) text += "\xC3\xBC";
    return text;
}

const std::vector<TagCase>& Cases() {
    static const std::string longTitle = LongTitleUtf8();
    static const std::vector<TagCase> cases = {
        {"metadata.mp4",
         {L"Test Artist", L"Test Title", L"", L"Test Album", L"2024", L"Testing", L""},
         {"Test Artist", "Test Title", "3/12", "Test Album", "2024", "Testing", ""}},
        {"metadata.mov",
         {L"Test Artist", L"Test Title", L"", L"Test Album", L"2024", L"Testing", L""},
         {"Test Artist", "Test Title", "", "Test Album", "2024", "Testing", ""}},
        {"ilst_unicode.mp4",
         {L"\u00C4rtist", L"T\u00EBst T\u00EFtle \u2014 \u65E5\u672C\u8A9E \U0001F3B5", L"", L"Test Album", L"2024",
          L"Testing", L""},
         {"\xC3\x84rtist",
          "T\xC3\xABst T\xC3\xAFtle \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xB5", "3/12",
          "Test Album", "2024", "Testing", ""}},
        {"ilst_long_title.mp4",
         {L"Test Artist", kLongTitle, L"", L"", L"2024", L"", L""},
         {"Test Artist", longTitle.c_str(), "", "", "2024", "Rock", ""}},
    };
    return cases;
}

const char* const kOracleKeys[MEDIA_META_COUNT] = {"tag:artist", "tag:title", "tag:track",    "tag:album",
                                                   "tag:date",   "tag:genre", "tag:publisher"};

struct RecordGuard {
    MEDIA_FILE_INFO* info;
    ~RecordGuard() { MFIRelease(info); }
};

std::vector<uint8_t> ReadFixture(const char* name) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(oracle::ReadFileBytes(oracle::TestDataPath(name), &file)) << name;
    return file;
}

std::wstring Take(wchar_t* text) {
    std::wstring copy = text ? text : L"(null)";
    SysFreeString(text);
    return copy;
}

}  // namespace

TEST(MetadataFiles, OracleReportsTheTagsTheFixturesWereMadeWith) {
    for (const TagCase& c : Cases()) {
        SCOPED_TRACE(c.fixture);
        oracle::Probe probe;
        std::string error;
        ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(c.fixture), &probe, &error)) << error;
        for (int slot = 0; slot < MEDIA_META_COUNT; ++slot)
            EXPECT_EQ(probe.Format(kOracleKeys[slot]), c.oracle[slot]) << kOracleKeys[slot];
    }
}

TEST(MetadataFiles, ProbeRecordHoldsTheTagTexts) {
    for (const TagCase& c : Cases()) {
        SCOPED_TRACE(c.fixture);
        const std::vector<uint8_t> file = ReadFixture(c.fixture);
        host::MemoryStream stream(file.data(), file.size());
        RecordGuard record{GetFileInfo(stream.Reader())};
        ASSERT_NE(record.info, nullptr);
        for (int slot = 0; slot < MEDIA_META_COUNT; ++slot) {
            EXPECT_EQ(std::wstring(record.info->szMeta[slot]), c.slots[slot]) << "slot " << slot;
            // Every slot stays terminated inside its 260 characters.
            EXPECT_LT(c.slots[slot].size(), size_t(MEDIA_META_LENGTH));
        }
    }
}

TEST(MetadataFiles, LongTitleIsCutAtItsFirst259Bytes) {
    // 312 bytes in the file; the cut at 259 splits the 124th "ü", which is dropped.
    EXPECT_EQ(LongTitleUtf8().size(), 312u);
    const std::vector<uint8_t> file = ReadFixture("ilst_long_title.mp4");
    host::MemoryStream stream(file.data(), file.size());
    RecordGuard record{GetFileInfo(stream.Reader())};
    ASSERT_NE(record.info, nullptr);
    EXPECT_EQ(std::wstring(record.info->szMeta[MEDIA_META_TITLE]), kLongTitle);
    // The items after the long one are read as well.
    EXPECT_EQ(std::wstring(record.info->szMeta[MEDIA_META_DATE]), L"2024");
}

TEST(MetadataFiles, MetadataInterfaceGivesTheSameTexts) {
    for (const TagCase& c : Cases()) {
        SCOPED_TRACE(c.fixture);
        const std::vector<uint8_t> file = ReadFixture(c.fixture);
        IMediaInfo* media = nullptr;
        {
            host::MemoryStream stream(file.data(), file.size());
            media = CreateMediaInfo(stream.Reader());
        }  // the object keeps its own copy of the record
        ASSERT_NE(media, nullptr);
        void* out = nullptr;
        ASSERT_EQ(media->QueryInterface(scombase::uuidof_class<IMetaDataInfo>::get_guid(), &out), S_OK);
        IMetaDataInfo* meta = static_cast<IMetaDataInfo*>(out);

        HRESULT (IMetaDataInfo::*const getters[MEDIA_META_COUNT])
        (wchar_t**) = {&IMetaDataInfo::GetArtist,   &IMetaDataInfo::GetTitle, &IMetaDataInfo::GetTrackNumber,
                       &IMetaDataInfo::GetAlbum,    &IMetaDataInfo::GetDate,  &IMetaDataInfo::GetGenre,
                       &IMetaDataInfo::GetPublisher};
        for (int slot = 0; slot < MEDIA_META_COUNT; ++slot) {
            wchar_t* text = nullptr;
            EXPECT_EQ((meta->*getters[slot])(&text), S_OK) << "slot " << slot;
            EXPECT_EQ(Take(text), c.slots[slot]) << "slot " << slot;
        }
        meta->Release();
        media->Release();
    }
}
