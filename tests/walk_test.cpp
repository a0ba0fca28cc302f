// The sample walk through the movie box: interleaving by file offset, the end rule,
// key-frame seeking, edit lists and tracks that are never delivered.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moov.h"
#include "boxes/stbl.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"
#include "demux/sample_walk.h"
#include "support/box_writer.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

const uint32_t kMovieTimescale = 600;

using Edit = boxtest::MovieEdit;
using TrackSpec = boxtest::MovieTrack;

// One sample per chunk at each of `offsets`, all `size` bytes long and `delta` ticks;
// video tracks carry mp4v entries, sound tracks mp4a, any other handler a text entry.
TrackSpec OneSamplePerChunk(uint32_t id, const char* handler, std::vector<uint32_t> offsets, uint32_t size = 10,
                            uint32_t delta = 1) {
    std::string kind = handler;
    const char* format = kind == "vide" ? "mp4v" : kind == "soun" ? "mp4a" : "text";
    return boxtest::OnePerChunk(id, handler, format, std::move(offsets), size, delta);
}

Bytes Movie(const std::vector<TrackSpec>& tracks) { return boxtest::Moov(tracks, kMovieTimescale); }

// A movie read from its bytes and made ready, as the demux instance does.
class Walk {
public:
    explicit Walk(const std::vector<TrackSpec>& tracks) {
        MemoryInput in(Movie(tracks).data());
        long long size = in.reader()->GetBe32();
        in.reader()->GetLe32();
        read = moov.ReadData(in.reader(), size - 8, &context);
        ready = Walker().ReadyToDemux();
    }

    // Offsets of the samples delivered until the walk ends (at most `limit`).
    std::vector<long long> Offsets(int trackID = 0, int limit = 100) {
        std::vector<long long> offsets;
        BoxBase::SAMPLE s(0);
        while (limit-- > 0 && (trackID ? Walker().GetNextSampleInfo(&s, trackID) : Walker().GetNextSampleInfo(&s)))
            offsets.push_back(s.m_llOffset);
        return offsets;
    }

    // Presentation times (media timescale) of one track's samples until it ends.
    std::vector<long long> Times(int trackID, int limit = 100) {
        std::vector<long long> times;
        BoxBase::SAMPLE s(0);
        while (limit-- > 0 && Walker().GetNextSampleInfo(&s, trackID)) times.push_back(s.m_llTime);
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
    int ready = 0;
};

using Offsets = std::vector<long long>;

TEST(Walk, InterleavesByFileOffsetAndEndsWithTheFirstTrackToEnd) {
    Walk walk({OneSamplePerChunk(1, "vide", {100, 300, 500}), OneSamplePerChunk(2, "soun", {200, 400})});
    ASSERT_TRUE(walk.read);
    ASSERT_TRUE(walk.ready);

    BoxBase::SAMPLE s(0);
    ASSERT_TRUE(walk.Walker().GetNextSampleInfo(&s));
    EXPECT_EQ(s.m_llOffset, 100);
    EXPECT_EQ(s.m_nTrackID, 1);
    EXPECT_EQ(s.m_bVideo, 1);
    EXPECT_EQ(s.m_nTimescale, 30);
    EXPECT_EQ(s.m_nSize, 10);
    ASSERT_TRUE(walk.Walker().GetNextSampleInfo(&s));
    EXPECT_EQ(s.m_llOffset, 200);
    EXPECT_EQ(s.m_nTrackID, 2);
    EXPECT_EQ(s.m_bVideo, 0);
    // The sound track's last sample (400) ends the walk for the video track too.
    EXPECT_EQ(walk.Offsets(), (Offsets{300, 400}));
    EXPECT_EQ(walk.Offsets(1), Offsets{});
}

TEST(Walk, EqualOffsetsGoToTheLowerTrackID) {
    // Track 2 comes first in the file; the choice still follows the ID.
    Walk walk({OneSamplePerChunk(2, "soun", {100, 300}), OneSamplePerChunk(1, "vide", {100, 200, 400})});
    BoxBase::SAMPLE s(0);
    ASSERT_TRUE(walk.Walker().GetNextSampleInfo(&s));
    EXPECT_EQ(s.m_nTrackID, 1);
    ASSERT_TRUE(walk.Walker().GetNextSampleInfo(&s));
    EXPECT_EQ(s.m_nTrackID, 2);
    EXPECT_EQ(s.m_llOffset, 100);
}

TEST(Walk, SamplesOfAChunkFollowEachOther) {
    TrackSpec t;
    t.stts = {{5, 1}};
    t.stsc = {{1, 3, 1}, {2, 2, 1}};
    t.sizes = {10, 10, 10, 10, 10};
    t.chunks = {1000, 5000};
    Walk walk({t});
    EXPECT_EQ(walk.Offsets(1), (Offsets{1000, 1010, 1020, 5000, 5010}));
}

TEST(Walk, SeeksToTheKeyFrameAtOrBeforeTheTime) {
    // 90 samples at 30 per second; sample i lies at offset 1000 + i.
    TrackSpec t;
    t.stts = {{90, 1}};
    t.stsc = {{1, 90, 1}};
    t.sizes.assign(90, 1);
    t.chunks = {1000};
    t.sync = {1, 31, 61};
    Walk keyed({t});
    EXPECT_EQ(keyed.Walker().Seek(15000000, 1, 0), 10000000);
    EXPECT_EQ(keyed.Offsets(1, 1), Offsets{1030});

    t.sync.clear();
    Walk every({t});
    EXPECT_EQ(every.Walker().Seek(15000000, 1, 0), 15000000);
    EXPECT_EQ(every.Offsets(1, 1), Offsets{1045});
}

TEST(Walk, SeekPastTheEndLandsOnTheLastKeyFrame) {
    // Without a sync table every sample is a key frame: the last one follows the seek.
    Walk walk({OneSamplePerChunk(1, "vide", {100, 200, 300}), OneSamplePerChunk(2, "soun", {150, 250, 350})});
    EXPECT_EQ(walk.Walker().Seek(100 * kHostTicksPerSecond, 1, 0), 2 * kHostTicksPerSecond / 30);
    EXPECT_EQ(walk.Offsets(1), Offsets{300});
    // Its last sample delivered, the walk has ended.
    EXPECT_EQ(walk.Offsets(2), Offsets{});
}

TEST(Walk, SeekToZeroRestartsEveryTrackAndClearsTheEnd) {
    TrackSpec edited = OneSamplePerChunk(2, "soun", {200, 400}, 10, 1000);
    edited.timescale = 1000;
    edited.edits = {{600, -1}, {1200, 0}};  // 1 s of nothing, then the media
    Walk walk({OneSamplePerChunk(1, "vide", {100, 300, 500}), edited});
    EXPECT_EQ(walk.Offsets(), (Offsets{100, 200, 300, 400}));

    EXPECT_EQ(walk.Walker().Seek(0, 1, 0), 0);
    EXPECT_EQ(walk.Offsets(), (Offsets{100, 200, 300, 400}));
    walk.Walker().Seek(0, 1, 0);
    // The edited track starts again at its first edit: 1 s in, not beyond its edits.
    EXPECT_EQ(walk.Times(2), (std::vector<long long>{1000, 2000}));

    EXPECT_EQ(walk.Walker().Seek(0, 7, 0), -1);  // no such track, yet every track restarted
    EXPECT_EQ(walk.Offsets(1), (Offsets{100, 300, 500}));
}

struct EditCase {
    const char* name;
    uint32_t timescale;
    std::vector<std::array<uint32_t, 2>> stts;
    std::vector<Edit> edits;
    std::vector<long long> times;  // presentation times delivered, media timescale
};

class EditLists : public testing::TestWithParam<EditCase> {};

TEST_P(EditLists, ShiftTheSampleTimes) {
    const EditCase& c = GetParam();
    TrackSpec t;
    t.timescale = c.timescale;
    t.stts = c.stts;
    uint32_t samples = 0;
    for (const auto& row : c.stts) samples += row[0];
    t.stsc = {{1, samples, 1}};
    t.sizes.assign(samples, 1);
    t.chunks = {1000};
    t.edits = c.edits;
    Walk walk({t});
    ASSERT_TRUE(walk.ready);
    EXPECT_EQ(walk.Times(1, 12), c.times);
}

INSTANTIATE_TEST_SUITE_P(
    Walk, EditLists,
    testing::Values(
        // An empty edit of 1 s delays the media by 1 s.
        EditCase{"EmptyEditFirst", 1000, {{3, 100}}, {{600, -1}, {6000, 0}}, {1000, 1100, 1200}},
        // Media time 500: samples before it are delivered at 0, the one at 600 at 100.
        EditCase{"MediaTimeOffset", 1000, {{8, 100}}, {{6000, 500}}, {0, 0, 0, 0, 0, 0, 100, 200}},
        // An edit of 1.5 s holds the sample at 1999 (1 whole second in) but not the one
        // at 2000, which moves the walk to the second edit: the media again from 0, 1.5 s on,
        // whose 0.5 s then no longer holds the sample at 1999.
        EditCase{"WholeSecondRule", 1000, {{1, 1999}, {2, 1}}, {{900, 0}, {300, 0}}, {0, 1999, 1500}},
        // Edits that can hold no sample (negative lengths) are passed, then the track ends.
        EditCase{"EditsThatHoldNothing", 1000, {{3, 100}}, {{0x80000000u, 0}, {0x80000000u, 100}}, {}},
        // A media timescale of 0 counts as no time: the samples stay in their edit.
        EditCase{"ZeroMediaTimescale", 0, {{3, 100}}, {{600, -1}, {600, 0}}, {0, 100, 200}}),
    [](const testing::TestParamInfo<EditCase>& test) { return std::string(test.param.name); });

TEST(Walk, ManyEditsThatHoldNoSampleEndTheTrackOnce) {
    TrackSpec t = OneSamplePerChunk(1, "vide", {100, 200});
    t.edits.assign(20000, Edit{0x80000000u, 0});
    Walk walk({t});
    BoxBase::SAMPLE s(0);
    EXPECT_EQ(walk.Walker().GetNextSampleInfo(&s), 0);
    EXPECT_EQ(walk.Walker().GetNextSampleInfo(&s), 0);
}

TEST(Walk, SeekWithEditsLandsInTheEditInForce) {
    // Movie: 1 s empty, then the media from 0.5 s for 10 s. Media timescale 1000, one
    // sample per 100 ticks, key frames every 5 samples.
    TrackSpec t;
    t.timescale = 1000;
    t.stts = {{100, 100}};
    t.stsc = {{1, 100, 1}};
    t.sizes.assign(100, 1);
    t.chunks = {1000};
    t.sync = {1, 6, 11, 16};
    t.edits = {{600, -1}, {6000, 500}};
    Walk walk({t});
    // 2.2 s is 1.2 s into the second edit: media 1700, key frame at 1500, shown at 2.0 s.
    EXPECT_EQ(walk.Walker().Seek(22000000, 1, 0), 20000000);
    EXPECT_EQ(walk.Times(1, 2), (std::vector<long long>{2000, 2100}));
}

TEST(Walk, TracksOtherThanVideoAndSoundAreNeverDelivered) {
    Walk hintOnly({OneSamplePerChunk(1, "hint", {100})});
    EXPECT_TRUE(hintOnly.read);
    EXPECT_FALSE(hintOnly.ready);
    EXPECT_EQ(hintOnly.Offsets(), Offsets{});

    Walk walk({OneSamplePerChunk(1, "text", {100, 200}), OneSamplePerChunk(2, "vide", {150, 250})});
    EXPECT_TRUE(walk.ready);
    EXPECT_EQ(walk.Offsets(1), Offsets{});
    EXPECT_EQ(walk.Offsets(), (Offsets{150, 250}));
}

TEST(Walk, TracksOfOtherHandlersSeekThroughTheirTables) {
    // Text, hint and timecode tracks are in the map with complete tables: a seek answers
    // the time of the sample playing then, and still delivers nothing of them.
    for (const char* handler : {"text", "hint", "tmcd"}) {
        SCOPED_TRACE(handler);
        TrackSpec other = OneSamplePerChunk(1, handler, {100, 200, 300, 400}, 10, 250);
        other.timescale = 1000;
        Walk walk({other, OneSamplePerChunk(2, "vide", {150, 250})});
        const long long second = 10000000;
        EXPECT_EQ(walk.Walker().Seek(second * 6 / 10, 1, 0), second / 2);  // the sample from 0.5 s
        EXPECT_EQ(walk.Walker().Seek(0, 1, 0), 0);
        EXPECT_EQ(walk.Offsets(1), Offsets{});
        EXPECT_EQ(walk.Offsets(), (Offsets{150, 250}));
    }
    // Without its chunk offsets a track cannot be seeked.
    TrackSpec incomplete = OneSamplePerChunk(1, "text", {100});
    incomplete.withChunkOffsets = false;
    Walk walk({incomplete, OneSamplePerChunk(2, "vide", {150})});
    EXPECT_EQ(walk.Walker().Seek(10000000, 1, 0), -1);
    EXPECT_EQ(walk.Walker().Seek(0, 1, 0), -1);
}

TEST(Walk, TracksWithoutSamplesAreLeftOut) {
    TrackSpec noSamples = OneSamplePerChunk(1, "vide", {});
    TrackSpec noChunks = OneSamplePerChunk(2, "soun", {100});
    noChunks.chunks.clear();
    Walk walk({noSamples, noChunks, OneSamplePerChunk(3, "vide", {300, 400})});
    EXPECT_EQ(walk.Offsets(1), Offsets{});
    EXPECT_EQ(walk.Walker().Seek(0, 3, 0), 0);
    EXPECT_EQ(walk.Offsets(), (Offsets{300, 400}));
}

TEST(Walk, UnknownTracksAreRefused) {
    Walk walk({OneSamplePerChunk(1, "vide", {100})});
    BoxBase::SAMPLE s(0);
    EXPECT_EQ(walk.Walker().GetNextSampleInfo(&s, 5), 0);
    EXPECT_EQ(walk.Walker().Seek(10000000, 5, 0), -1);
    EXPECT_EQ(walk.moov.m_mapTracks.count(5), 0u);
}

// A real file: its movie box found among the top-level boxes and walked.
TEST(Walk, WalksARealFileInFileOrder) {
    std::ifstream file(std::string(CORPUS_DIR) + "/Bento4__video-h264-001.mp4", std::ios::binary);
    if (!file) GTEST_SKIP() << "corpus file absent";
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    long long fileSize = static_cast<long long>(bytes.size());

    auto readMovie = [&](Mp4Context& context, BoxMOOV& moov) {
        MemoryInput in(bytes);
        while (in.reader()->GetPos() + 8 <= fileSize) {
            long long start = in.reader()->GetPos();
            long long size = in.reader()->GetBe32();
            if (in.reader()->GetLe32() == FourCC("moov")) return moov.ReadData(in.reader(), size - 8, &context);
            if (size < 8) return 0;
            in.reader()->SetPos(start + size);
        }
        return 0;
    };

    // Track 1 is video (54 samples), track 2 sound (78 samples); ffprobe agrees.
    Mp4Context context;
    BoxMOOV moov;
    ASSERT_TRUE(readMovie(context, moov));
    MovieWalk walker(moov);
    auto Walker = [&]() -> MovieWalk& { return walker; };
    ASSERT_TRUE(Walker().ReadyToDemux());
    BoxBase::SAMPLE s(0);
    long long previous = 0;
    int delivered = 0;
    while (Walker().GetNextSampleInfo(&s)) {
        EXPECT_GE(s.m_llOffset, previous);
        EXPECT_LE(s.m_llOffset + s.m_nSize, fileSize);
        previous = s.m_llOffset;
        ++delivered;
    }
    EXPECT_GT(delivered, 54);
    EXPECT_LT(delivered, 54 + 78);

    EXPECT_EQ(Walker().Seek(0, 1, 0), 0);
    ASSERT_TRUE(Walker().GetNextSampleInfo(&s, 1));
    EXPECT_EQ(s.m_llOffset, 48);
    EXPECT_EQ(s.m_nSize, 3886);
    int video = 1;
    while (Walker().GetNextSampleInfo(&s, 1)) ++video;
    EXPECT_EQ(video, 54);
}

}  // namespace
