// Codec tag tables: row counts and terminators, the first-match rule, the letter-case
// pass and the PCM sample widths.
#include <gtest/gtest.h>

#include "codecs/codec_tags.h"
#include "io/fourcc.h"

namespace {

int Rows(const AVCodecTag* table) {
    int rows = 0;
    while (table[rows].id != 0) ++rows;
    return rows;
}

}  // namespace

TEST(CodecTags, TablesHaveTheirRowsAndAnAllZeroTerminator) {
    struct Case {
        const AVCodecTag* table;
        int rows;
    } cases[] = {{codec_movvideo_tags, 54}, {codec_movaudio_tags, 36}, {codec_wav_tags, 34}, {ff_mp4_obj_type, 28}};
    for (const Case& c : cases) {
        EXPECT_EQ(Rows(c.table), c.rows);
        EXPECT_EQ(c.table[c.rows].tag, 0u);
    }
}

TEST(CodecTags, FirstMatchingRowWins) {
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCC("in32")), 50004);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCC("in24")), 50005);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCC("sowt")), 10000);  // not 31
    EXPECT_EQ(codec_get_id(codec_wav_tags, 0x0001), 10000);
    // Rows hidden from a lookup by tag are still found by identifier.
    EXPECT_EQ(codec_get_tag(codec_movaudio_tags, 10002), FourCC("in32"));
    EXPECT_EQ(codec_get_tag(codec_movaudio_tags, 31), FourCC("sowt"));
    EXPECT_EQ(codec_get_tag(codec_movvideo_tags, 38), FourCC("avc1"));
    EXPECT_EQ(codec_get_tag(codec_movvideo_tags, 0), 0u);
    EXPECT_EQ(codec_get_tag(codec_movvideo_tags, 12345), 0u);
}

TEST(CodecTags, LookupsFromEachTable) {
    EXPECT_EQ(codec_get_id(codec_movvideo_tags, FourCC("raw ")), 2000);
    EXPECT_EQ(codec_get_id(codec_movvideo_tags, FourCC("sgi ")), 50044);  // last row
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCC("raw ")), 32);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCC("dvca")), 50045);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCCBytes('m', 's', 0x00, 0x02)), 37);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCCBytes('m', 's', 0x20, 0x00)), 7);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCCBytes('m', 's', 0x00, 'U')), 5);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCCBytes('U', 0x00, 's', 'm')), 5);
    EXPECT_EQ(codec_get_id(codec_wav_tags, FourCC("MP3 ")), 5);
    EXPECT_EQ(codec_get_id(codec_wav_tags, 0xF1AC), 76);
    EXPECT_EQ(codec_get_id(ff_mp4_obj_type, 0x40), 91);
    EXPECT_EQ(codec_get_id(ff_mp4_obj_type, 0xF3), 62);
}

TEST(CodecTags, LetterCasePassComparesAsciiLettersOnly) {
    EXPECT_EQ(codec_get_id(codec_movvideo_tags, FourCC("AVC1")), 38);
    EXPECT_EQ(codec_get_id(codec_movvideo_tags, FourCC("XviD")), 10);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCC("MS\0U")), 5);
    EXPECT_EQ(codec_get_id(ff_mp4_obj_type, 0x4A), 1);  // 'J' matches the row 'j' (0x6A)
    // Bytes outside a-z keep their value: 0xC0 is no upper-case form of 0xE0, and a
    // space is no case of the byte 0x00.
    EXPECT_EQ(codec_get_id(ff_mp4_obj_type, 0xC0), 0);
    EXPECT_EQ(codec_get_id(codec_movaudio_tags, FourCCBytes('m', 's', 0x20, 0x02)), 0);
    EXPECT_EQ(codec_get_id(codec_movvideo_tags, FourCC("zzzz")), 0);
    EXPECT_EQ(codec_get_id(codec_movvideo_tags, 0), 0);  // the terminator is no row
}

TEST(CodecTags, BitsPerSampleOfPcmIdentifiers) {
    struct Case {
        CodecID id;
        int bits;
    } cases[] = {{0, 0},      {91, 0},     {50045, 0},  {50049, 32}, {29, 16},    {31, 8},     {34, 8},
                 {21, 4},     {53, 2},     {56, 3},     {10000, 16}, {10001, 24}, {10002, 32}, {50000, 16},
                 {50004, 32}, {50005, 24}, {50048, 24}, {50050, 32}, {50051, 0}};
    for (const Case& c : cases) EXPECT_EQ(av_get_bits_per_sample(c.id), c.bits) << c.id;
}
