// The five sample tables: time lookups and the packet rewrite, sizes, sync samples,
// the chunk cursor, chunk offsets, and counts that claim more than the box holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <vector>

#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/stz2.h"
#include "io/mm_buffer.h"
#include "support/table_boxes.h"

using namespace boxtest;

// ---- time-to-sample ----

TEST(Stts, LookupsAtRowBoundaries) {
    // The two rows describe samples 0 to 2 starting at 0, 10 and 20, and samples 3 and 4 starting
    // at 30 and 50, so the table ends at 70.
    BoxSTTS stts;
    // Starts away from 0 so that the later check can hold only if Feed wrote the offset.
    long long end = 1;
    ASSERT_EQ(Feed(stts, SttsBox({{3, 10}, {2, 20}}), nullptr, &end), 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stts.m_nFileMode, MP4_FILE_MODE_MP4);
    EXPECT_EQ(stts.GetTotalSamples(), 5);
    EXPECT_EQ(stts.m_llTotalDuration, 70u);

    // Samples 2 and 3 sit on either side of the row change. Indexes 5 and 9 lie past the last
    // sample: their time is the table's end, 70, and their duration is 0.
    struct {
        int index;
        long long pts;
        int duration;
    } samples[] = {{0, 0, 10}, {2, 20, 10}, {3, 30, 20}, {4, 50, 20}, {5, 70, 0}, {9, 70, 0}};
    for (auto& c : samples) {
        EXPECT_EQ(stts.GetPTS(c.index), c.pts) << c.index;
        EXPECT_EQ(stts.GetSampleDuration(c.index), c.duration) << c.index;
    }
    // Time 29 is the last tick of sample 2, and 30 is the first of sample 3. From the end on, the
    // answer is 5, the sample count, and not 4, the last sample's index.
    struct {
        long long time;
        int index;
    } times[] = {{0, 0}, {29, 2}, {30, 3}, {69, 4}, {70, 5}, {1000, 5}};
    for (auto& c : times) EXPECT_EQ(stts.GetSampleIndexBefore(c.time), c.index) << c.time;
}

// The rate is the timescale over the mean delta. 300 samples of 10 ticks give 600/10 exactly. An
// uneven total is scaled by 1,024 on both sides to keep a fraction: 600 * 1024 = 614400 over 3001
// * 1024 / 300, cut to 10243.
TEST(Stts, VideoFrameRate) {
    struct {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        int num, den;
    } cases[] = {
        {{{300, 10}}, 600, 10},
        {{{299, 10}, {1, 11}}, 614400, 10243},  // 3001 ticks: 3001 * 1024 / 300
        {{}, 0, 0},                             // no samples, no rate and no division
    };
    for (auto& c : cases) {
        TrackContext t("vide");
        // The timescale has to be in place before Feed, because the rate is worked out while the
        // box is read.
        t.track->m_nTimescale = 600;
        BoxSTTS stts;
        ASSERT_EQ(Feed(stts, SttsBox(c.rows), &t.ctx), 1);
        EXPECT_EQ(t.track->m_nRateNum, c.num);
        EXPECT_EQ(t.track->m_nRateDen, c.den);
        EXPECT_EQ(stts.SoundRowCount(), 0u);  // the sound rows are for sound only
    }
}

TEST(Stts, AppendTimeExtendsTheLastRow) {
    TrackContext t("soun");
    BoxSTTS stts;
    // No ReadData runs here to pass a context, so the track is set by hand. AppendTime keeps its
    // totals there: 4 samples and 3 * 10 + 20 = 50 ticks.
    stts.m_pTrack = t.track;
    for (int i = 0; i < 3; ++i) stts.AppendTime(10);
    EXPECT_EQ(stts.m_nEntryCount, 1u);
    // A delta unlike the last row's opens a new row, where the three equal ones before it shared a
    // single row.
    stts.AppendTime(20);
    EXPECT_EQ(stts.m_nEntryCount, 2u);
    EXPECT_EQ(stts.GetPTS(3), 30);
    EXPECT_EQ(stts.GetSampleDuration(3), 20);
    EXPECT_EQ(t.track->m_nSampleCount, 4);
    EXPECT_EQ(t.track->m_llDuration, 50);
    // Called once all appends are done, so the sound rows are {3, 10} and {1, 20}, the same as the
    // table's.
    stts.NoteSoundRows();
    ASSERT_EQ(stts.SoundRowCount(), 2u);
    unsigned int count = 0, delta = 0;
    stts.SoundRow(0, &count, &delta);
    EXPECT_EQ(count, 3u);
    stts.SoundRow(1, &count, &delta);
    EXPECT_EQ(delta, 20u);
}

TEST(Stts, AppendAfterReadFollowsTheRowsNotThePadding) {
    Bytes box;
    // The count says one row, {2, 10}, and the 4 zero bytes after it belong to no row. The
    // appended row must follow that row directly: sample 2 then starts at 2 * 10 = 20 and lasts
    // 30.
    box.FullBox("stts", 0, 0, [](Bytes& p) { p.U32(1).U32(2).U32(10).Zeros(4); });  // 4 stray bytes
    BoxSTTS stts;
    ASSERT_EQ(Feed(stts, box, nullptr), 1);
    stts.AppendTime(30);
    EXPECT_EQ(stts.m_nEntryCount, 2u);
    EXPECT_EQ(stts.GetPTS(2), 20);
    EXPECT_EQ(stts.GetSampleDuration(2), 30);
}

// With compression -1 in a QuickTime file, 6,400 one-tick samples at 64 per packet become 100
// packets of 64 ticks. Packet 5 starts at 5 * 64 = 320 and still covers time 330. With -2 the rows
// stay as stored. In both cases the track goes on counting 6,400 samples and 6,400 ticks.
TEST(Stts, QuickTimePacketRewrite) {
    for (int compression : {-1, -2}) {
        TrackContext t("soun", MP4_FILE_MODE_MOV);
        // The packet fields are read through the context's current track during Feed, so they must
        // be set before it.
        t.track->m_nSamplesPerPacket = 64;
        t.track->m_nCompressionID = compression;
        t.track->m_nChannels = 2;
        BoxSTTS stts;
        ASSERT_EQ(Feed(stts, SttsBox({{6400, 1}}), &t.ctx), 1);
        EXPECT_EQ(t.track->m_nSampleCount, 6400);
        EXPECT_EQ(t.track->m_llDuration, 6400);
        ASSERT_EQ(stts.SoundRowCount(), 1u);
        unsigned int count = 0, delta = 0;
        stts.SoundRow(0, &count, &delta);
        if (compression == -1) {
            EXPECT_EQ(stts.GetTotalSamples(), 100);
            EXPECT_EQ(stts.GetSampleDuration(7), 64);
            EXPECT_EQ(stts.GetPTS(5), 320);
            EXPECT_EQ(stts.GetSampleIndexBefore(330), 5);
            EXPECT_EQ(count, 100u);
            EXPECT_EQ(delta, 64u);
        } else {
            EXPECT_EQ(stts.GetTotalSamples(), 6400);
            EXPECT_EQ(stts.GetPTS(5), 5);
            EXPECT_EQ(count, 6400u);
        }
    }
}

TEST(Stts, ZeroChannelsAndZeroDeltasNeverDivide) {
    TrackContext t("soun", MP4_FILE_MODE_MOV);
    t.track->m_nSamplesPerPacket = 64;
    t.track->m_nCompressionID = -1;
    BoxSTTS packets;
    ASSERT_EQ(Feed(packets, SttsBox({{6400, 1}}), &t.ctx), 1);
    EXPECT_EQ(packets.GetTotalSamples(), 100);
    EXPECT_EQ(packets.m_llTotalDuration, 6400u);  // no channel count: left undivided

    // Samples 0 and 1 both last no time, so time 0 already belongs to sample 2, and time 15 to
    // sample 2 + 15 / 10 = 3. A negative time stops in the first row, whose delta of 0 must not be
    // used as a divisor.
    BoxSTTS zero;
    ASSERT_EQ(Feed(zero, SttsBox({{2, 0}, {3, 10}}), nullptr), 1);
    EXPECT_EQ(zero.GetSampleIndexBefore(-5), 0);  // before a row of delta 0
    EXPECT_EQ(zero.GetSampleIndexBefore(0), 2);
    EXPECT_EQ(zero.GetSampleIndexBefore(15), 3);
}

// The lookups as defined, scanning from the first row every time.
struct PlainTimeTable {
    // Each pair is {sample count, delta}, in table order.
    std::vector<std::pair<uint32_t, uint32_t>> rows;

    // An index on a row boundary is answered from the earlier row, which gives the same time: with
    // rows {3, 10} and {2, 20}, index 3 is 0 + 3 * 10 = 30. A negative index runs back from 0 by
    // the first row's delta, and one past the end gets the total duration.
    long long Pts(int index) const {
        long long first = 0, acc = 0;
        for (auto& r : rows) {
            if (first + r.first >= index) return acc + (index - first) * static_cast<long long>(r.second);
            acc += static_cast<long long>(r.first) * r.second;
            first += r.first;
        }
        return acc;
    }
    // Takes the first row that ends after `time`. Rows that take no time, by a count or a delta of
    // 0, are passed over unless `time` is negative; the check for a delta of 0 guards the division
    // in that case. A time at or past the end returns the number of samples.
    int IndexBefore(long long time) const {
        long long idx = 0, acc = 0;
        for (auto& r : rows) {
            long long end = acc + static_cast<long long>(r.first) * r.second;
            if (end > time)
                return static_cast<int>(r.second == 0 ? idx : idx + (time - acc) / static_cast<long long>(r.second));
            idx += r.first;
            acc = end;
        }
        return static_cast<int>(idx);
    }
    // Takes the first row whose last sample is at or after `index`. With rows {3, 10} and {2, 20},
    // index 3 fails 3 - 1 >= 3 and passes 5 - 1 >= 3, so the answer is 20. Negative indexes get
    // the first row that qualifies, and an index past the end gets 0.
    int Duration(int index) const {
        long long cum = 0;
        for (auto& r : rows) {
            cum += r.first;
            if (cum - 1 >= index) return static_cast<int>(r.second);
        }
        return 0;
    }
};

TEST(Stts, CursorAnswersAsThePlainScan) {
    // The fixed seed makes every run build the same table and the same queries, so a failure can
    // be repeated.
    std::mt19937 random(7);
    PlainTimeTable plain;
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    long long samples = 0, duration = 0, latest = 0;
    for (int row = 0; row < 800; ++row) {
        uint32_t count = static_cast<uint32_t>(random() % 4);  // many rows of count 0
        uint32_t delta = static_cast<uint32_t>(random() % 5);  // and of delta 0
        plain.rows.push_back({count, delta});
        stored.push_back({count, delta});
        samples += count;
        duration += static_cast<long long>(count) * delta;
        latest = std::max(latest, duration);
    }
    BoxSTTS stts;
    ASSERT_EQ(Feed(stts, SttsBox(stored), nullptr), 1);

    // In order, asking all three per step as the walk does, then in random order.
    for (int i = -3; i <= samples + 3; ++i) {
        ASSERT_EQ(stts.GetSampleDuration(i), plain.Duration(i)) << i;
        ASSERT_EQ(stts.GetPTS(i), plain.Pts(i)) << i;
    }
    for (long long time = -5; time <= latest + 5; ++time)
        ASSERT_EQ(stts.GetSampleIndexBefore(time), plain.IndexBefore(time)) << time;
    for (int n = 0; n < 3000; ++n) {
        // The draws run from 5 below zero to 4 past the end, for samples and times alike. They
        // jump both ways, so an answer must not depend on the lookup before it.
        int i = static_cast<int>(random() % (samples + 10)) - 5;
        long long time = static_cast<long long>(random() % (latest + 10)) - 5;
        ASSERT_EQ(stts.GetPTS(i), plain.Pts(i)) << i;
        ASSERT_EQ(stts.GetSampleDuration(i), plain.Duration(i)) << i;
        ASSERT_EQ(stts.GetSampleIndexBefore(time), plain.IndexBefore(time)) << time;
    }
}

// Appending extends the last row in place: lookups made before must not leave a stale
// row behind for the lookups after.
TEST(Stts, LookupsBetweenAppendsAnswerAsThePlainScan) {
    std::mt19937 random(11);
    PlainTimeTable plain;
    BoxSTTS stts;
    ASSERT_EQ(Feed(stts, SttsBox({{2, 5}}), nullptr), 1);
    plain.rows.push_back({2, 5});
    int samples = 2;
    for (int n = 0; n < 400; ++n) {
        // A delta of 7 comes up about one time in three. Both kinds of append are thus mixed:
        // those that grow the last row and those that start another.
        uint32_t delta = random() % 3 == 0 ? 7 : 5;  // mostly repeats: the last row grows
        stts.AppendTime(delta);
        // Mirrors what AppendTime has to do: a repeated delta adds to the last row's count, and a
        // different one adds a row of one sample.
        if (plain.rows.back().second == delta) {
            ++plain.rows.back().first;
        } else {
            plain.rows.push_back({1, delta});
        }
        ++samples;
        // The last two samples, the index just past them and one further: the places where an
        // append changes the answers.
        for (int i : {samples - 2, samples - 1, samples, samples + 1}) {
            ASSERT_EQ(stts.GetSampleDuration(i), plain.Duration(i)) << n << " " << i;
            ASSERT_EQ(stts.GetPTS(i), plain.Pts(i)) << n << " " << i;
        }
        // The index just past the last sample gives the total duration. The times below fall
        // before, in and after the newest sample: with a delta of 5, end - 6 is in the sample
        // before it, and with 7 in the newest itself.
        long long end = plain.Pts(samples);
        for (long long time : {end - 6, end - 1, end, end + 3})
            ASSERT_EQ(stts.GetSampleIndexBefore(time), plain.IndexBefore(time)) << n << " " << time;
    }
}

// ---- sample sizes ----

TEST(Stsz, ListedSizesGiveMaximumAndBitRate) {
    TrackContext t("vide");
    // Timescale and duration go in before the sizes are read, since the bit rate needs them: 600
    // bytes * 8 over 2000 / 1000 seconds is 2400.
    t.track->m_nTimescale = 1000;
    t.track->m_llDuration = 2000;
    BoxSTSZ stsz;
    long long end = 1;
    ASSERT_EQ(Feed(stsz, StszBox(0, 3, {100, 300, 200}), &t.ctx, &end), 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stsz.GetSampleSize(1), 300);
    EXPECT_EQ(stsz.GetSampleSize(3), 0);  // past the list
    EXPECT_EQ(stsz.GetSampleSize(-1), 0);
    EXPECT_EQ(stsz.GetSizeSum(0, 3), 600u);
    // A range that reaches past the list adds up only what is there: 300 + 200.
    EXPECT_EQ(stsz.GetSizeSum(1, 10), 500u);
    EXPECT_EQ(t.track->m_nMaxSampleSize, 300);
    EXPECT_EQ(t.track->m_nBitRate, 2400);
}

TEST(Stsz, SoundSizesFromTheDescription) {
    struct Case {
        const char* codec;
        MP4_FILE_MODE mode;
        int bits, channels, compression, perPacket, bytesPerFrame;
        int constSize, count;
    } cases[] = {
        {"twos", MP4_FILE_MODE_MP4, 16, 2, 0, 0, 0, 4, 44100},   {"samr", MP4_FILE_MODE_MP4, 16, 1, 0, 0, 0, 1, 44100},
        {"ima4", MP4_FILE_MODE_MOV, 0, 1, -1, 64, 34, 34, 689},   // 44100 / 64 packets
        {"ima4", MP4_FILE_MODE_MOV, 0, 1, -1, 0, 34, 1, 44100},   // no samples per packet: no rewrite
        {"ima4", MP4_FILE_MODE_MOV, 4, 1, -2, 64, 34, 1, 44100},  // 4 bits: frame size 0 is not taken
    };
    // Every case reads the same box, a constant size of 1 for 44,100 samples, so any other result
    // comes from the track's fields. For twos it is 16 bits * 2 channels / 8 = 4 bytes. In the
    // first ima4 case it is packets of 34 bytes, 44100 / 64 = 689 of them.
    for (auto& c : cases) {
        TrackContext t("soun", c.mode);
        t.track->m_dwCodec = FourCCBytes(c.codec[0], c.codec[1], c.codec[2], c.codec[3]);
        t.track->m_nBitsPerSample = c.bits;
        t.track->m_nChannels = c.channels;
        t.track->m_nCompressionID = c.compression;
        t.track->m_nSamplesPerPacket = c.perPacket;
        t.track->m_nBytesPerFrame = c.bytesPerFrame;
        t.track->m_nTimescale = 44100;
        t.track->m_llDuration = 44100;
        BoxSTSZ stsz;
        ASSERT_EQ(Feed(stsz, StszBox(1, 44100), &t.ctx), 1);
        EXPECT_EQ(stsz.GetSampleSize(5), c.constSize) << c.codec;
        EXPECT_EQ(t.track->m_nConstSampleSize, c.constSize) << c.codec;
        EXPECT_EQ(t.track->m_nConstSampleCount, c.count) << c.codec;
        // 4 bytes * 44,100 samples a second * 8 bits.
        if (c.bits == 16 && c.channels == 2) {
            EXPECT_EQ(t.track->m_nBitRate, 1411200);
        }
    }
}

TEST(Stsz, AppendSizeTurnsConstantIntoList) {
    TrackContext t("soun");
    // The size box sits in a whole sample table because Sound() is asked of the table, not of the
    // box.
    BoxSTBL tables;
    tables.m_pSTSZ = std::make_unique<BoxSTSZ>();
    BoxSTSZ& stsz = *tables.m_pSTSZ;
    stsz.m_pTrack = t.track;
    stsz.AppendSize(500);
    stsz.AppendSize(500);
    EXPECT_EQ(t.track->m_nConstSampleCount, 2);
    EXPECT_EQ(t.track->m_nConstSampleSize, 500);
    // Equal sizes are held as one size and a count. The first different one forces a list, so the
    // two earlier samples are written out as 500 each, and the track's constant fields go back to
    // 0.
    stsz.AppendSize(700);
    EXPECT_EQ(stsz.GetSampleSize(0), 500);
    EXPECT_EQ(stsz.GetSampleSize(1), 500);
    EXPECT_EQ(stsz.GetSampleSize(2), 700);
    EXPECT_EQ(stsz.GetSampleCount(), 3u);
    EXPECT_EQ(t.track->m_nMaxSampleSize, 700);
    EXPECT_EQ(t.track->m_nConstSampleCount, 0);
    EXPECT_EQ(t.track->m_nConstSampleSize, 0);
    // The sound path reads the list as it now stands.
    const SoundIndex& sound = tables.Sound();
    ASSERT_EQ(sound.SizedCount(), 3u);
    EXPECT_EQ(sound.SizeOf(1), 500u);
    EXPECT_EQ(sound.SizeOf(2), 700u);
}

TEST(Stsz, ZeroSizedFirstSampleStartsAList) {
    BoxSTSZ stsz;
    // In this box a constant size of 0 means that the sizes are listed, so a first sample of 0
    // bytes cannot be kept as a constant and has to start a list.
    stsz.AppendSize(0);
    stsz.AppendSize(40);
    EXPECT_EQ(stsz.GetSampleCount(), 2u);
    EXPECT_EQ(stsz.GetSampleSize(0), 0);
    EXPECT_EQ(stsz.GetSampleSize(1), 40);
}

TEST(Stsz, HugeConstantCountIsNeverListed) {
    BoxSTSZ stsz;
    ASSERT_EQ(Feed(stsz, StszBox(100, 0xFFFFFFF0u), nullptr), 1);
    // The table stays in its constant form: the count grows by one, while the constant remains 100
    // for every sample, the appended one included.
    stsz.AppendSize(200);  // would need billions of copies
    EXPECT_EQ(stsz.m_nConstSize, 100u);
    EXPECT_EQ(stsz.GetSampleCount(), 0xFFFFFFF1u);
    // The product, 214,748,364,700, needs more than 32 bits; the suffix keeps the expected value
    // in 64.
    EXPECT_EQ(stsz.GetSizeSum(0, 0x7FFFFFFF), 0x7FFFFFFFull * 100);
}

TEST(Stz2, CompactSizesOfEveryWidthReadAsAList) {
    struct Case {
        uint8_t bits;
        // The entry bytes as stored, written out by hand so that the order of the nibbles is
        // tested against plain bytes. With 4-bit sizes, 0x3F holds 3 and then 15; an odd count
        // leaves the low nibble of the last byte unused.
        std::vector<uint8_t> packed;
        std::vector<int> sizes;
    };
    const std::vector<Case> cases = {
        {4, {0x3F, 0x10, 0x70}, {3, 15, 1, 0, 7}},  // five entries, high nibble first
        {8, {200, 7, 255}, {200, 7, 255}},
        {16, {0x12, 0x34, 0x00, 0x09}, {0x1234, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bits));
        Bytes b;
        b.FullBox("stz2", 0, 0, [&](Bytes& p) {
            p.U8(0).U8(0).U8(0).U8(c.bits).U32(static_cast<uint32_t>(c.sizes.size()));
            for (uint8_t byte : c.packed) p.U8(byte);
        });
        TrackContext t("soun");
        t.track->m_nTimescale = 1000;
        t.track->m_llDuration = 1000;
        BoxSTBL tables;
        // The compact box takes the slot of the plain one, so the code after this reads either
        // through the same BoxSTSZ interface.
        tables.m_pSTSZ = std::make_unique<BoxSTZ2>();
        BoxSTSZ& stz2 = *tables.m_pSTSZ;
        long long end = 1;
        ASSERT_EQ(Feed(stz2, b, &t.ctx, &end), 1);
        EXPECT_EQ(end, 0);
        ASSERT_EQ(stz2.GetSampleCount(), c.sizes.size());
        std::vector<int> sizes;
        std::vector<int> copied;
        for (unsigned int i = 0; i < stz2.GetSampleCount(); ++i)
            sizes.push_back(stz2.GetSampleSize(static_cast<int>(i)));
        const SoundIndex& sound = tables.Sound();
        for (size_t i = 0; i < sound.SizedCount(); ++i) copied.push_back(static_cast<int>(sound.SizeOf(i)));
        EXPECT_EQ(sizes, c.sizes);
        EXPECT_EQ(copied, c.sizes);  // as the sound path reads them
        EXPECT_EQ(t.track->m_nMaxSampleSize, *std::max_element(c.sizes.begin(), c.sizes.end()));
    }
}

TEST(Stz2, CountIsBoundedByTheBoxAndWidthsMustBeReal) {
    // A count of billions in a box with three 8-bit entries, and a width of 12 bits.
    for (uint8_t bits : {uint8_t{8}, uint8_t{12}}) {
        SCOPED_TRACE(static_cast<int>(bits));
        Bytes b;
        b.FullBox("stz2", 0, 0, [&](Bytes& p) { p.U8(0).U8(0).U8(0).U8(bits).U32(0xFFFFFFFF).U8(5).U8(6).U8(7); });
        BoxSTZ2 stz2;
        long long end = 1;
        ASSERT_EQ(Feed(stz2, b, nullptr, &end), 1);
        EXPECT_EQ(end, 0);
        // At 8 bits, the three bytes present make three entries whatever the count claims. A width
        // of 12 is none of the widths the box allows, so nothing is listed, yet the read succeeds
        // and ends at the payload's end.
        EXPECT_EQ(stz2.GetSampleCount(), bits == 8 ? 3u : 0u);
        stz2.AppendSize(9);  // fragments extend it like any size list
        EXPECT_EQ(stz2.GetSampleSize(static_cast<int>(stz2.GetSampleCount()) - 1), 9);
    }
}

// ---- sync samples ----

TEST(Stss, KeyFrameAtOrBefore) {
    // The box numbers samples from 1, while GetSampleIndexBeforeThis takes and returns indexes
    // from 0: 1, 5 and 9 stand for indexes 0, 4 and 8. GetSampleIndex hands back the stored number
    // itself, or -1 outside the table.
    BoxSTSS stss;
    ASSERT_EQ(Feed(stss, StssBox({1, 5, 9}), nullptr), 1);
    struct {
        int index, key;
    } cases[] = {{0, 0}, {3, 0}, {4, 4}, {7, 4}, {8, 8}, {100, 8}, {-1, 0}};
    for (auto& c : cases) EXPECT_EQ(stss.GetSampleIndexBeforeThis(c.index), c.key) << c.index;
    EXPECT_EQ(stss.GetSampleIndex(2), 9);
    EXPECT_EQ(stss.GetSampleIndex(3), -1);
    EXPECT_EQ(stss.GetSampleIndex(-1), -1);

    // The first key frame, index 4, comes after the sample asked for. The answer is then 0, the
    // start of the track, and not -1.
    BoxSTSS late;
    ASSERT_EQ(Feed(late, StssBox({5, 9}), nullptr), 1);
    EXPECT_EQ(late.GetSampleIndexBeforeThis(2), 0);

    // Without any entries there is no key frame to land on, which is told apart by -1.
    BoxSTSS none;
    EXPECT_EQ(none.GetSampleIndexBeforeThis(2), -1);
    EXPECT_EQ(none.GetSampleIndex(0), -1);
    ASSERT_EQ(Feed(none, StssBox({}), nullptr), 1);
    EXPECT_EQ(none.GetEntryCount(), 0);
}

TEST(Stss, SearchAnswersAsTheScan) {
    std::mt19937 random(3);
    for (bool ascending : {true, false}) {
        std::vector<uint32_t> numbers;
        uint32_t n = 0;
        for (int i = 0; i < 500; ++i) {
            n += static_cast<uint32_t>(random() % 4);  // repeats allowed
            numbers.push_back(ascending ? n : static_cast<uint32_t>(random() % 300));
        }
        BoxSTSS stss;
        ASSERT_EQ(Feed(stss, StssBox(numbers), nullptr), 1);
        // The appended number counts from 1 like the stored ones. It must be found by the search
        // just as if it had been read with the box.
        stss.AppendRAP(n + 1);
        numbers.push_back(n + 1);
        for (int index = -2; index < static_cast<int>(n) + 5; ++index) {
            int expected = 0;
            for (uint32_t number : numbers) {
                int v = static_cast<int>(number) - 1;
                // Stops at the first number past `index`, even if smaller ones follow. With 5, 9,
                // 3 and index 5, index 4 is taken, 8 ends the scan, and 2 is never reached. The
                // search must give the same answer on unsorted tables.
                if (v > index) break;
                expected = v;
            }
            ASSERT_EQ(stss.GetSampleIndexBeforeThis(index), expected) << index;
        }
    }
}

// ---- sample-to-chunk rows as the walk steps through them ----

struct CursorPosition {
    // Sample and chunk count from 0; `first` is the sample that the current chunk starts with.
    int sample, chunk, first;
    bool operator==(const CursorPosition& o) const {
        return sample == o.sample && chunk == o.chunk && first == o.first;
    }
};

// A sample table of only these chunk rows: the walk's chunk count goes on whatever
// the other tables say.
struct ChunkRows {
    explicit ChunkRows(const std::vector<StscRow>& rows, Mp4Context* ctx = nullptr) {
        // The boxes must be in the table before WalkTables is made from it and the cursor started.
        // INT_MAX as the sample count keeps the walk from ending at a count these tests have no
        // use for.
        tables.m_pSTSC = std::make_unique<BoxSTSC>();
        read = Feed(*tables.m_pSTSC, StscBox(rows), ctx);
        tables.m_pSTTS = std::make_unique<BoxSTTS>();
        tables.m_pSTSZ = std::make_unique<BoxSTSZ>();
        tables.m_pSTCO = std::make_unique<BoxSTCO>(FourCC("stco"));
        walk = WalkTables(&tables);
        walk.Start(cursor, INT_MAX);
    }
    CursorPosition At() const {
        // llChunkLeft counts the samples left in the chunk with the current one included. In a
        // chunk of 3 that starts at sample 3, sample 4 leaves 2, so the start is 4 + 2 - 3 = 3. A
        // row of 0 samples per chunk, or no row, has no such count, so the row's first sample
        // stands in.
        const long long first = cursor.nSamplesPerChunk > 0
                                    ? cursor.llStepSample + cursor.llChunkLeft - cursor.nSamplesPerChunk
                                    : cursor.llRowFirstSample;
        return {static_cast<int>(cursor.llStepSample), static_cast<int>(cursor.llChunk), static_cast<int>(first)};
    }
    // Starts again from sample 0 and notes the position before each step, so entry i of the result
    // is the position at sample i.
    std::vector<CursorPosition> Step(int samples) {
        std::vector<CursorPosition> visited;
        walk.Start(cursor, INT_MAX);
        for (int i = 0; i < samples; ++i) {
            visited.push_back(At());
            walk.Step(cursor);
        }
        return visited;
    }
    void Seek(int sample) { walk.Land(cursor, sample); }

    BoxSTBL tables;
    WalkTables walk;
    SampleCursor cursor;
    int read = 0;
};

TEST(Stsc, WalkStepsThroughChunksAndSeeks) {
    // Chunks 0 and 1 hold 3 samples each, and every chunk from index 2 on holds 2. The last row
    // has no end of its own.
    ChunkRows stsc({{1, 3, 1}, {3, 2, 1}});
    ASSERT_EQ(stsc.read, 1);
    std::vector<CursorPosition> expected = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 3}, {4, 1, 3},
                                            {5, 1, 3}, {6, 2, 6}, {7, 2, 6}, {8, 3, 8}, {9, 3, 8}};
    EXPECT_EQ(stsc.Step(10), expected);

    // Goes forward, back and forward again on one cursor, so landing must also work from a
    // position past the target.
    for (int target : {7, 2, 5}) stsc.Seek(target);
    EXPECT_EQ(stsc.At(), (CursorPosition{5, 1, 3}));

    ChunkRows single({{1, 10, 1}});
    // The only row repeats without end: 25 / 10 is chunk 2, which starts at sample 20.
    single.Seek(25);
    EXPECT_EQ(single.At(), (CursorPosition{25, 2, 20}));
}

TEST(Stsc, OddRowsNeverHangTheWalk) {
    struct {
        std::vector<StscRow> rows;
        int sample, chunk, first;
    } cases[] = {
        {{{1, 2, 1}, {2, 0, 1}, {5, 3, 1}}, 50, 1, 2},    // 0 samples per chunk: stays in chunk 1
        {{{0, 2, 1}}, 5, 1, 4},                           // first chunk 0 starts at chunk -1
        {{{1, 2, 1}, {5, 3, 1}, {2, 4, 1}}, 40, 14, 38},  // decreasing first chunks: row 1 runs on
        {{}, 9, 0, 0},                                    // no rows: one endless chunk
    };
    // Landing and stepping must agree on each odd table. In the third, four chunks of 2 take
    // samples 0 to 7, and then chunks of 3 run on: (40 - 8) / 3 = 10 chunks further is chunk 14,
    // starting at 8 + 30 = 38.
    for (auto& c : cases) {
        ChunkRows stsc(c.rows);
        ASSERT_EQ(stsc.read, 1);
        stsc.Seek(c.sample);
        EXPECT_EQ(stsc.At(), (CursorPosition{c.sample, c.chunk, c.first})) << c.sample;
        std::vector<CursorPosition> stepped = stsc.Step(c.sample + 1);
        EXPECT_EQ(stepped.back(), (CursorPosition{c.sample, c.chunk, c.first}));
    }
}

TEST(Stsc, SeekLandsWhereSteppingDoes) {
    std::mt19937 random(11);
    for (int table = 0; table < 40; ++table) {
        std::vector<StscRow> rows;
        uint32_t first = static_cast<uint32_t>(random() % 3);  // 0 now and then
        for (int row = 0; row < 30; ++row) {
            rows.push_back({first, static_cast<uint32_t>(random() % 5), 1});
            // About one row in eight repeats the first chunk or steps back by up to 2. The min
            // keeps the unsigned value from wrapping below 0.
            first = random() % 8 == 0 ? first - std::min(first, static_cast<uint32_t>(random() % 3))
                                      : first + 1 + static_cast<uint32_t>(random() % 4);
        }
        // Two walks over equal rows: `stepper` supplies the reference positions, and `seeker`
        // keeps its cursor from one target to the next, so each landing starts from wherever the
        // last one ended.
        ChunkRows stepper(rows), seeker(rows);
        std::vector<CursorPosition> stepped = stepper.Step(400);
        for (int n = 0; n < 200; ++n) {
            int target = static_cast<int>(random() % 400);
            seeker.Seek(target);
            ASSERT_EQ(seeker.At(), stepped[target]) << "table " << table << " sample " << target;
        }
    }
}

TEST(Stsc, QuickTimePacketsPerChunk) {
    for (int compression : {-1, -2}) {
        TrackContext t("soun", MP4_FILE_MODE_MOV);
        t.track->m_nSamplesPerPacket = 64;
        t.track->m_nCompressionID = compression;
        ChunkRows rows({{1, 6400, 1}}, &t.ctx);
        BoxSTSC& stsc = *rows.tables.m_pSTSC;
        ASSERT_EQ(rows.read, 1);
        // With compression -1, a chunk of 6,400 samples at 64 per packet holds 100 packets; with
        // -2 the count stays.
        int perChunk = compression == -1 ? 100 : 6400;
        ASSERT_EQ(stsc.GetEntryCount(), 1);
        EXPECT_EQ(stsc.SoundSamplesPerChunk(0, 6400), static_cast<unsigned>(perChunk));
        // One whole chunk's worth of samples leads to the first sample of the next chunk.
        rows.Seek(perChunk);
        EXPECT_EQ(rows.At().chunk, 1);
        // An appended row is converted in the same way as one read from the box.
        stsc.AppendSampleToChunk(1, 6400);
        EXPECT_EQ(stsc.SoundSamplesPerChunk(1, 6400), static_cast<unsigned>(perChunk));
    }
}

TEST(Stsc, AppendDescribesOneMoreChunk) {
    BoxSTSC stsc;
    // Both calls pass the same values, yet the rows come out with first chunks 1 and 2: the table
    // numbers the new chunk itself and does not merge equal rows.
    stsc.AppendSampleToChunk(1, 20);
    stsc.AppendSampleToChunk(1, 20);
    tagSTSC row;
    ASSERT_TRUE(stsc.GetRow(0, &row));
    EXPECT_EQ(row.m_nFirstChunk, 1u);
    EXPECT_EQ(row.m_nSamplesPerChunk, 20u);
    EXPECT_EQ(row.m_nDescIndex, 1u);
    ASSERT_TRUE(stsc.GetRow(1, &row));
    EXPECT_EQ(row.m_nFirstChunk, 2u);
    EXPECT_FALSE(stsc.GetRow(2, &row));
}

// ---- chunk offsets ----

TEST(Stco, OffsetsOfBothWidths) {
    TrackContext t("soun");
    BoxSTBL tables;
    tables.m_pSTCO = std::make_unique<BoxSTCO>(FourCC("stco"));
    BoxSTCO& stco = *tables.m_pSTCO;
    ASSERT_EQ(Feed(stco, StcoBox({1000, 5000}), &t.ctx), 1);
    EXPECT_EQ(stco.GetChunkOffset(1), 5000u);
    // An index outside the table gives the largest 64-bit value, since 0 could be a real offset.
    EXPECT_EQ(stco.GetChunkOffset(2), ~0ULL);
    EXPECT_EQ(stco.GetChunkOffset(-1), ~0ULL);
    stco.AppendChunk(0xFFFFFFFFULL);  // still fits 32 bits
    EXPECT_EQ(stco.m_dwType, FourCC("stco"));
    // An offset past 4 GiB turns the table into a 64-bit one, earlier offsets kept.
    stco.AppendChunk(1ULL << 32);
    EXPECT_EQ(stco.m_dwType, FourCC("co64"));
    EXPECT_EQ(stco.GetEntryCount(), 4);
    EXPECT_EQ(stco.GetChunkOffset(0), 1000u);
    EXPECT_EQ(stco.GetChunkOffset(2), 0xFFFFFFFFULL);
    EXPECT_EQ(stco.GetChunkOffset(3), 1ULL << 32);
    // The sound path must see the offsets after the change of width, the early 32-bit ones
    // included.
    const SoundIndex& sound = tables.Sound();
    ASSERT_EQ(sound.OffsetCount(), 4u);
    EXPECT_EQ(sound.OffsetOf(1), 5000u);
    EXPECT_EQ(sound.OffsetOf(3), 1ULL << 32);

    BoxSTCO co64(FourCC("co64"));
    ASSERT_EQ(Feed(co64, Co64Box({1ULL << 32}), nullptr), 1);
    co64.AppendChunk(0x123456789ULL);
    EXPECT_EQ(co64.GetChunkOffset(0), 1ULL << 32);
    EXPECT_EQ(co64.GetChunkOffset(1), 0x123456789ULL);
}

// ---- counts beyond the box ----

TEST(Tables, HugeCountsHoldOnlyTheRowsPresent) {
    // A box with any claimed count, followed by just `extraWords` 32-bit words of 7. The rows
    // expected below follow from the words present, not from the count.
    auto withCount = [](const char* type, uint32_t count, int extraWords) {
        Bytes b;
        b.FullBox(type, 0, 0, [&](Bytes& p) {
            p.U32(count);
            for (int i = 0; i < extraWords; ++i) p.U32(7);
        });
        return b;
    };
    long long end = 1;
    BoxSTTS stts;
    ASSERT_EQ(Feed(stts, withCount("stts", 0xFFFFFFFF, 3), nullptr, &end), 1);  // one row and a half
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stts.m_nEntryCount, 1u);
    EXPECT_EQ(stts.GetTotalSamples(), 7);
    // The single row is 7 samples of 7 ticks, so any index past it gets 49.
    EXPECT_EQ(stts.GetPTS(100), 49);

    BoxSTSC stsc;
    // A row takes three words, so the fourth is left over, and the reader must still end at the
    // payload's end.
    ASSERT_EQ(Feed(stsc, withCount("stsc", 0x7FFFFFFF, 4), nullptr, &end), 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stsc.GetEntryCount(), 1);

    BoxSTCO stco(FourCC("co64"));
    // The claimed count times 8 bytes is 2^33, which would come out as 0 in 32-bit arithmetic. The
    // three words present hold one whole offset.
    ASSERT_EQ(Feed(stco, withCount("co64", 0x40000000, 3), nullptr, &end), 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stco.GetEntryCount(), 1);
    EXPECT_EQ(stco.GetChunkOffset(1), ~0ULL);

    BoxSTSS stss;
    ASSERT_EQ(Feed(stss, withCount("stss", 0x7FFFFFFF, 2), nullptr, &end), 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stss.GetEntryCount(), 2);

    // Built separately because this box has the constant size ahead of the count.
    Bytes sizes;
    sizes.FullBox("stsz", 0, 0, [](Bytes& p) { p.U32(0).U32(0xFFFFFFFF).U32(9); });
    BoxSTSZ stsz;
    ASSERT_EQ(Feed(stsz, sizes, nullptr, &end), 1);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(stsz.GetSampleCount(), 1u);
    EXPECT_EQ(stsz.GetSampleSize(1), 0);
}

TEST(Tables, BoxLongerThanTheStreamReadsWhatIsThere) {
    // A payload that claims 1 GiB: nothing larger than the stream is allocated.
    Bytes box = SttsBox({{4, 10}});
    MemoryInput in(box.Payload());
    BoxSTTS stts;
    // Calls ReadData directly, since Feed would pass the stream's real size instead of the claimed
    // one.
    ASSERT_EQ(stts.ReadData(in.reader(), 1LL << 30, nullptr), 1);
    EXPECT_EQ(stts.m_nEntryCount, 1u);
    // The bound is far below what 1 GiB of rows would take, so it fails if the allocation follows
    // the claimed size.
    EXPECT_LE(stts.m_pTable->m_nCapacity, 32);
    EXPECT_EQ(stts.GetTotalSamples(), 4);
}

TEST(Tables, RefusedPayloads) {
    // There are bytes to read, so the refusals below come from the null reader or from a size of 0
    // or less, not from an empty stream.
    MemoryInput in({0, 0, 0, 0});
    EXPECT_EQ(BoxSTTS().ReadData(nullptr, 8, nullptr), 0);
    EXPECT_EQ(BoxSTTS().ReadData(in.reader(), 0, nullptr), 0);
    EXPECT_EQ(BoxSTSZ().ReadData(in.reader(), 0, nullptr), 0);
    EXPECT_EQ(BoxSTSC().ReadData(in.reader(), 0, nullptr), 0);
    EXPECT_EQ(BoxSTSS().ReadData(in.reader(), -1, nullptr), 0);
    EXPECT_EQ(BoxSTCO(FourCC("stco")).ReadData(in.reader(), -1, nullptr), 0);
}
