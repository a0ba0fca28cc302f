// Tags, cover pictures and protection boxes as the readers list them: every iTunes item
// with its value as ffprobe writes it, keyed items, QuickTime and 3GPP texts, a track's
// name, the pictures' own sizes; tenc, pssh, senc, saiz and saio. The text slots stay
// what they always were.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boxes/protection.h"
#include "boxes/tag_items.h"
#include "boxes/udta.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/box_writer.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"

namespace {

using boxtest::Bytes;
using boxtest::MemoryInput;

// Copies the builder's bytes into the vector type that the box readers under test take.
std::vector<unsigned char> Of(const Bytes& bytes) { return {bytes.data().begin(), bytes.data().end()}; }

// Returns a body that writes a "data" box: the 4-byte type indicator, 4 zero bytes, then the
// value. With the 8-byte box header the value starts 16 bytes in. The outer lambda captures by
// copy because the body runs after this function has returned.
Bytes::Body Data(uint32_t indicator, const Bytes::Body& value) {
    return [=](Bytes& b) {
        b.Box("data", [&](Bytes& d) {
            d.U32(indicator).U32(0);
            value(d);
        });
    };
}
// Indicator 1 marks UTF-8 text. Elsewhere in these tests 0 leaves the type unnamed, 2 is UTF-16,
// 13 JPEG, 14 PNG and 21 a big-endian integer.
Bytes::Body Text(const std::string& text) {
    return Data(1, [=](Bytes& d) { d.Text(text); });
}

// Only the start of a picture, with no image data: enough for a size of 80 by 60. Later tests
// store it as a cover and compare against its size(), so its length may change but the two
// dimensions may not.
const std::vector<unsigned char> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0,  0, 0, 13, 'I', 'H', 'D',
                                         'R',  0,   0,   0,   80,   0,    0,    0,    60, 8, 2, 0,  0,   0};

TEST(TagItems, ValuesAsFfprobeShowsThem) {
    // The payload is what lies inside an item, without the item's own header, since the type is
    // passed separately. Some rows to note: a disc total of 0 drops the slash, so 1 of 0 reads
    // "1"; genre numbers count from one, so 18 is "Rock"; integers may take one, two or four
    // bytes; UTF-16 0x00C4 comes out as the UTF-8 bytes C3 84.
    struct Case {
        const char* type;
        Bytes::Body payload;
        const char* name;
        const char* value;
    } cases[] = {
        {"trkn", Data(0, [](Bytes& d) { d.U16(0).U16(3).U16(12).U16(0); }), "track", "3/12"},
        {"disk", Data(0, [](Bytes& d) { d.U16(0).U16(1).U16(0); }), "disc", "1"},
        {"tmpo", Data(21, [](Bytes& d) { d.U16(120); }), "tempo", "120"},
        {"cpil", Data(21, [](Bytes& d) { d.U8(1); }), "compilation", "1"},
        // Older writers leave a flag's type unnamed.
        {"pgap", Data(0, [](Bytes& d) { d.U8(1); }), "gapless_playback", "1"},
        {"rtng", Data(21, [](Bytes& d) { d.U8(4); }), "rating", "4"},
        {"tvsn", Data(21, [](Bytes& d) { d.U32(4); }), "season_number", "4"},
        {"gnre", Data(0, [](Bytes& d) { d.U16(18); }), "genre", "Rock"},
        {"\xA9wrt", Text("Composer"), "composer", "Composer"},
        {"desc", Data(2, [](Bytes& d) { d.U16(0x00C4).U16('b'); }), "description",
         "\xC3\x84"
         "b"},
        {"purd", Text("2024-01-02T03:04:05Z"), "purchase_date", "2024-01-02T03:04:05Z"},
        {"----",
         [](Bytes& b) {
             // A free-form item has three boxes, mean, name and data. The tag is named by the name
             // box alone; "com.apple.iTunes" does not appear in the expected name.
             b.FullBox("mean", 0, 0, [](Bytes& m) { m.Text("com.apple.iTunes"); });
             b.FullBox("name", 0, 0, [](Bytes& m) { m.Text("MYNAME"); });
             Text("my value")(b);
         },
         "MYNAME", "my value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Bytes payload;
        c.payload(payload);
        TagItem item;
        // The casts are needed for types that begin with 0xA9: where char is signed that byte is
        // negative, and widening it directly would set the higher bits as well.
        const unsigned int type =
            FourCCBytes(static_cast<unsigned char>(c.type[0]), static_cast<unsigned char>(c.type[1]),
                        static_cast<unsigned char>(c.type[2]), static_cast<unsigned char>(c.type[3]));
        ASSERT_TRUE(ReadIlstItem(type, Of(payload), &item));
        EXPECT_EQ(item.szName, c.name);
        EXPECT_EQ(item.szValue, c.value);
    }
    TagItem none;
    // The data box claims 40 bytes but only 12 are there, so the reader must return false rather
    // than trust the size.
    EXPECT_FALSE(ReadIlstItem(FourCC("trkn"), Of(Bytes().U32(40).Type("data").U32(0)), &none));  // claims past its item
}

TEST(TagItems, PicturesSayTheirSize) {
    unsigned int width = 0, height = 0;
    ASSERT_TRUE(PictureSize(kPng, &width, &height));
    EXPECT_EQ(width, 80u);
    EXPECT_EQ(height, 60u);
    // JPEG: SOI, an APP0 segment skipped by its length, then the baseline frame header.
    Bytes jpeg =
        Bytes().Raw({0xFF, 0xD8, 0xFF, 0xE0}).U16(16).Zeros(14).Raw({0xFF, 0xC0}).U16(17).U8(8).U16(48).U16(64);
    // The frame header has the height before the width: 48 then 64 is a picture 64 wide and 48
    // high.
    ASSERT_TRUE(PictureSize(Of(jpeg), &width, &height));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    // "BM" and 16 bytes put the width at offset 18. BMP numbers are little-endian, unlike those of
    // PNG and JPEG.
    Bytes bmp = Bytes().Text("BM").Zeros(16).Raw({32, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF});  // height -16: top-down
    ASSERT_TRUE(PictureSize(Of(bmp), &width, &height));
    EXPECT_EQ(width, 32u);
    // The bytes F0 FF FF FF are -16. The sign only tells the order of the rows, so the size is
    // given as 16.
    EXPECT_EQ(height, 16u);
    // A JPEG cut before its frame header, a segment of length 0: no size.
    EXPECT_FALSE(PictureSize(Of(Bytes().Raw({0xFF, 0xD8, 0xFF, 0xE0}).U16(200)), &width, &height));
    // A segment's length counts its own two bytes, so 0 is impossible; a reader that stepped by it
    // would not get past the segment.
    EXPECT_FALSE(PictureSize(Of(Bytes().Raw({0xFF, 0xD8, 0xFF, 0xE0}).U16(0).Zeros(8)), &width, &height));
}

// gtest makes a new fixture for each test, so the context and the track's list start empty every
// time. Movie tags and the text slots land in context, a track's tags in track.
class Tags : public ::testing::Test {
protected:
    // Reads the contents of a udta box as the movie's or, with movie false, as a track's. It also
    // checks what every caller relies on: the read succeeds and ends exactly at the end of the
    // box, even when the items inside are broken.
    void Read(const Bytes& udta, bool movie = true) {
        std::vector<uint8_t> bytes = udta.Payload();
        const long long payload = static_cast<long long>(bytes.size());
        // Bytes after the box that belong to nobody. A reader that runs past the end finds these
        // instead of the end of the input, so the mistake shows up as a wrong position or a stray
        // value.
        bytes.insert(bytes.end(), 64, 'Z');
        MemoryInput in(bytes);
        BoxUDTA box;
        // Must be set before ReadData: it sends the tags to the track's list and keeps a track's
        // name out of the movie's text slots.
        if (!movie) box.m_pTags = &track, box.m_bFillSlots = false;
        EXPECT_EQ(box.ReadData(in.reader(), payload, &context), 1);
        EXPECT_EQ(in.reader()->GetPos(), payload);
    }
    // Gives the first tag of that name, or null. The pointer goes into facts.vTags and holds only
    // while that list is unchanged.
    const TagItem* Find(const MetadataFacts& facts, const std::string& name) {
        for (const TagItem& tag : facts.vTags)
            if (tag.szName == name) return &tag;
        return nullptr;
    }
    Mp4Context context;
    MetadataFacts track;
};

TEST_F(Tags, MovieUdtaListsEveryItemAndFillsOnlyTheSlotsItAlwaysFilled) {
    Bytes udta;
    udta.Box("udta", [](Bytes& u) {
        // A QuickTime text: a 16-bit length, a packed language, then the text. The language holds
        // three 5-bit letters, each counted from 'a' = 1: e, n, g are 5, 14, 7, and 5 * 1024 + 14
        // * 32 + 7 = 5575 = 0x15C7.
        u.Box("\xA9nam", [](Bytes& t) { t.U16(5).U16(0x15C7).Text("Hello"); });  // language "eng"
        // The 3GPP form differs: version and flags first, no length, and a zero byte to end the
        // text.
        u.FullBox("titl", 0, 0, [](Bytes& t) { t.U16(0x15C7).Text("Asset").U8(0); });
        u.Box("XMP_", [](Bytes& x) { x.Text("<x:xmpmeta/>"); });
        u.FullBox("meta", 0, 0, [](Bytes& m) {
            m.Box("ilst", [](Bytes& l) {
                l.Box("trkn", Data(0, [](Bytes& d) { d.U16(0).U16(3).U16(12).U16(0); }));
                l.Box("\xA9nam", Text("Item title"));
                // One covr item may hold several data boxes, and each becomes a cover of its own.
                // The second is only two bytes long, so it is listed with its byte count but with
                // width 0.
                l.Box("covr", [](Bytes& c) {
                    Data(14, [](Bytes& d) { d.Raw(kPng.data(), kPng.size()); })(c);
                    Data(13, [](Bytes& d) { d.Raw({0xFF, 0xD8}); })(c);
                });
            });
        });
    });
    Read(udta);
    // The slots: the item list's title wins, the binary track number fills nothing.
    EXPECT_EQ(std::wstring(context.m_szMeta[1]), L"Item title");
    EXPECT_EQ(std::wstring(context.m_szMeta[2]), L"");
    const MetadataFacts& facts = context.m_stMetadata;
    // The two texts, the track number and the item title. The XMP packet and the covers are kept
    // apart and do not count as tags.
    ASSERT_EQ(facts.vTags.size(), 4u);
    EXPECT_EQ(facts.vTags[0].szValue, "Hello");
    EXPECT_EQ(facts.vTags[0].dwSource, FourCC("udta"));
    EXPECT_EQ(facts.vTags[0].szLanguage, "eng");
    EXPECT_EQ(facts.vTags[1].szValue, "Asset");
    EXPECT_EQ(facts.vTags[1].dwSource, FourCC("3gpp"));
    EXPECT_EQ(Find(facts, "track")->szValue, "3/12");
    ASSERT_EQ(facts.vCovers.size(), 2u);
    EXPECT_EQ(facts.vCovers[0].nDataType, 14);
    EXPECT_EQ(facts.vCovers[0].llSize, kPng.size());
    EXPECT_EQ(facts.vCovers[0].nWidth, 80u);
    EXPECT_EQ(facts.vCovers[0].nHeight, 60u);
    EXPECT_EQ(facts.vCovers[1].llSize, 2u);
    EXPECT_EQ(facts.vCovers[1].nWidth, 0u);
    // Offsets within the bytes read: the PNG follows its data box's 16 bytes.
    EXPECT_GT(facts.vCovers[0].llOffset, 0);
    // The size below is that of the packet's text alone: "<x:xmpmeta/>" has 12 characters, without
    // the box header.
    EXPECT_EQ(facts.dwXmpSource, FourCC("XMP_"));
    EXPECT_EQ(facts.llXmpSize, 12u);
}

TEST_F(Tags, KeyedItemsAreNamedByTheirKeys) {
    Bytes udta;
    udta.Box("udta", [](Bytes& u) {
        u.FullBox("meta", 0, 0, [](Bytes& m) {
            m.FullBox("hdlr", 0, 0, [](Bytes& h) { h.U32(0).Type("mdta").Zeros(13); });
            m.FullBox("keys", 0, 0, [](Bytes& k) {
                // The number of keys. Each key that follows starts with a size that counts its own
                // 8 bytes of size and namespace: 8 + 24 for "com.apple.quicktime.make".
                k.U32(2);
                k.U32(8 + 24).Type("mdta").Text("com.apple.quicktime.make");
                k.U32(8 + 25).Type("mdta").Text("com.apple.quicktime.model");
            });
            m.Box("ilst", [](Bytes& l) {
                // Here an item's type is no name but the one-based index of its key. The items are
                // stored in reverse order, so a reader that paired them with the keys by position
                // would swap make and model.
                l.Sized(Bytes::kComputed, "\0\0\0\2", Text("iPhone 15"));
                l.Sized(Bytes::kComputed, "\0\0\0\1", Text("Apple"));
                l.Sized(Bytes::kComputed, "\0\0\0\7", Text("no key"));
            });
        });
    });
    Read(udta);
    const MetadataFacts& facts = context.m_stMetadata;
    ASSERT_EQ(facts.vTags.size(), 3u);
    // The list keeps the order of the items, not of the keys: the item with index 2 comes first.
    EXPECT_EQ(facts.vTags[0].szKey, "com.apple.quicktime.model");
    EXPECT_EQ(facts.vTags[0].dwSource, FourCC("mdta"));
    EXPECT_EQ(facts.vTags[0].dwType, 2u);
    EXPECT_EQ(facts.vTags[0].szValue, "iPhone 15");
    EXPECT_EQ(facts.vTags[1].szName, "com.apple.quicktime.make");
    // An index past the keys stays an item of its own type.
    EXPECT_EQ(facts.vTags[2].dwSource, FourCC("ilst"));
    // Not even the item without a key may write to a slot.
    for (int slot = 0; slot < Mp4Context::kMetaSlots; ++slot) EXPECT_EQ(context.m_szMeta[slot][0], L'\0');
}

// A meta without version and flags (QuickTime's form): listed, yet the slots stay as the
// slot rules read such a box, empty.
TEST_F(Tags, MetaWithoutVersionIsListedButFillsNoSlot) {
    Bytes udta;
    udta.Box("udta", [](Bytes& u) {
        // Box and not FullBox: the first child starts right where version and flags would be, so
        // the reader has to tell the two forms apart by the bytes.
        u.Box("meta", [](Bytes& m) {
            m.FullBox("hdlr", 0, 0, [](Bytes& h) { h.U32(0).Type("mdir").Type("appl").Zeros(9); });
            m.Box("ilst", [](Bytes& l) {
                // The name is split in two because 'A' is a hex digit: written as one literal, the
                // escape \xA9 would take it in as well.
                l.Box(
                    "\xA9"
                    "ART",
                    Text("Test Artist"));
            });
        });
    });
    Read(udta);
    ASSERT_EQ(context.m_stMetadata.vTags.size(), 1u);
    EXPECT_EQ(context.m_stMetadata.vTags[0].szValue, "Test Artist");
    EXPECT_EQ(context.m_szMeta[0][0], L'\0');
}

TEST_F(Tags, TrackUdtaNamesTheTrackAndFillsNoSlot) {
    Bytes udta;
    udta.Box("udta", [](Bytes& u) {
        // A track's name box is bare text with no length or language; it ends where the box ends.
        // It is listed under "title".
        u.Box("name", [](Bytes& n) { n.Text("Commentary"); });
        // The length of 4 ends the text, so the two zero bytes after it must not become part of
        // "Alt.".
        u.Box("\xA9nam", [](Bytes& t) { t.U16(4).U16(0).Text("Alt.").Zeros(2); });
        // This box yields no tag, so the count below stays at two.
        u.Box("chpl", [](Bytes& c) { c.Zeros(9); });
    });
    Read(udta, false);
    ASSERT_EQ(track.vTags.size(), 2u);
    EXPECT_EQ(track.vTags[0].szName, "title");
    EXPECT_EQ(track.vTags[0].szValue, "Commentary");
    EXPECT_EQ(track.vTags[1].szValue, "Alt.");
    // The track's tags must not leak into the movie's list.
    EXPECT_TRUE(context.m_stMetadata.vTags.empty());
    EXPECT_EQ(context.m_szMeta[1][0], L'\0');
}

// Each box here claims more, or less, than it can hold. The reader must drop such items and still
// finish at the end of the udta box, which Read checks.
TEST_F(Tags, ItemsCutShortReadNothingPastTheirBox) {
    Bytes udta;
    udta.Box("udta", [](Bytes& u) {
        u.FullBox("meta", 0, 0, [](Bytes& m) {
            // The count promises 4294967295 keys, and the single entry claims 200 bytes where 8
            // are left. Neither number may be used to reserve memory or to step ahead before it is
            // held against the box.
            m.FullBox("keys", 0, 0, [](Bytes& k) { k.U32(0xFFFFFFFF).U32(200).Type("mdta"); });
            m.Box("ilst", [](Bytes& l) {
                // The data box claims 1000 bytes and holds 18. The two picture bytes present are
                // not enough to list a cover.
                l.Box("covr", [](Bytes& c) { c.U32(1000).Type("data").U32(13).U32(0).Raw({0xFF, 0xD8}); });
                // Claims 24 bytes and holds 12, so the value is missing altogether.
                l.Box("trkn", [](Bytes& c) { c.U32(24).Type("data").U32(0); });
                // A size of 7 is less than the 8 bytes of a box header, so no step can be taken
                // from it.
                l.Box("----", [](Bytes& c) { c.U32(7).Type("mean"); });
            });
        });
        // Ends right after version and flags: there is no room for the language, let alone a text.
        u.FullBox("titl", 0, 0, [](Bytes&) {});
    });
    Read(udta);
    EXPECT_TRUE(context.m_stMetadata.vTags.empty());
    EXPECT_TRUE(context.m_stMetadata.vCovers.empty());
}

// The 16 bytes of a system ID, in the order UuidText prints them; the protection tests expect the
// name "Widevine" for it.
const unsigned char kWidevine[16] = {0xED, 0xEF, 0x8B, 0xA9, 0x79, 0xD6, 0x4A, 0xCE,
                                     0xA3, 0xC8, 0x27, 0xDC, 0xD5, 0x1D, 0x21, 0xED};

TEST(Protection, TencPsshAndTheIvBoxes) {
    const std::initializer_list<uint8_t> kid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    TrackEncryption tenc;
    // Version 1: pattern 1:9, protected, IV size 0, so a constant IV of 16 bytes follows.
    ASSERT_TRUE(
        ReadTrackEncryption(Of(Bytes().U8(1).U24(0).U8(0).U8(0x19).U8(1).U8(0).Raw(kid).U8(16).Zeros(16)), &tenc));
    // The pattern byte 0x19 holds both counts: 1 in the upper four bits, 9 in the lower.
    EXPECT_EQ(tenc.nCryptBlocks, 1u);
    EXPECT_EQ(tenc.nSkipBlocks, 9u);
    EXPECT_TRUE(tenc.bProtected);
    EXPECT_EQ(tenc.nIvSize, 0u);
    // The last byte being 16 shows that the whole key ID was read from the right place.
    EXPECT_EQ(tenc.arKeyId[15], 16);
    EXPECT_EQ(tenc.vConstantIv.size(), 16u);
    // Four bytes short: version and flags, two pattern bytes, the protected flag, the IV size and
    // a 16-byte key ID make 24.
    EXPECT_FALSE(ReadTrackEncryption(Of(Bytes().Zeros(20)), &tenc));

    ProtectionSystem pssh;
    // Version 1 puts a count and a list of key IDs between the system ID and the size of the data;
    // both IDs here are the same, and both are kept.
    ASSERT_TRUE(ReadProtectionSystem(
        Of(Bytes().U8(1).U24(0).Raw(kWidevine, 16).U32(2).Raw(kid).Raw(kid).U32(4).Zeros(4)), &pssh));
    EXPECT_EQ(ProtectionSystemName(pssh.arSystemId), "Widevine");
    EXPECT_EQ(UuidText(pssh.arSystemId), "edef8ba9-79d6-4ace-a3c8-27dcd51d21ed");
    EXPECT_EQ(pssh.nKeyIdCount, 2u);
    EXPECT_EQ(pssh.vKeyIds.size(), 2u);
    EXPECT_EQ(pssh.llDataSize, 4u);
    // A count of key IDs the box does not hold lists those it holds.
    ASSERT_TRUE(ReadProtectionSystem(Of(Bytes().U8(1).U24(0).Raw(kWidevine, 16).U32(1000000).Raw(kid)), &pssh));
    // The count is reported as the box states it, while vKeyIds has only what was really there.
    // Code that walks the IDs must go by the vector.
    EXPECT_EQ(pssh.nKeyIdCount, 1000000u);
    EXPECT_EQ(pssh.vKeyIds.size(), 1u);

    // senc with subsamples: two samples, 8-byte IVs, one and two ranges.
    SampleEncryptionBoxes boxes;
    // Flag 2 says that subsample ranges follow each IV. The box's contents are said to start at
    // 100, so after version, flags and count the samples' information starts at 108. Sample one
    // takes 8 + 2 + 6 = 16 bytes, sample two 8 + 2 + 12 = 22. The saiz and saio readers below add
    // to the same record, so the three can be compared.
    ReadSampleEncryption(Of(Bytes().U8(0).U24(2).U32(2).Zeros(8).U16(1).Zeros(6).Zeros(8).U16(2).Zeros(12)), 100,
                         &boxes);
    EXPECT_EQ(boxes.nSencSamples, 2u);
    EXPECT_TRUE(boxes.bSubsamples);
    EXPECT_EQ(boxes.llSencDataOffset, 108);
    EXPECT_EQ(boxes.nFittingIvSizes, 2u);  // 8 bytes only
    // A default size of 0 means each sample has its own size: 16 and 22, together 38, just what
    // senc holds.
    ReadAuxiliaryInfoSizes(Of(Bytes().U8(0).U24(0).U8(0).U32(2).U8(16).U8(22)), &boxes);
    EXPECT_EQ(boxes.nSaizSamples, 2u);
    EXPECT_EQ(boxes.llSaizBytes, 38u);
    EXPECT_EQ(static_cast<long long>(boxes.llSaizBytes), boxes.llSencBytes);
    // Version 1 has 64-bit offsets. 108 is where senc's information was found to start, so these
    // boxes agree.
    ReadAuxiliaryInfoOffsets(Of(Bytes().U8(1).U24(0).U32(1).U64(108)), &boxes);
    EXPECT_EQ(boxes.nSaioEntries, 1u);
    EXPECT_EQ(boxes.llSaioFirst, 108u);
}

// A file with a cover, a track name and a Widevine header, through the entry points.
TEST(TagEntryPoints, RecordsOfTagsCoversAndProtectionSystems) {
    const std::initializer_list<uint8_t> kid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    boxtest::MovieTrack video = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 4);
    const Bytes plain = boxtest::Moov({video});
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        // The builder's movie box cannot be added to once made, so its contents are copied into a
        // new one, followed by the tags and the protection header.
        const std::vector<uint8_t> body = plain.Payload();
        m.Raw(body.data(), body.size());
        m.Box("udta", [](Bytes& u) {
            u.FullBox("meta", 0, 0, [](Bytes& meta) {
                meta.Box("ilst", [](Bytes& l) {
                    l.Box("covr", Data(14, [](Bytes& d) { d.Raw(kPng.data(), kPng.size()); }));
                    // Longer than the text field of a tag record, so that the cut can be tested
                    // below.
                    l.Box("\xA9lyr", Text(std::string(5000, 'x')));
                });
            });
        });
        m.FullBox("pssh", 1, 0, [&](Bytes& b) { b.Raw(kWidevine, 16).U32(1).Raw(kid).U32(3).Zeros(3); });
    });
    const Bytes file = boxtest::Mp4File({1, 2, 3, 4}, moov);
    MemoryInput in(file.data());
    void* demux = DemuxCreate(in.record(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    ASSERT_NE(demux, nullptr);

    MP4_METADATA_FACTS facts = {};
    // The caller states the size of its record in cbSize, and a call with too small a record
    // returns 0. The same record is then used again with the right size.
    facts.cbSize = sizeof(facts) - 4;  // an older record than this version's: refused
    EXPECT_EQ(Mp4GetMetadataFacts(demux, &facts), 0);
    facts.cbSize = sizeof(facts);
    ASSERT_EQ(Mp4GetMetadataFacts(demux, &facts), 1);
    // Only the lyrics count as a tag; the cover has its own count.
    EXPECT_EQ(facts.nTagCount, 1u);
    EXPECT_EQ(facts.nCoverCount, 1u);
    EXPECT_EQ(facts.nProtectionSystemCount, 1u);
    // -1 stands for "no XMP packet", as 0 could be taken for an offset.
    EXPECT_EQ(facts.llXmpOffset, -1);

    MP4_TAG tag = {};
    tag.cbSize = sizeof(tag);
    ASSERT_EQ(Mp4GetTag(demux, 0, &tag), 1);
    EXPECT_STREQ(tag.szName, "lyrics");
    // The full length is reported even though the text itself is cut, so a caller can tell that
    // something is missing.
    EXPECT_EQ(tag.llValueBytes, 5000u);
    EXPECT_EQ(std::wstring(tag.szValue).size(), size_t(MP4_TAG_TEXT - 1));  // cut, terminated
    // Indexes count from zero, so with one tag index 1 is past the end.
    EXPECT_EQ(Mp4GetTag(demux, 1, &tag), 0);

    MP4_COVER_ART cover = {};
    cover.cbSize = sizeof(cover);
    ASSERT_EQ(Mp4GetCoverArt(demux, 0, &cover), 1);
    EXPECT_STREQ(cover.szMimeType, "image/png");
    EXPECT_EQ(cover.nWidth, 80u);
    EXPECT_EQ(cover.llSize, kPng.size());
    std::vector<unsigned char> picture(100, 0);
    // The buffer is larger than the picture: the result is the number of bytes written, not the
    // size of the buffer.
    ASSERT_EQ(Mp4ReadCoverArt(demux, 0, picture.data(), picture.size()), static_cast<long long>(kPng.size()));
    EXPECT_TRUE(std::equal(kPng.begin(), kPng.end(), picture.begin()));
    // A buffer of 3 gets the first 3 bytes; a small buffer is no error.
    EXPECT_EQ(Mp4ReadCoverArt(demux, 0, picture.data(), 3), 3);
    // No such cover gives -1 here, where the calls that fill a record return 0.
    EXPECT_EQ(Mp4ReadCoverArt(demux, 1, picture.data(), picture.size()), -1);

    MP4_PROTECTION_SYSTEM system = {};
    system.cbSize = sizeof(system);
    ASSERT_EQ(Mp4GetProtectionSystem(demux, 0, &system), 1);
    EXPECT_STREQ(system.szSystemName, "Widevine");
    EXPECT_EQ(system.nKeyIdCount, 1u);
    EXPECT_EQ(system.arKeyIds[0][15], 16);
    EXPECT_EQ(system.llDataSize, 3u);
    // Tells in which box the header was found.
    EXPECT_EQ(system.dwPlace, FourCC("moov"));

    // A track in the clear: no scheme, nothing inconsistent.
    MP4_TRACK_PROTECTION protection = {};
    protection.cbSize = sizeof(protection);
    // Tracks are numbered from 1, unlike tags, covers and protection systems. A track without
    // protection still succeeds and gives an empty record; only a track that does not exist gives
    // 0.
    ASSERT_EQ(Mp4GetTrackProtection(demux, 1, &protection), 1);
    EXPECT_EQ(protection.dwScheme, 0u);
    EXPECT_EQ(protection.szInconsistency[0], '\0');
    EXPECT_EQ(Mp4GetTrackProtection(demux, 2, &protection), 0);
    DemuxDestroy(demux);
}

// The cenc fixture with one field of the video track's IV boxes changed at a time: the
// first disagreement is named.
TEST(TagEntryPoints, IvBoxesThatDisagreeAreNamed) {
    std::ifstream in(TEST_DATA_DIR "/cenc.mp4", std::ios::binary);
    const std::vector<uint8_t> original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The offsets below hold only for this very file. If the fixture is made anew, this stops the
    // test before bytes in the wrong place are changed.
    ASSERT_EQ(original.size(), 3316u);
    struct Case {
        // An offset of 0 means that nothing is changed. The others count from the start of a box:
        // 12 skips its header, version and flags, and 16 the entry count too. In the saiz row the
        // default size is only the top byte; the three zeros after it fall on the upper bytes of
        // the sample count, which stays 3. So 3 * 9 = 27 bytes stand against senc's 48.
        size_t offset;  // a 32-bit field of the file (senc at 2317, saio at 2381, saiz at 2401)
        uint32_t value;
        const char* reason;
    } cases[] = {
        {0, 0, ""},
        {2317 + 12, 4, "senc gives 4 samples, the movie box has 3"},
        {2381 + 16, 2000, "saio points at 2000, senc's information starts at 2333"},
        {2401 + 12, 0x09000000, "saiz sizes add up to 27 bytes, senc holds 48"},  // default size 9, 3 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // A fresh copy for each case, so that changes do not add up and the reason named is due to
        // one field.
        std::vector<uint8_t> bytes = original;
        // Writes the value big-endian, highest byte first: 2000 is 0x7D0 and becomes 00 00 07 D0.
        if (c.offset)
            for (int i = 0; i < 4; ++i)
                bytes[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (24 - 8 * i));
        MemoryInput file(bytes);
        void* demux = DemuxCreate(file.record(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
        ASSERT_NE(demux, nullptr);
        MP4_TRACK_PROTECTION protection = {};
        protection.cbSize = sizeof(protection);
        ASSERT_EQ(Mp4GetTrackProtection(demux, 1, &protection), 1);
        // The scheme and IV size must still be read when the IV boxes disagree; a mismatch is
        // reported, not treated as a failure to open.
        EXPECT_EQ(protection.dwScheme, FourCC("cenc"));
        EXPECT_EQ(protection.nDefaultIvSize, 8u);
        EXPECT_STREQ(protection.szInconsistency, c.reason);
        // The flag and the text must go together: consistent exactly when no reason is given.
        EXPECT_EQ(protection.bConsistent, c.reason[0] == '\0');
        DemuxDestroy(demux);
    }
}

}  // namespace
