// Composition offsets: the ctts table as read and as fragments grow it, and where a
// track enters an edit whose media time skips a large composition delay, through the
// demux instance in both delivery modes and in seeks.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "boxes/ctts.h"
#include "boxes/stbl.h"
#include "boxes/stts.h"
#include "boxes/time_units.h"
#include "boxes/trun.h"
#include "demux/mp4_demux.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::CttsBox;
using boxtest::Feed;
using boxtest::MdatAt;
using boxtest::MemoryFile;
using boxtest::MovieEdit;
using boxtest::MovieTrack;

namespace {

std::vector<int> Offsets(BoxCTTS& ctts, int samples) {
    std::vector<int> out;
    for (int i = 0; i < samples; ++i) out.push_back(ctts.GetOffset(i));
    return out;
}

}  // namespace

TEST(CompositionOffsets, BothVersionsReadSignedOffsetsRowByRow) {
    for (uint8_t version : {uint8_t{0}, uint8_t{1}}) {
        Mp4Context ctx;
        BoxCTTS ctts;
        // -1024 in a version-0 box, as many writers put it there.
        ASSERT_EQ(Feed(ctts, CttsBox({{2, -1024}, {0, 7}, {3, 512}}, version), &ctx), 1);
        EXPECT_EQ(ctts.GetSampleCount(), 5);
        EXPECT_EQ(Offsets(ctts, 7), (std::vector<int>{-1024, -1024, 512, 512, 512, 0, 0})) << int(version);
        // Backwards from the cursor as well as forwards.
        EXPECT_EQ(ctts.GetOffset(1), -1024);
        EXPECT_EQ(ctts.GetOffset(4), 512);
        EXPECT_EQ(ctts.GetOffset(-1), 0);
        // A row of no samples offsets none.
        EXPECT_EQ(ctts.MinOffset(), -1024);
        EXPECT_EQ(ctts.MaxOffset(), 512);
    }
}

TEST(CompositionOffsets, RowsAreThoseTheBoxHolds) {
    Bytes box;
    box.FullBox("ctts", 0, 0, [](Bytes& p) { p.U32(1000000).U32(3).U32(90).U32(2).U32(95).U32(4); });
    Mp4Context ctx;
    BoxCTTS ctts;
    ASSERT_EQ(Feed(ctts, box, &ctx), 1);
    EXPECT_EQ(ctts.Rows().size(), 2u);  // the last 4 bytes are no whole row
    EXPECT_EQ(ctts.GetSampleCount(), 5);
    EXPECT_EQ(Offsets(ctts, 6), (std::vector<int>{90, 90, 90, 95, 95, 0}));
}

TEST(CompositionOffsets, FragmentRunsAppendAfterTheSamplesBeforeThem) {
    BoxSTBL stbl;
    stbl.m_pSTTS = std::make_unique<BoxSTTS>();
    ASSERT_EQ(Feed(*stbl.m_pSTTS, boxtest::SttsBox({{3, 512}}), nullptr), 1);

    // The time table receives a run's samples, then its offsets follow.
    auto merge = [&stbl](const Bytes& runBox) {
        BoxTRUN run;
        ASSERT_EQ(Feed(run, runBox, nullptr), 1);
        for (unsigned int i = 0; i < run.m_nSampleCount; ++i) stbl.m_pSTTS->AppendTime(512);
        stbl.AppendCompositionOffsets(run, run.m_nSampleCount);
    };
    Bytes plain;
    plain.FullBox("trun", 0, BoxTRUN::kSampleSize, [](Bytes& p) { p.U32(2).U32(10).U32(10); });
    merge(plain);  // no offsets anywhere yet: no table
    EXPECT_EQ(stbl.m_pCTTS, nullptr);

    Bytes offsets;
    offsets.FullBox("trun", 1, BoxTRUN::kSampleSize | BoxTRUN::kSampleCompositionOffset,
                    [](Bytes& p) { p.U32(3).U32(10).U32(0xFFFFFE00).U32(10).U32(1024).U32(10).U32(1024); });
    merge(offsets);
    merge(plain);  // offsets now known: these samples are presented at their decode time
    ASSERT_NE(stbl.m_pCTTS, nullptr);
    EXPECT_TRUE(stbl.HasCompositionOffsets());
    EXPECT_EQ(Offsets(*stbl.m_pCTTS, 10), (std::vector<int>{0, 0, 0, 0, 0, -512, 1024, 1024, 0, 0}));
    EXPECT_EQ(stbl.m_pCTTS->Rows().size(), 4u);  // runs of equal offsets share a row

    // Offsets for more samples than the tables hold belong to none of them.
    stbl.m_pCTTS->CoverSamples(6);
    EXPECT_EQ(Offsets(*stbl.m_pCTTS, 8), (std::vector<int>{0, 0, 0, 0, 0, -512, 0, 0}));
    EXPECT_EQ(stbl.m_pCTTS->MaxOffset(), 0);
}

namespace {

// 8.5 s of pictures at 30 ticks a second, one byte each (its own number), key frames
// every 30 samples; presented in the order I B P (offsets 1, 2, 0) after a composition
// delay of 90 ticks (3 s), which the edit skips: the first picture is presented at
// media time 91.
const int kSamples = 255;
const int32_t kFirstPresented = 91;

MovieTrack DelayedPictures(std::vector<MovieEdit> edits) {
    std::vector<uint32_t> chunks;
    for (int i = 0; i < kSamples; ++i) chunks.push_back(MdatAt(static_cast<uint32_t>(i)));
    MovieTrack t = boxtest::OnePerChunk(1, "vide", "avc1", chunks, 1);
    for (int i = 0; i < kSamples; i += 3) t.ctts.insert(t.ctts.end(), {{1, 91}, {1, 92}, {1, 90}});
    for (uint32_t key = 1; key <= kSamples; key += 30) t.sync.push_back(key);
    t.edits = std::move(edits);
    return t;
}

const std::vector<MovieEdit> kSkipDelay = {{6000, kFirstPresented}};              // 10 s at movie timescale 600
const std::vector<MovieEdit> kEmptyFirst = {{600, -1}, {6000, kFirstPresented}};  // 1 s of nothing first

struct Opened {
    explicit Opened(const std::vector<MovieEdit>& edits)
        : memory(boxtest::Mp4File(boxtest::Counting(kSamples), boxtest::Moov({DelayedPictures(edits)}))) {
        ready = demux.Init(memory.Reader(), DEMUX_STYLE_DEFAULT) && demux.ReadyToDemux();
    }
    // The number of the picture delivered next and its time stamp; -1 when none.
    std::pair<int, long long> Next(bool perStream) {
        MEDIA_BLOCK block{};
        block.dwStreamType = AV_STREAM_TYPE_VIDEO;
        block.dwStreamID = 1;
        block.pData = &byte;
        if (demux.GetBlock(&block, perStream ? STREAM_GET_BY_ID : STREAM_GET_ANY) != 1) return {-1, 0};
        return {byte, block.llTimeStamp};
    }
    MemoryFile memory;
    Mp4Demux demux;
    bool ready = false;
    uint8_t byte = 0;
};

long long HostTime(long long ticks) { return ticks * kHostTicksPerSecond / 30; }

}  // namespace

TEST(CompositionDelay, TrackStartsOnItsFirstPresentedPicture) {
    for (bool perStream : {false, true}) {
        // Behind an empty edit the track enters its edit at the edit's media time: the
        // picture presented then is decoded first of all.
        Opened o(kEmptyFirst);
        ASSERT_TRUE(o.ready);
        EXPECT_EQ(o.Next(perStream), std::make_pair(0, 1LL * kHostTicksPerSecond)) << perStream;
        EXPECT_EQ(o.Next(perStream), std::make_pair(1, 1LL * kHostTicksPerSecond));
        int delivered = 2;
        while (o.Next(perStream).first >= 0) ++delivered;
        EXPECT_EQ(delivered, kSamples);
    }
}

TEST(CompositionDelay, SeeksLandOnTheKeyFrameOfThePicturePresentedAtTheTime) {
    struct Case {
        std::vector<MovieEdit> edits;
        long long target;  // 100-ns units
        int picture;       // the picture delivered next
    };
    // Key frame k*30 is presented at media time k*30 + 91, k seconds into the edit.
    const std::vector<Case> cases = {
        {kSkipDelay, 0, 0},
        {kSkipDelay, 19000000, 30},                      // 1.9 s: the key frame presented at 1 s
        {kSkipDelay, 60000000, 180},                     // exactly when key frame 180 is presented
        {kSkipDelay, 100LL * kHostTicksPerSecond, 240},  // past the end: the last key frame
        {kEmptyFirst, 0, 0},                             // inside the empty edit
        {kEmptyFirst, 70000000, 180},                    // 6 s into the edit after 1 s of nothing
    };
    for (const Case& c : cases) {
        for (bool perStream : {false, true}) {
            Opened o(c.edits);
            ASSERT_TRUE(o.ready);
            const long long reached = o.demux.Seek(c.target, 0, 1);
            const std::pair<int, long long> next = o.Next(perStream);
            EXPECT_EQ(next.first, c.picture) << c.target << (perStream ? " per stream" : " interleaved");
            // Blocks keep their decode times through the edit; the answer is the next block's.
            const long long start = c.edits.size() > 1 ? 30 : 0;
            EXPECT_EQ(next.second, HostTime(start + std::max(c.picture - kFirstPresented, 0))) << c.target;
            EXPECT_EQ(reached, next.second) << c.target;
        }
    }
}
