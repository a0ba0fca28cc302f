// One sound track delivered through both paths a host can take: the box-tree walk
// (interleaved delivery and seeking of other tracks) and the track record's sound path
// (per-stream delivery and seeking). Both play the edit list by the same rule, so each
// case pins the times of both to one answer, on inputs at the edges of the whole-second
// comparison: offsets before the edit's media time, negative edit lengths, timescales of 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "boxes/moov.h"
#include "boxes/time_units.h"
#include "demux/sample_walk.h"
#include "demux/sound_stream.h"
#include "host/demux_records.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"

namespace {

using boxtest::MemoryInput;
using boxtest::MovieEdit;

struct TwoPathCase {
    const char* name;
    uint32_t mediaTimescale;
    uint32_t movieTimescale;
    uint32_t samples;  // one byte and `delta` ticks each, each its own chunk
    uint32_t delta;
    std::vector<MovieEdit> edits;
    std::vector<long long> times;  // host units, as both paths deliver them
    long long seekTo;              // host units
    long long walkReached;         // what each path's seek answers: the sound path may
    long long soundReached;        // land on the sample before one that starts at the time
};

// The movie read as the demux instance reads it.
struct SoundMovie {
    explicit SoundMovie(const TwoPathCase& c) {
        boxtest::MovieTrack t;
        t.handler = "soun";
        t.format = "mp4a";
        t.timescale = c.mediaTimescale;
        t.stts = {{c.samples, c.delta}};
        t.sizes.assign(c.samples, 1);
        for (uint32_t i = 0; i < c.samples; ++i) t.chunks.push_back(1000 + i);
        t.edits = c.edits;
        MemoryInput in(boxtest::Moov({t}, c.movieTimescale).data());
        long long size = in.reader()->GetBe32();
        in.reader()->GetLe32();
        read = moov.ReadData(in.reader(), size - 8, &context);
    }

    // The walk's times, converted for the host as the demux instance converts them.
    std::vector<long long> WalkTimes() {
        std::vector<long long> times;
        Walker().ReadyToDemux();
        BoxBase::SAMPLE s(0);
        while (times.size() < 40 && Walker().GetNextSampleInfo(&s, 1))
            times.push_back(ToHostTime(s.m_llTime, s.m_nTimescale));
        return times;
    }

    // The sound path's times, one sample (one chunk) per block.
    std::vector<long long> SoundTimes() {
        std::vector<long long> times;
        SoundStream sound(*context.GetTrack(1));
        MEDIA_BLOCK block{};
        long long offset = 0;
        int size = 0;
        while (times.size() < 40 && sound.GetBlock(&block, 1000, &offset, &size)) times.push_back(block.llTimeStamp);
        return times;
    }

    // The walk over the movie box, made once the box is read.
    MovieWalk& Walker() {
        if (!walk) walk = std::make_unique<MovieWalk>(moov);
        return *walk;
    }

    Mp4Context context;
    BoxMOOV moov;
    std::unique_ptr<MovieWalk> walk;
    int read = 0;
};

class BothPaths : public testing::TestWithParam<TwoPathCase> {};

TEST_P(BothPaths, PlayTheEditListAlike) {
    const TwoPathCase& c = GetParam();
    SoundMovie walk(c);
    ASSERT_TRUE(walk.read);
    EXPECT_EQ(walk.WalkTimes(), c.times);
    SoundMovie sound(c);
    EXPECT_EQ(sound.SoundTimes(), c.times);

    SoundMovie walkSeek(c);
    walkSeek.Walker().ReadyToDemux();
    EXPECT_EQ(walkSeek.Walker().Seek(c.seekTo, 1, 0), c.walkReached);
    SoundMovie soundSeek(c);
    EXPECT_EQ(SoundStream(*soundSeek.context.GetTrack(1)).Seek(c.seekTo, 0), c.soundReached);
}

INSTANTIATE_TEST_SUITE_P(
    EditRule, BothPaths,
    testing::Values(
        // Before the media time but less than a second: 0 whole seconds into the edit,
        // delivered at 0.
        TwoPathCase{"HalfASecondBeforeTheMediaTime",
                    10,
                    10,
                    10,
                    5,
                    {{50, 5}},
                    {0, 0, 5000000, 10000000, 15000000, 20000000, 25000000, 30000000, 35000000, 40000000},
                    20000000,
                    20000000,
                    20000000},
        // Up to 2.5 s before the media time: the whole seconds truncate toward zero, all
        // within the edit, all delivered at 0.
        TwoPathCase{"ASecondAndAHalfBeforeTheMediaTime", 10, 10, 6, 5, {{50, 25}}, {0, 0, 0, 0, 0, 0}, 0, 0, 0},
        // Samples a second and more beyond a 1.5 s edit move on to the next; that edit
        // replays media and holds what starts within its own 0.5 s.
        TwoPathCase{"AFullSecondBeyondTheEdit",
                    10,
                    600,
                    40,
                    1,
                    {{900, 0}, {300, 0}},
                    {0,        1000000,  2000000,  3000000,  4000000,  5000000,  6000000,  7000000,  8000000,
                     9000000,  10000000, 11000000, 12000000, 13000000, 14000000, 15000000, 16000000, 17000000,
                     18000000, 19000000, 15000000, 16000000, 17000000, 18000000, 19000000},
                    18000000,
                    18000000,
                    18000000},
        // A negative length (the top bit of a 32-bit duration) holds no sample at or after
        // the edit's media time; the next edit then starts that far before the movie's start.
        TwoPathCase{"NegativeEditLength",
                    10,
                    10,
                    5,
                    5,
                    {{0x80000000u, 0}, {40, 10}},
                    {-2147483648000000, -2147483643000000, -2147483638000000},
                    10000000,
                    // Past the media's end the walk lands on its last sample, the sound path at the end.
                    -2147483638000000,
                    -2147483633000000},
        // A movie timescale of 0 is read as 1: the empty edit delays the media by 10 s.
        TwoPathCase{"ZeroMovieTimescale",
                    10,
                    0,
                    30,
                    1,
                    {{10, -1}, {20, 0}},
                    {100000000, 101000000, 102000000, 103000000, 104000000, 105000000, 106000000, 107000000,
                     108000000, 109000000, 110000000, 111000000, 112000000, 113000000, 114000000, 115000000,
                     116000000, 117000000, 118000000, 119000000, 120000000, 121000000, 122000000, 123000000,
                     124000000, 125000000, 126000000, 127000000, 128000000, 129000000},
                    // Inside the empty edit: the answer is the time of the block that follows.
                    15000000,
                    100000000,
                    100000000},
        // The one edit of a fragmenting packager: duration 0 plays the media from its
        // media time to the end, not a second of it.
        TwoPathCase{
            "ZeroLengthEditRunsToTheEnd",
            10,
            10,
            30,
            1,
            {{0, 5}},
            {0,        0,        0,        0,        0,        0,        1000000,  2000000,  3000000,  4000000,
             5000000,  6000000,  7000000,  8000000,  9000000,  10000000, 11000000, 12000000, 13000000, 14000000,
             15000000, 16000000, 17000000, 18000000, 19000000, 20000000, 21000000, 22000000, 23000000, 24000000},
            20000000,
            20000000,
            20000000},
        // A media timescale of 0 counts as no time: everything stays in its edit at 0.
        TwoPathCase{"ZeroMediaTimescale", 0, 10, 3, 5, {{10, -1}, {10, 0}}, {0, 0, 0}, 5000000, 0, 0}),
    [](const testing::TestParamInfo<TwoPathCase>& test) { return std::string(test.param.name); });

}  // namespace
