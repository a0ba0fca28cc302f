// Sound delivery of a track record: the index built from the raw tables, runs of
// samples against the byte budget, time stamps through edit lists, and seeking.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "boxes/mp4_context.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/time_units.h"
#include "demux/sound_stream.h"
#include "host/demux_records.h"
#include "support/table_boxes.h"

namespace {

using namespace boxtest;

// A sound track with sample tables of its own, read by the tables' readers, and its
// per-stream sound path, made on its first use as the demux instance makes it (the
// track's edit list and tables are then final).
struct Track : Mp4Context::TRACK {
    // The base record reaches its sample tables through a pointer, so it is aimed at this object's
    // own member. A Track must therefore stay at the address where it was built.
    Track() {
        m_dwHandler = FourCC("soun");
        m_pSoundTables = &tables;
    }
    // The other methods all go through here, so the first call to any of them settles what the
    // stream is built from. Tables, timescales and edits have to be set before that call.
    SoundStream& Sound() {
        if (!stream) stream = std::make_unique<SoundStream>(*this);
        return *stream;
    }
    // Just forces the stream into being. A later call finds it already made and leaves it alone.
    void Init() { Sound(); }
    bool GetBlock(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
        return Sound().GetBlock(block, maxBytes, offset, size);
    }
    int GetBlock1(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
        return Sound().GetBlock1(block, maxBytes, offset, size);
    }
    long long Seek(long long time, int mode) { return Sound().Seek(time, mode); }
    long long Seek1(long long t, int mode) { return Sound().Seek1(t, mode); }
    SampleCursor& Cursor() { return Sound().m_Cursor; }

    // Declared ahead of the stream, so it is destroyed after it: the stream is built from this
    // record, which points at these tables.
    BoxSTBL tables;
    std::unique_ptr<SoundStream> stream;
};

// Packs the rows into an stts box and runs them through the real reader, so the tests see tables
// as a file would give them. A failing ASSERT in this helper returns from the helper alone; the
// calling test goes on with a half-made track.
void GiveTimes(Track& track, const std::vector<tagSTTS>& rows) {
    std::vector<std::pair<uint32_t, uint32_t>> stored;
    for (const tagSTTS& row : rows) stored.emplace_back(row.m_nCount, row.m_nDelta);
    track.tables.m_pSTTS = std::make_unique<BoxSTTS>();
    ASSERT_EQ(Feed(*track.tables.m_pSTTS, SttsBox(stored), nullptr), 1);
    track.tables.m_pSTTS->m_pTrack = &track;
    track.tables.m_pSTTS->NoteSoundRows();
}

// The leading 0 is the box's common sample size; 0 there says that a list with one size per sample
// follows.
void GiveSizes(Track& track, const std::vector<unsigned int>& sizes) {
    track.tables.m_pSTSZ = std::make_unique<BoxSTSZ>();
    ASSERT_EQ(Feed(*track.tables.m_pSTSZ, StszBox(0, static_cast<uint32_t>(sizes.size()), sizes), nullptr), 1);
    track.tables.m_pSTSZ->m_pTrack = &track;
    track.tables.m_pSTSZ->m_bSoundSizes = true;
}

// Sets the record's fields directly and makes no stsz box. A size other than 0 here is what the
// tests use to choose the path where all samples are equally large, which takes its times from the
// stts rows and not from per-sample entries.
void GiveCommonSize(Track& track, int size, int count) {
    track.m_nConstSampleSize = size;
    track.m_nConstSampleCount = count;
}

// Chunk rows plus one offset per chunk.
void GiveChunks(Track& track, const std::vector<tagSTSC>& rows, const std::vector<unsigned long long>& offsets) {
    std::vector<StscRow> stored;
    for (const tagSTSC& row : rows) stored.push_back({row.m_nFirstChunk, row.m_nSamplesPerChunk, row.m_nDescIndex});
    track.tables.m_pSTSC = std::make_unique<BoxSTSC>();
    ASSERT_EQ(Feed(*track.tables.m_pSTSC, StscBox(stored), nullptr), 1);
    track.tables.m_pSTSC->m_pTrack = &track;
    track.tables.m_pSTSC->m_bSoundRows = true;
    // The 64-bit form of the chunk offset box, so offsets given as unsigned long long reach the
    // reader without being cut to 32 bits.
    track.tables.m_pSTCO = std::make_unique<BoxSTCO>(FourCC("co64"));
    ASSERT_EQ(Feed(*track.tables.m_pSTCO, Co64Box(std::vector<uint64_t>(offsets.begin(), offsets.end())), nullptr), 1);
    track.tables.m_pSTCO->m_pTrack = &track;
    track.tables.m_pSTCO->m_bSoundOffsets = true;
}

// Builds the index on the first call, so a test must have given the track all its tables before
// asking for it.
const SoundIndex& Sound(Track& track) { return track.Sound().Index(); }

// Every sample its own chunk, laid out back to back from `base`.
void OneChunkPerSample(Track& track, unsigned long long base, unsigned int sampleSize, int count) {
    // With base 0, size 10 and three samples the offsets are 0, 10 and 20. The single chunk row
    // applies to all of them, and since a run stops at the end of its chunk, each block then
    // carries one sample whatever the budget.
    std::vector<unsigned long long> offsets;
    for (int i = 0; i < count; ++i) offsets.push_back(base + static_cast<unsigned long long>(i) * sampleSize);
    GiveChunks(track, {{1, 1, 1}}, offsets);
}

// The -1 defaults are values that no delivery in these tests produces, so a field the stream did
// not write can be told from a real 0.
struct Delivered {
    bool got = false;
    long long offset = -1;
    int size = -1;
    long long time = -1;
};

Delivered Next(Track& track, int budget) {
    MEDIA_BLOCK block{};
    // Both stamps start at -1, so a refused block shows them unchanged. They must stay equal
    // whether or not a block was delivered.
    block.llTimeStamp = block.llTimeStamp2 = -1;
    Delivered d;
    d.got = track.GetBlock(&block, budget, &d.offset, &d.size);
    EXPECT_EQ(block.llTimeStamp, block.llTimeStamp2);
    d.time = block.llTimeStamp;
    return d;
}

// Same, without the edit list and in media ticks.
Delivered NextRun(Track& track, int budget) {
    MEDIA_BLOCK block{};
    block.llTimeStamp = block.llTimeStamp2 = -1;
    Delivered d;
    d.got = track.GetBlock1(&block, budget, &d.offset, &d.size) != 0;
    EXPECT_EQ(block.llTimeStamp, block.llTimeStamp2);
    d.time = block.llTimeStamp;
    return d;
}

// ---- conversions ----

// The plain formula computed 128 bits wide, held at the 64-bit limits.
TEST(TimeUnits, ConvertsLikeTheWideProductWithoutOverflow) {
    struct Case {
        long long t;
        int from, to;
    };
    const Case cases[] = {
        {44100, 44100, 10000000},
        {1, 3, 10000000},
        {-1, 3, 10000000},
        {-44101, 44100, 10000000},
        {1LL << 50, 48000, 10000000},
        {-(1LL << 50), 600, 10000000},
        {1LL << 60, 48000, 10000000},
        {-(1LL << 60), 600, 10000000},
        {9223372036854775807LL, 10000000, 90000},
        {LLONG_MIN, 10000000, 44100},
        {123456789012345LL, 10000000, 2147483647},
    };
    for (const Case& c : cases) {
        // Multiplying before dividing keeps the fraction, and the division truncates towards zero:
        // -1 tick at rate 3 gives -3333333, not -3333334.
        __int128 wide = static_cast<__int128>(c.t) * c.to / c.from;
        // The product can pass 64 bits even after the division: 2^60 ticks at 48000 come to about
        // 2.4 * 10^20 units, while the limit is about 9.2 * 10^18.
        if (wide > LLONG_MAX) wide = LLONG_MAX;
        if (wide < LLONG_MIN) wide = LLONG_MIN;
        EXPECT_EQ(ConvertTicks(c.t, c.from, c.to), static_cast<long long>(wide)) << c.t << " " << c.from;
    }
}

// A rate of zero or below gives 0 instead of a division by zero or a flipped sign. A result too
// large for 64 bits stops at the limit on its own side, so a far future time cannot turn into a
// past one.
TEST(TimeUnits, UnusableRatesGiveZeroAndHugeResultsSaturate) {
    EXPECT_EQ(ToHostTime(1000, 0), 0);
    EXPECT_EQ(FromHostTime(1000, 0), 0);
    EXPECT_EQ(ConvertTicks(1000, -5, 10), 0);
    EXPECT_EQ(ToHostTime(LLONG_MAX / 2, 1), LLONG_MAX);
    EXPECT_EQ(ToHostTime(LLONG_MIN / 2, 1), LLONG_MIN);
}

// Counts, deltas and sizes are unsigned 32-bit values: their product is whole (a delta
// of 2^31 or more is a long duration, not a negative one).
TEST(TimeUnits, TableProductsAreWholeAndUnsigned) {
    EXPECT_EQ(Product32(1000, 1024), 1024000);
    // 2^15 * 2^16 is 2^31, which would come out negative in signed 32-bit arithmetic; the next
    // product, 2^32, would come out as 0.
    EXPECT_EQ(Product32(0x8000, 0x10000), 0x80000000LL);
    EXPECT_EQ(Product32(0x10000, 0x10000), 0x100000000LL);
    EXPECT_EQ(Product32(1, 0xFFFFFFFFu), 0xFFFFFFFFLL);
    // The full product is 2^64 - 2^33 + 1, more than a signed 64-bit value holds, so it is held at
    // the maximum.
    EXPECT_EQ(Product32(0xFFFFFFFFu, 0xFFFFFFFFu), LLONG_MAX);
}

// ---- index ----

TEST(TrackIndex, SampleRowsTakeSizesAndTimeRows) {
    Track track;
    GiveTimes(track, {{3, 10}, {2, 20}});
    GiveSizes(track, {5, 6, 7, 8, 9});
    const SoundIndex& sound = Sound(track);
    // Size, duration and start of each sample. Three samples of 10 ticks and two of 20 start at 0,
    // 10, 20, 30 and 50, each start being the sum of the durations before it.
    const unsigned long long expected[][3] = {{5, 10, 0}, {6, 10, 10}, {7, 10, 20}, {8, 20, 30}, {9, 20, 50}};
    ASSERT_EQ(sound.SizedCount(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sound.SizeOf(i), expected[i][0]) << i;
        EXPECT_EQ(sound.DurationOf(i), expected[i][1]) << i;
        EXPECT_EQ(sound.TimeOf(i), expected[i][2]) << i;
    }
}

// The row {0, 99} still gives sample 2 its 99 ticks, so sample 3 starts at 10 + 10 + 99 = 119 and
// ends at 139. Samples 4 and 5 have no row left: they last 0 ticks and share the start 139.
TEST(TrackIndex, RowOfCountZeroLendsItsDeltaToOneSampleAndUncoveredSamplesLastNothing) {
    Track track;
    GiveTimes(track, {{2, 10}, {0, 99}, {1, 20}});
    GiveSizes(track, {1, 1, 1, 1, 1, 1});
    const SoundIndex& sound = Sound(track);
    const unsigned int durations[] = {10, 10, 99, 20, 0, 0};
    const unsigned long long times[] = {0, 10, 20, 119, 139, 139};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(sound.DurationOf(i), durations[i]) << i;
        EXPECT_EQ(sound.TimeOf(i), times[i]) << i;
    }
}

// Of the two leading rows the delta 5 reaches no sample and sample 0 lasts 6. The row of three
// then covers samples 1 and 2 alone, which leaves sample 3 with no duration and a start of 6 + 7 +
// 7 = 20.
TEST(TrackIndex, LeadingRowsOfCountZeroLendTheirDeltasOnlyWhileASampleReachesThem) {
    Track track;
    GiveTimes(track, {{0, 5}, {0, 6}, {3, 7}});
    GiveSizes(track, {1, 1, 1, 1});
    const SoundIndex& sound = Sound(track);
    const unsigned int durations[] = {6, 7, 7, 0};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sound.DurationOf(i), durations[i]) << i;
    EXPECT_EQ(sound.TimeOf(3), 20u);
}

// The time table is absent altogether here, not just empty; the sizes must still be indexed.
TEST(TrackIndex, NoTimeRowsGiveZeroDurations) {
    Track track;
    GiveSizes(track, {4, 4});
    const SoundIndex& sound = Sound(track);
    ASSERT_EQ(sound.SizedCount(), 2u);
    EXPECT_EQ(sound.DurationOf(1), 0u);
    EXPECT_EQ(sound.TimeOf(1), 0u);
}

struct ChunkCase {
    const char* name;
    std::vector<tagSTSC> rows;
    // How many chunk offsets the track gets. This and not the rows decides how many chunks there
    // can be.
    int offsetCount;
    // 0 leaves the track without a common size.
    int commonSize;
    // Sample numbers count from 0 and both ends are inclusive, so a chunk of one sample has the
    // same number twice.
    std::vector<std::vector<long long>> chunks;  // first, last
};

class TrackIndexChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(TrackIndexChunks, RunsOfChunksComeFromTheOffsetsInOrder) {
    const ChunkCase& c = GetParam();
    Track track;
    std::vector<unsigned long long> offsets;
    // The offsets go up by 100 per chunk, so the offset found in entry i proves that the entry
    // took the i-th offset and skipped none.
    for (int i = 0; i < c.offsetCount; ++i) offsets.push_back(1000 + 100 * i);
    GiveChunks(track, c.rows, offsets);
    // The count of 100 does not match what the chunks hold, on purpose or not it makes no
    // difference: chunk ranges follow the rows and offsets, so LargeChunk still ends at sample
    // 65535.
    if (c.commonSize) GiveCommonSize(track, c.commonSize, 100);
    const SoundIndex& sound = Sound(track);
    ASSERT_EQ(sound.ChunkCount(), c.chunks.size());
    for (size_t i = 0; i < c.chunks.size(); ++i) {
        const SoundIndex::Chunk chunk = sound.ChunkAt(i);
        EXPECT_EQ(chunk.nFirstSample, static_cast<unsigned int>(c.chunks[i][0])) << i;
        EXPECT_EQ(chunk.nLastSample, static_cast<unsigned int>(c.chunks[i][1])) << i;
        EXPECT_EQ(chunk.llOffset, 1000u + 100 * i) << i;
    }
}

// A row covers the chunks up to the next row's first chunk, and the last row those up to the
// number of offsets. In FirstRowNumberedLate the first row covers 4 - 3 = 1 chunk of two samples
// and the second covers chunk 4 alone, giving two chunks from four offsets. LargeChunk holds 65536
// * 32768 = 2^31 bytes, one more than a signed 32-bit size can express.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackIndexChunks,
    testing::Values(ChunkCase{"TwoRows", {{1, 2, 1}, {3, 1, 1}}, 4, 0, {{0, 1}, {2, 3}, {4, 4}, {5, 5}}},
                    ChunkCase{"TwoRowsCommonSize", {{1, 2, 1}, {3, 1, 1}}, 4, 4, {{0, 1}, {2, 3}, {4, 4}, {5, 5}}},
                    ChunkCase{"OneRowCoversAll", {{1, 10, 1}}, 3, 0, {{0, 9}, {10, 19}, {20, 29}}},
                    // Chunks are taken from the first offset on, however the first row is numbered.
                    ChunkCase{"FirstRowNumberedLate", {{3, 2, 1}, {4, 1, 1}}, 4, 0, {{0, 1}, {2, 2}}},
                    // Rows that claim more chunks than there are offsets stop at the last offset.
                    ChunkCase{"MoreChunksThanOffsets", {{1, 2, 1}, {9, 3, 1}}, 2, 0, {{0, 1}, {2, 3}}},
                    // Rows whose next first chunk is not above their own cover nothing; the last
                    // row, said to start at chunk 2, covers two of the three offsets.
                    ChunkCase{"BackwardsRow", {{3, 2, 1}, {2, 5, 1}, {2, 1, 1}}, 3, 0, {{0, 0}, {1, 1}}},
                    ChunkCase{"NoOffsets", {{1, 2, 1}}, 0, 0, {}},
                    ChunkCase{"LargeChunk", {{1, 65536, 1}}, 1, 32768, {{0, 65535}}}),
    [](const testing::TestParamInfo<ChunkCase>& test) { return std::string(test.param.name); });

TEST(TrackIndex, CommonSizeIgnoresListedSizesAndSecondInitChangesNothing) {
    Track track;
    GiveTimes(track, {{4, 1}});
    GiveSizes(track, {9, 9, 9, 9});  // ignored: every sample has one size
    GiveCommonSize(track, 2, 4);
    GiveChunks(track, {{1, 2, 1}}, {10, 20});
    EXPECT_EQ(Sound(track).ChunkCount(), 2u);
    const SoundIndex* built = &track.Sound().Index();
    // Appended after the index was built, so neither the second Init nor the next lookup may show
    // a third chunk.
    track.tables.m_pSTCO->AppendChunk(30);
    track.Init();
    EXPECT_EQ(&track.Sound().Index(), built);
    EXPECT_EQ(Sound(track).ChunkCount(), 2u);
    MEDIA_BLOCK block{};
    long long offset = 0;
    int size = 0;
    ASSERT_TRUE(track.GetBlock(&block, 1000, &offset, &size));
    EXPECT_EQ(offset, 10);
    // Two samples of the common size 2. Had the listed sizes counted, the run would be 18 bytes
    // long.
    EXPECT_EQ(size, 4);
}

// ---- block runs ----

TEST(TrackBlocks, CommonSizeRunsFillTheBudgetWithinOneChunk) {
    Track track;
    track.m_nTimescale = 1000;
    GiveTimes(track, {{1000, 1}});
    GiveCommonSize(track, 4, 1000);
    GiveChunks(track, {{1, 1000, 1}}, {5000});
    track.Init();
    // A budget of 1024 bytes holds 256 samples of 4 bytes, and 1000 samples are three such runs
    // and a rest of 232.
    const int samples[] = {256, 256, 256, 232};
    long long offset = 5000, time = 0;
    for (int n : samples) {
        Delivered d = Next(track, 1024);
        ASSERT_TRUE(d.got);
        EXPECT_EQ(d.offset, offset);
        EXPECT_EQ(d.size, n * 4);
        // One tick is a millisecond at this timescale, which is 10,000 units of 100 ns.
        EXPECT_EQ(d.time, time * 10000);
        offset += 1024;
        time += n;
    }
    EXPECT_FALSE(Next(track, 1024).got);
}

// The budget would hold all six samples, but a block is one stretch of the file, so the run ends
// with the chunk at 100 after 4 * 3 = 12 bytes. The second run starts 4 * 10 = 40 ticks in.
TEST(TrackBlocks, CommonSizeRunsStopAtChunkEnds) {
    Track track;
    GiveTimes(track, {{6, 10}});
    GiveCommonSize(track, 3, 6);
    GiveChunks(track, {{1, 4, 1}, {2, 2, 1}}, {100, 900});
    track.Init();
    Delivered first = NextRun(track, 1000);
    Delivered second = NextRun(track, 1000);
    EXPECT_EQ(first.offset, 100);
    EXPECT_EQ(first.size, 12);
    EXPECT_EQ(second.offset, 900);
    EXPECT_EQ(second.size, 6);
    EXPECT_EQ(second.time, 40);
    EXPECT_FALSE(NextRun(track, 1000).got);
}

// Runs of one-byte samples against time rows, checking the run start times.
struct TimeRowCase {
    const char* name;
    std::vector<tagSTTS> rows;
    int samples;
    int budget;
    // The start of each run in media ticks; the number of entries is also the number of runs
    // expected.
    std::vector<long long> runTimes;
    // Where the cursor stands after the last run, which checks the duration of that run too, since
    // no later block would show it.
    long long endTime;
};

class TrackBlocksTimeRows : public testing::TestWithParam<TimeRowCase> {};

TEST_P(TrackBlocksTimeRows, RunDurationsWalkTheTimeRows) {
    const TimeRowCase& c = GetParam();
    Track track;
    GiveTimes(track, c.rows);
    GiveCommonSize(track, 1, c.samples);
    // All samples lie in one chunk, so the budget alone cuts the runs.
    GiveChunks(track, {{1, static_cast<unsigned int>(c.samples), 1}}, {0});
    track.Init();
    for (long long expected : c.runTimes) {
        Delivered d = NextRun(track, c.budget);
        ASSERT_TRUE(d.got);
        EXPECT_EQ(d.time, expected);
    }
    EXPECT_FALSE(NextRun(track, c.budget).got);
    EXPECT_EQ(track.Cursor().llTime, c.endTime);
}

// In CrossingRows the ten samples go out as 4, 4 and 2. The first run lasts 3 * 10 + 20 = 50, the
// second 20 + 3 * 30 = 110 and the third 2 * 30 = 60. On this path a row of count 0 adds no time
// and the last delta carries on past its row, whereas the per-sample index lends such a row's
// delta to a sample and gives uncovered samples no duration.
INSTANTIATE_TEST_SUITE_P(Cases, TrackBlocksTimeRows,
                         testing::Values(
                             // 3x10, then a row of count 0 passed on the way, then 2x20, then 5x30.
                             TimeRowCase{"CrossingRows", {{3, 10}, {0, 7}, {2, 20}, {5, 30}}, 10, 4, {0, 50, 160}, 220},
                             // Past the last row its delta goes on.
                             TimeRowCase{"PastTheLastRow", {{2, 10}}, 5, 2, {0, 20, 40}, 50},
                             TimeRowCase{"RunLongerThanTheRows", {{3, 10}}, 5, 5, {0}, 50},
                             TimeRowCase{"NoTimeRows", {}, 4, 2, {0, 0}, 0}),
                         [](const testing::TestParamInfo<TimeRowCase>& test) { return std::string(test.param.name); });

// Three samples of 300 come to exactly 900, so a run may be as large as the budget and not just
// below it.
TEST(TrackBlocks, SizedSamplesFillTheBudgetExactlyThenGoOn) {
    Track track;
    GiveTimes(track, {{4, 10}});
    GiveSizes(track, {300, 300, 300, 200});
    GiveChunks(track, {{1, 4, 1}}, {2000});
    track.Init();
    Delivered first = NextRun(track, 900);
    Delivered second = NextRun(track, 900);
    EXPECT_EQ(first.offset, 2000);
    EXPECT_EQ(first.size, 900);
    EXPECT_EQ(first.time, 0);
    EXPECT_EQ(second.offset, 2900);
    EXPECT_EQ(second.size, 200);
    EXPECT_EQ(second.time, 30);  // the last block carries its own first sample's time
    EXPECT_EQ(track.Cursor().llTime, 40);
}

TEST(TrackBlocks, SizedSamplesStopAtChunkEndsAndTheBudget) {
    Track track;
    GiveTimes(track, {{5, 10}});
    GiveSizes(track, {100, 200, 300, 400, 500});
    GiveChunks(track, {{1, 2, 1}, {2, 3, 1}}, {10000, 20000});
    track.Init();
    // Chunks hold samples 0-1 and 2-4; 300 + 400 + 500 would pass the budget.
    const Delivered expected[] = {{true, 10000, 300, 0}, {true, 20000, 700, 20}, {true, 20700, 500, 40}};
    // The first run stops at 300 bytes because its chunk ends, although sample 2 would still fit.
    // The second takes 300 + 400 and leaves the last sample to start at 20000 + 700.
    for (const Delivered& e : expected) {
        Delivered d = NextRun(track, 800);
        ASSERT_TRUE(d.got);
        EXPECT_EQ(d.offset, e.offset);
        EXPECT_EQ(d.size, e.size);
        EXPECT_EQ(d.time, e.time);
    }
}

// Each run's offset is the chunk's offset plus the sizes before it, also when runs go
// back and forth within one chunk by seeks (runs carry the offset on, seeks must not
// leave a stale one).
TEST(TrackBlocks, SizedRunOffsetsStayRightThroughSeeksWithinAChunk) {
    Track track;
    const int kCount = 2000;
    track.m_nTimescale = 1000;
    GiveTimes(track, {{kCount, 1}});
    std::vector<unsigned int> sizes;
    // Sizes cycle through 1 to 5, so under a budget of 7 runs hold from one to three samples and
    // an offset counted in samples or in whole runs would be wrong at once.
    for (int i = 0; i < kCount; ++i) sizes.push_back(1 + i % 5);
    GiveSizes(track, sizes);
    // The first chunk holds 3000 bytes and ends at 4000, far from the second at 90000, so an
    // offset carried over the chunk border cannot match by accident.
    GiveChunks(track, {{1, kCount / 2, 1}}, {1000, 90000});
    track.Init();
    std::vector<long long> starts(kCount);  // where each sample lies
    for (int i = 0; i < kCount; ++i) {
        const bool firstOfChunk = i == 0 || i == kCount / 2;
        starts[i] = firstOfChunk ? (i == 0 ? 1000 : 90000) : starts[i - 1] + sizes[i - 1];
    }
    // The seeks go forward and back within the first chunk, into the second, and then to both
    // sides of the border between samples 999 and 1000.
    for (int from : {0, 700, 3, 1500, 999, 1000, 10}) {
        SCOPED_TRACE(from);
        track.Seek1(from, 0);
        const int sample = track.Cursor().nSample;
        ASSERT_LE(sample, from);
        // Twenty runs take at most 60 samples, so even the seek to 1500 stays clear of the end of
        // the track.
        for (int k = 0; k < 20; ++k) {
            const int expected = track.Cursor().nSample;
            Delivered d = NextRun(track, 7);
            ASSERT_TRUE(d.got);
            EXPECT_EQ(d.offset, starts[expected]);
        }
    }
}

TEST(TrackBlocks, EndOfTrackLeavesTheOutputsAlone) {
    Track track;
    GiveSizes(track, {8});
    GiveChunks(track, {{1, 1, 1}}, {0});
    track.Init();
    ASSERT_TRUE(NextRun(track, 8).got);
    // Asked twice, because a track that has ended must go on giving no block.
    for (int i = 0; i < 2; ++i) {
        Delivered d = Next(track, 8);
        EXPECT_FALSE(d.got);
        EXPECT_EQ(d.offset, -1);
        EXPECT_EQ(d.size, -1);
        EXPECT_EQ(d.time, -1);
    }
}

// The sizes list three samples but the only chunk holds two. The third has no place in the file,
// so delivery ends before it.
TEST(TrackBlocks, SampleInNoChunkEndsTheTrack) {
    Track track;
    GiveSizes(track, {1, 1, 1});
    GiveChunks(track, {{1, 2, 1}}, {0});
    track.Init();
    EXPECT_EQ(NextRun(track, 10).size, 2);
    EXPECT_FALSE(NextRun(track, 10).got);
}

// A budget that cannot hold the next sample gives no block rather than an empty one
// that would never move the cursor.
TEST(TrackBlocks, BudgetBelowOneSampleGivesNoBlock) {
    Track sized;
    GiveSizes(sized, {50, 500});
    GiveChunks(sized, {{1, 2, 1}}, {0});
    sized.Init();
    EXPECT_EQ(NextRun(sized, 100).size, 50);
    // The cursor now stands at the 500-byte sample, which a budget of 100 cannot hold. It must
    // stay at sample 1, so that a later call with a larger budget could still take it.
    EXPECT_FALSE(NextRun(sized, 100).got);
    EXPECT_EQ(sized.Cursor().nSample, 1);

    Track common;
    GiveCommonSize(common, 16, 4);
    GiveChunks(common, {{1, 4, 1}}, {0});
    common.Init();
    // One byte short of a single sample; the negative budget after it must be refused in the same
    // way and not be taken for a huge unsigned one.
    EXPECT_FALSE(NextRun(common, 15).got);
    EXPECT_FALSE(NextRun(common, -1).got);
    EXPECT_EQ(common.Cursor().nSample, 0);
}

// ---- time stamps and edits ----

TEST(TrackTimes, StampsAreConvertedToHostUnits) {
    Track track;
    track.m_nTimescale = 44100;
    GiveTimes(track, {{2, 44100}});
    GiveSizes(track, {10, 10});
    OneChunkPerSample(track, 0, 10, 2);
    track.Init();
    EXPECT_EQ(Next(track, 10).time, 0);
    // The first sample lasts 44100 ticks, exactly one second, or 10,000,000 units.
    EXPECT_EQ(Next(track, 10).time, 10000000);
}

// No timescale is given to this track. The second sample starts at tick 5, yet its stamp and the
// result of a seek to 5 s are both 0, as ticks have no length to convert.
TEST(TrackTimes, TimescaleZeroStampsZero) {
    Track track;
    GiveTimes(track, {{2, 5}});
    GiveSizes(track, {10, 10});
    OneChunkPerSample(track, 0, 10, 2);
    track.Init();
    Next(track, 10);
    EXPECT_EQ(Next(track, 10).time, 0);
    EXPECT_EQ(track.Seek(50000000, 0), 0);
}

// Ten samples of 100 ms, one per block; media timescale 1000.
void TenthSecondSamples(Track& track, int count, int movieTimescale, std::vector<tagElstItem> edits) {
    // With a media timescale of 1000 a tick is a millisecond. In each edit the first number, its
    // length, counts in the movie timescale, and the second, its media start, in media ticks; -1
    // there means an empty edit.
    track.m_nTimescale = 1000;
    track.m_nMovieTimescale = movieTimescale;
    // The flag is set even for an empty list, and the list then governs: with no edit to play,
    // nothing is delivered.
    track.m_bHasEdits = 1;
    track.m_vEdits = std::move(edits);
    GiveTimes(track, {{static_cast<unsigned int>(count), 100}});
    GiveSizes(track, std::vector<unsigned int>(count, 10));
    OneChunkPerSample(track, 0, 10, count);
    track.Init();
}

std::vector<long long> AllTimes(Track& track) {
    std::vector<long long> times;
    // A budget of 10 is exactly one sample. The limit of 1000 entries turns a stream that never
    // ends into a failed comparison instead of an endless loop.
    for (Delivered d = Next(track, 10); d.got && times.size() < 1000; d = Next(track, 10)) times.push_back(d.time);
    return times;
}

TEST(TrackTimes, EmptyEditDelaysTheMediaAfterReReadingTheFirstBlock) {
    Track track;
    // The empty edit lasts 600 / 600 = 1 s, so the sample at media time 0 is stamped 10,000,000
    // and the others follow 100 ms apart.
    TenthSecondSamples(track, 3, 600, {{600, -1, 0x10000}, {6000, 0, 0x10000}});
    EXPECT_EQ(AllTimes(track), (std::vector<long long>{10000000, 11000000, 12000000}));
}

TEST(TrackTimes, MediaTimeOffsetAfterSeekStartsAtZero) {
    Track track;
    TenthSecondSamples(track, 6, 1000, {{400, 200, 0x10000}});
    EXPECT_EQ(track.Seek(0, 0), 0);
    // Media tick 200 is the start of sample 2. The time line counts from there, so the four
    // samples left are stamped from 0 on.
    EXPECT_EQ(track.Cursor().nSample, 2);
    EXPECT_EQ(AllTimes(track), (std::vector<long long>{0, 1000000, 2000000, 3000000}));
}

// A block belongs to its edit until it lies a whole second past the edit's length:
// a one-second edit takes the blocks of its first 1.9 seconds.
TEST(TrackTimes, WholeSecondRuleThenTheSameMediaAgain) {
    Track track;
    TenthSecondSamples(track, 25, 1000, {{1000, 0, 0x10000}, {500, 0, 0x10000}});
    std::vector<long long> expected;
    // The first edit's last stamp is 19,000,000, but the second edit is placed by the first one's
    // stated length of 1 s. The stamps therefore step back to 10,000,000 when the edit changes.
    for (int i = 0; i < 20; ++i) expected.push_back(i * 1000000LL);
    // The second edit replays media: it takes what starts within its own half second.
    for (int i = 0; i < 5; ++i) expected.push_back(10000000 + i * 1000000LL);
    EXPECT_EQ(AllTimes(track), expected);
    EXPECT_FALSE(Next(track, 10).got);
}

// The media is 0.3 s long and each edit lasts 1 s. When the samples run out the next edit starts
// over from sample 0, stamped at the edit's own start of 1 s and not at 0.3 s.
TEST(TrackTimes, EditListPlaysShortMediaTwice) {
    Track track;
    TenthSecondSamples(track, 3, 1000, {{1000, 0, 0x10000}, {1000, 0, 0x10000}});
    EXPECT_EQ(AllTimes(track), (std::vector<long long>{0, 1000000, 2000000, 10000000, 11000000, 12000000}));
}

TEST(TrackTimes, EditsThatHoldNothingEndTheTrack) {
    Track onlyEmpty;
    TenthSecondSamples(onlyEmpty, 3, 1000, {{1000, -1, 0}, {1000, -1, 0}});
    EXPECT_TRUE(AllTimes(onlyEmpty).empty());

    Track noEdits;
    TenthSecondSamples(noEdits, 3, 1000, {});
    EXPECT_TRUE(AllTimes(noEdits).empty());

    // A movie timescale of 0 divides nothing: every edit counts as 0 seconds long.
    Track noMovieScale;
    TenthSecondSamples(noMovieScale, 12, 0, {{1000, 0, 0}});
    // With an edit of 0 s, a block counts as inside it until it lies a whole second past its
    // start: the samples from 0 to 0.9 s are taken and the one at 1.0 s is not.
    EXPECT_EQ(AllTimes(noMovieScale).size(), 10u);
}

// ---- seeking ----

struct SeekCase {
    long long t;  // media ticks
    // The sample the cursor lands on; the number of samples itself stands for a position past the
    // end.
    int sample;
    // The start of that sample, which is what the seek returns, not the time asked for.
    long long reached;
};

class TrackSeekSized : public testing::TestWithParam<SeekCase> {};

// Four samples of 1024 ticks at 44.1 kHz.
void FourSamples(Track& track) {
    track.m_nTimescale = 44100;
    GiveTimes(track, {{4, 1024}});
    GiveSizes(track, {10, 10, 10, 10});
    GiveChunks(track, {{1, 4, 1}}, {0});
    track.Init();
}

TEST_P(TrackSeekSized, LandsOnTheSampleHoldingTheTime) {
    const SeekCase& c = GetParam();
    Track track;
    FourSamples(track);
    // The cursor begins somewhere else, at a chunk this track does not even have, so the checks
    // below pass only if the seek sets both sample and chunk.
    track.Cursor().nSample = 3;
    track.Cursor().llChunk = 1;
    EXPECT_EQ(track.Seek1(c.t, 0), c.reached);
    EXPECT_EQ(track.Cursor().nSample, c.sample);
    EXPECT_EQ(track.Cursor().llTime, c.reached);
    EXPECT_EQ(track.Cursor().llChunk, 0);
}

// Sample 1 covers ticks 1024 to 2047, so 1500 lands on it and reports 1024. From 4096 on, the end
// of the four samples, the result is sample 4 at 4096 however far away the time lies.
INSTANTIATE_TEST_SUITE_P(Cases, TrackSeekSized,
                         testing::Values(SeekCase{0, 0, 0}, SeekCase{1, 0, 0}, SeekCase{1024, 1, 1024},
                                         SeekCase{1500, 1, 1024},
                                         // On a boundary the later sample is the one that plays.
                                         SeekCase{2048, 2, 2048}, SeekCase{2205, 2, 2048}, SeekCase{3072, 3, 3072},
                                         SeekCase{4095, 3, 3072}, SeekCase{4096, 4, 4096}, SeekCase{99999, 4, 4096},
                                         // Before the start is the start.
                                         SeekCase{-500, 0, 0}));

TEST(TrackSeek, HostTimesRoundTrip) {
    Track track;
    FourSamples(track);
    // 0.05 s is 2205 ticks, which falls in sample 2. Its start, 2048 ticks, is 464,399.09 units
    // and is truncated.
    EXPECT_EQ(track.Seek(500000, 0), 464399);
    EXPECT_EQ(track.Cursor().nSample, 2);
    EXPECT_EQ(track.Seek(100000000, 0), 928798);
    EXPECT_FALSE(Next(track, 100).got);
    EXPECT_EQ(track.Seek(0, 0), 0);
    // All four samples share one chunk and fit the budget, so one block carries the whole track
    // again after the seek back.
    EXPECT_EQ(Next(track, 100).size, 40);
    EXPECT_EQ(track.Seek(-100000000, 0), 0);
    EXPECT_EQ(track.Cursor().nSample, 0);
}

TEST(TrackSeek, FindsTheChunkWithoutScanningFromTheFirst) {
    // 3000 chunks: 2 samples in the first, 3 in each after it; sizes 1.
    Track track;
    GiveTimes(track, {{2 + 3 * 2999, 10}});
    GiveSizes(track, std::vector<unsigned int>(2 + 3 * 2999, 1));
    std::vector<unsigned long long> offsets;
    for (int i = 0; i < 3000; ++i) offsets.push_back(100000ULL + 1000ULL * static_cast<unsigned>(i));
    GiveChunks(track, {{1, 2, 1}, {2, 3, 1}}, offsets);
    track.Init();
    // Covers both samples of the first chunk, the first and last of the second, the first of the
    // third, one in the middle and the last two of the track.
    for (int sample : {0, 1, 2, 4, 5, 2000, 8997, 8998}) {
        SCOPED_TRACE(sample);
        EXPECT_EQ(track.Seek1(sample * 10LL, 0), sample * 10LL);
        // Sample 2000 lies in chunk 1 + 1998 / 3 = 667 as its first sample, so its offset is
        // 100000 + 667000.
        const int chunk = sample < 2 ? 0 : 1 + (sample - 2) / 3;
        EXPECT_EQ(track.Cursor().llChunk, chunk);
        const Delivered d = NextRun(track, 1000);
        ASSERT_TRUE(d.got);
        const int inChunk = sample < 2 ? sample : (sample - 2) % 3;
        EXPECT_EQ(d.offset, 100000 + 1000 * chunk + inChunk);
        EXPECT_EQ(d.time, sample * 10LL);
    }
    // Past the last sample no chunk holds it: the track has ended.
    track.Seek1(8999 * 10LL, 0);
    EXPECT_FALSE(NextRun(track, 1000).got);

    // Sample numbers that wrap (a chunk claiming 2^31 samples) leave the scan to find it.
    Track wrapping;
    GiveTimes(wrapping, {{8, 10}});
    GiveSizes(wrapping, std::vector<unsigned int>(8, 1));
    // The first chunk claims samples 0 to 2^31 - 1, so the next one starts at a number that is
    // negative as a signed 32-bit value. Tick 30 is sample 3, which the first chunk holds.
    GiveChunks(wrapping, {{1, 0x80000000u, 1}, {2, 4, 1}}, {100, 200, 300});
    wrapping.Init();
    wrapping.Seek1(30, 0);
    EXPECT_EQ(wrapping.Cursor().llChunk, 0);
}

TEST(TrackSeek, EverySeekLandsOnASampleHoldingTheTime) {
    Track track;
    GiveTimes(track, {{300, 7}, {200, 3}, {77, 1000}});
    GiveSizes(track, std::vector<unsigned int>(577, 1));
    // No chunks are given: seeking works from sizes and time rows alone, and this test delivers no
    // block.
    track.Init();
    const long long end = 300 * 7 + 200 * 3 + 77 * 1000;
    for (long long t = 1; t < end; t += 3) {
        track.Seek1(t, 0);
        ASSERT_LT(track.Cursor().nSample, 577);
        const SoundIndex& sound = track.Sound().Index();
        const size_t sample = static_cast<size_t>(track.Cursor().nSample);
        ASSERT_LE(static_cast<long long>(sound.TimeOf(sample)), t);
        // Both ends are allowed here; which sample wins on an exact border is checked by the cases
        // for four samples.
        ASSERT_LE(t, static_cast<long long>(sound.TimeOf(sample) + sound.DurationOf(sample)));
    }
}

TEST(TrackSeek, RowsOfNoTimeAndHugeDeltasStillEndTheSearch) {
    // Durations of 0 and of 2^32 - 1 ticks, and samples past the rows lasting nothing.
    Track track;
    GiveTimes(track, {{0, 5000}, {2, 0}, {1, 0xFFFFFFFFu}, {1, 0}});
    GiveSizes(track, std::vector<unsigned int>(7, 1));
    track.Init();
    // The times run to about 2^33, twice the huge delta, so they fall inside that sample as well
    // as past every duration. What matters is that each search ends, with a cursor from 0 to the 7
    // samples and a result no later than the time asked for.
    for (long long t = 1; t < 0x1FFFFFFFFLL; t += 0x7FFFFFF) {
        const long long reached = track.Seek1(t, 0);
        EXPECT_GE(track.Cursor().nSample, 0);
        EXPECT_LE(track.Cursor().nSample, 7);
        EXPECT_LE(reached, t);
    }
}

// There are time rows but neither sizes nor a common size, so the track has no samples. Sample 0
// is then already past the end.
TEST(TrackSeek, EmptyIndexSeeksPastTheEndAtZero) {
    Track track;
    GiveTimes(track, {{4, 10}});
    track.Init();
    EXPECT_EQ(track.Seek1(25, 0), 0);
    EXPECT_EQ(track.Cursor().nSample, 0);
    EXPECT_FALSE(NextRun(track, 100).got);
}

struct RowSeekCase {
    long long t;
    int sample;
    long long reached;
    // The time row the cursor stands in after the seek.
    int row;
    // How many samples of that row lie before the cursor; delivery goes on counting from here, so
    // a wrong value would shift the times of later runs.
    int rowUsed;
};

class TrackSeekTimeRows : public testing::TestWithParam<RowSeekCase> {};

TEST_P(TrackSeekTimeRows, CountsThroughTheRows) {
    const RowSeekCase& c = GetParam();
    Track track;
    GiveTimes(track, {{10, 5}, {0, 9}, {10, 3}});
    GiveCommonSize(track, 2, 20);
    GiveChunks(track, {{1, 20, 1}}, {0});
    track.Init();
    EXPECT_EQ(track.Seek1(c.t, 0), c.reached);
    EXPECT_EQ(track.Cursor().nSample, c.sample);
    EXPECT_EQ(track.Cursor().llTime, c.reached);
    EXPECT_EQ(track.Cursor().nSoundTimeRow, c.row);
    EXPECT_EQ(track.Cursor().nTimeRowUsed, c.rowUsed);
}

// The rows span 10 * 5 = 50 and 10 * 3 = 30 ticks. Tick 56 is 6 past the first row, so two samples
// of row 2 are used and the cursor is at sample 12. Tick 50 stops on the row of count 0, while 52
// passes it. Tick 80 ends one past the last row, at 3, but 500 leaves the row at 2; both give
// sample 20.
INSTANTIATE_TEST_SUITE_P(Cases, TrackSeekTimeRows,
                         testing::Values(RowSeekCase{0, 0, 0, 0, 0}, RowSeekCase{-7, 0, 0, 0, 0},
                                         RowSeekCase{12, 2, 10, 0, 2}, RowSeekCase{50, 10, 50, 1, 0},
                                         RowSeekCase{52, 10, 50, 2, 0}, RowSeekCase{56, 12, 56, 2, 2},
                                         RowSeekCase{80, 20, 80, 3, 0}, RowSeekCase{500, 20, 80, 2, 0}));

TEST(TrackSeek, CommonSizeDeliveryGoesOnFromTheSeek) {
    Track track;
    track.m_nTimescale = 1000;
    GiveTimes(track, {{1000, 1}});
    GiveCommonSize(track, 4, 1000);
    GiveChunks(track, {{1, 500, 1}}, {0, 8000});
    track.Init();
    EXPECT_EQ(track.Seek1(250, 0), 250);
    EXPECT_EQ(track.Cursor().nTimeRowUsed, 250);
    Delivered d = NextRun(track, 100000);
    // 250 samples of 4 bytes lie before the cursor in the first chunk, and the 250 after it make
    // up the 1000 bytes of the run.
    EXPECT_EQ(d.offset, 1000);
    EXPECT_EQ(d.size, 1000);
    EXPECT_EQ(d.time, 250);
    EXPECT_EQ(NextRun(track, 100000).offset, 8000);

    EXPECT_EQ(track.Seek1(1000, 0), 1000);
    EXPECT_EQ(track.Cursor().nSample, 1000);
    // One past the single row: its 1000 samples are all used up.
    EXPECT_EQ(track.Cursor().nSoundTimeRow, 1);
    EXPECT_FALSE(NextRun(track, 100000).got);
}

TEST(TrackSeek, ThroughAnEditWithMediaTimeOffset) {
    Track track;
    track.m_nTimescale = 1000;
    track.m_nMovieTimescale = 600;
    track.m_bHasEdits = 1;
    track.m_vEdits = {{6000, 1050, 0x10000}};
    GiveTimes(track, {{50, 100}});
    GiveSizes(track, std::vector<unsigned int>(50, 1));
    OneChunkPerSample(track, 0, 1, 50);
    track.Init();
    // Time 0 is media tick 1,050, inside the sample starting at 1,000.
    EXPECT_EQ(track.Seek(0, 0), 0);
    EXPECT_EQ(track.Cursor().nSample, 10);
    EXPECT_EQ(Next(track, 1).time, 0);
    // 2.5 s is media tick 3,550: the sample at 3,500 plays 2.45 s in.
    EXPECT_EQ(track.Seek(25000000, 0), 24500000);
    EXPECT_EQ(track.Cursor().nSample, 35);
    EXPECT_EQ(Next(track, 1).time, 24500000);
}

TEST(TrackSeek, IntoALaterEditAndPastTheLast) {
    Track track;
    TenthSecondSamples(track, 30, 600, {{600, -1, 0x10000}, {600, 0, 0x10000}, {600, 1000, 0x10000}});
    // 1.55 s: 0.55 s into the second edit, which plays media from 0.
    EXPECT_EQ(track.Seek(15500000, 0), 15000000);
    // The empty edit counts too, as number 0.
    EXPECT_EQ(track.Sound().m_nCurEdit, 1);
    EXPECT_EQ(Next(track, 10).time, 15000000);
    // 2.55 s: the third edit plays media from 1 s.
    EXPECT_EQ(track.Seek(25500000, 0), 25000000);
    EXPECT_EQ(track.Sound().m_nCurEdit, 2);
    // 0.55 s into the edit is media time 1.55 s, inside sample 15. Its start at 1.5 s is 0.5 s
    // into an edit that begins at 2 s, hence 25,000,000.
    EXPECT_EQ(track.Cursor().nSample, 15);
    // Past every edit: the last edit, its media running to the end of the track.
    EXPECT_EQ(track.Seek(100000000, 0), 40000000);
    EXPECT_EQ(track.Cursor().nSample, 30);
    EXPECT_FALSE(Next(track, 10).got);
}

}  // namespace
