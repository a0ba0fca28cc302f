// The sample-table container: reading its children, the chunks a sound track's last
// chunk row stands for, and walking and seeking one track.
#include <gtest/gtest.h>

#include <vector>

#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stsc.h"
#include "boxes/stsd.h"
#include "boxes/stss.h"
#include "boxes/stts.h"
#include "support/table_boxes.h"
#include "support/table_walk.h"

using namespace boxtest;

namespace {

Bytes Stbl(const std::vector<Bytes>& children) {
    Bytes b;
    b.Box("stbl", [&](Bytes& p) {
        for (const Bytes& child : children) p.Append(child);
    });
    return b;
}

// Reads the container and stands in for the description reader, which is not part
// of these tests.
void ReadStbl(BoxSTBL& stbl, const Bytes& box, Mp4Context* ctx) {
    ASSERT_EQ(Feed(stbl, box, ctx), 1);
    if (!stbl.m_pSTSD) stbl.m_pSTSD = std::make_unique<BoxSTSD>();
}

struct Delivered {
    long long offset, time;
    int size, duration;
    bool operator==(const Delivered& o) const {
        return offset == o.offset && time == o.time && size == o.size && duration == o.duration;
    }
};

std::vector<Delivered> Walk(TableWalk& stbl) {
    std::vector<Delivered> out;
    BoxBase::SAMPLE s(0);
    for (int guard = 0; guard < 1000 && stbl.GetSampleInfo(&s); ++guard) {
        out.push_back({s.m_llOffset, s.m_llTime, s.m_nSize, s.m_nDuration});
        if (!stbl.Next()) break;
    }
    return out;
}

}  // namespace

TEST(Stbl, WalksSamplesThroughTheirChunks) {
    TrackContext t("vide");
    BoxSTBL stbl;
    Bytes ctts;
    ctts.FullBox("ctts", 0, 0, [](Bytes& p) { p.U32(1).U32(5).U32(99); });  // not used
    Bytes stsd;
    stsd.FullBox("stsd", 0, 0, [](Bytes& p) { p.U32(0); });
    ReadStbl(stbl,
             Stbl({stsd, SttsBox({{3, 10}, {2, 20}}), ctts, StscBox({{1, 3, 1}, {2, 2, 1}}),
                   StszBox(0, 5, {10, 10, 10, 7, 8}), StcoBox({1000, 5000})}),
             &t.ctx);
    BoxBase::SAMPLE s(0);
    TableWalk stblWalk(stbl);
    ASSERT_EQ(stblWalk.Ready(), 1);
    std::vector<Delivered> expected = {
        {1000, 0, 10, 10}, {1010, 10, 10, 10}, {1020, 20, 10, 10}, {5000, 30, 7, 20}, {5007, 50, 8, 20}};
    EXPECT_EQ(Walk(stblWalk), expected);
    EXPECT_EQ(stblWalk.GetSampleInfo(&s), 0);  // past the last sample
    EXPECT_EQ(stblWalk.Next(), 0);
}

TEST(Stbl, NotReadyWithoutEveryTable) {
    TrackContext t("vide");
    BoxSTBL noDescription;
    ASSERT_EQ(Feed(noDescription, Stbl({SttsBox({{1, 1}}), StscBox({{1, 1, 1}}), StszBox(4, 1), StcoBox({8})}), &t.ctx),
              1);
    BoxBase::SAMPLE s(0);
    TableWalk noDescriptionWalk(noDescription);
    EXPECT_EQ(noDescriptionWalk.Ready(), 0);

    BoxSTBL noOffsets;
    ReadStbl(noOffsets, Stbl({SttsBox({{1, 1}}), StscBox({{1, 1, 1}}), StszBox(4, 1)}), &t.ctx);
    TableWalk noOffsetsWalk(noOffsets);
    EXPECT_EQ(noOffsetsWalk.Ready(), 0);
    EXPECT_EQ(noOffsetsWalk.Seek(5), 0);
}

TEST(Stbl, PositionsWithoutSamplesAreNeverDelivered) {
    TrackContext t("vide");
    BoxBase::SAMPLE s(0);
    BoxSTBL emptyOffsets;  // no chunk for sample 0
    ReadStbl(emptyOffsets, Stbl({SttsBox({{3, 1}}), StscBox({{1, 3, 1}}), StszBox(4, 3), StcoBox({})}), &t.ctx);
    TableWalk emptyOffsetsWalk(emptyOffsets);
    ASSERT_EQ(emptyOffsetsWalk.Ready(), 1);
    EXPECT_EQ(emptyOffsetsWalk.GetSampleInfo(&s), 0);
    EXPECT_EQ(emptyOffsetsWalk.Next(), 0);  // the missing chunk does not turn into an offset

    BoxSTBL noSamples;
    ReadStbl(noSamples, Stbl({SttsBox({}), StscBox({{1, 3, 1}}), StszBox(4, 0), StcoBox({100})}), &t.ctx);
    TableWalk noSamplesWalk(noSamples);
    ASSERT_EQ(noSamplesWalk.Ready(), 1);
    EXPECT_EQ(noSamplesWalk.GetSampleInfo(&s), 0);

    BoxSTBL fewChunks;  // the chunk table ends before the samples do
    ReadStbl(fewChunks, Stbl({SttsBox({{6, 1}}), StscBox({{1, 2, 1}}), StszBox(4, 6), StcoBox({100, 200})}), &t.ctx);
    TableWalk fewChunksWalk(fewChunks);
    ASSERT_EQ(fewChunksWalk.Ready(), 1);
    EXPECT_EQ(Walk(fewChunksWalk).size(), 4u);
}

TEST(Stbl, SeekLandsOnTheKeyFrameAtOrBefore) {
    TrackContext t("vide");
    t.track->m_nTimescale = 30;
    BoxSTBL stbl;
    // 90 frames of 1 tick, 30 per chunk, 100 bytes each; key frames 1, 31, 61.
    ReadStbl(stbl,
             Stbl({SttsBox({{90, 1}}), StscBox({{1, 30, 1}}), StszBox(100, 90), StcoBox({10000, 20000, 30000}),
                   StssBox({1, 31, 61})}),
             &t.ctx);
    BoxBase::SAMPLE s(0);
    TableWalk stblWalk(stbl);
    ASSERT_EQ(stblWalk.Ready(), 1);
    EXPECT_EQ(stblWalk.Seek(45), 30);  // 1.5 s
    ASSERT_EQ(stblWalk.GetSampleInfo(&s), 1);
    EXPECT_EQ(s.m_llOffset, 20000);
    EXPECT_EQ(s.m_llTime, 30);
    EXPECT_EQ(stblWalk.Seek(5), 0);  // backwards
    EXPECT_EQ(stblWalk.Next(), 1);
    ASSERT_EQ(stblWalk.GetSampleInfo(&s), 1);
    EXPECT_EQ(s.m_llOffset, 10100);

    stbl.m_pSTSS.reset();  // without key frames: the sample playing at the time
    EXPECT_EQ(stblWalk.Seek(70), 70);
    ASSERT_EQ(stblWalk.GetSampleInfo(&s), 1);
    EXPECT_EQ(s.m_llOffset, 30000 + 10 * 100);
    EXPECT_EQ(stblWalk.Seek(-20), 0);  // before the first sample

    EXPECT_EQ(stblWalk.Seek(500), 90);  // past the end: no sample there
    EXPECT_EQ(stblWalk.GetSampleInfo(&s), 0);
    EXPECT_EQ(stblWalk.Next(), 0);
}

TEST(Stbl, SoundChunkRowsStandForEveryChunkAfterThem) {
    TrackContext t("soun", MP4_FILE_MODE_MOV);
    t.track->m_nSamplesPerPacket = 64;
    t.track->m_nCompressionID = -1;
    BoxSTBL stbl;
    ASSERT_EQ(Feed(stbl, Stbl({StscBox({{1, 12800, 1}, {2, 6400, 2}}), StcoBox({100, 200, 300, 400})}), &t.ctx), 1);
    // The rows stay as the box has them; the last one stands for chunks 2 to 4.
    ASSERT_EQ(stbl.m_pSTSC->GetEntryCount(), 2);
    EXPECT_EQ(stbl.m_pSTSC->m_nLastRowChunksTo, 4u);
    // The sound path counts packets: 200 in the first chunk, 100 in each after it.
    EXPECT_EQ(t.track->m_pSoundTables, &stbl);
    const SoundIndex& sound = stbl.Sound();
    ASSERT_EQ(sound.ChunkCount(), 4u);
    for (size_t chunk = 0; chunk < 4; ++chunk) {
        const unsigned first = chunk == 0 ? 0u : 200u + 100u * static_cast<unsigned>(chunk - 1);
        EXPECT_EQ(sound.ChunkAt(chunk).nFirstSample, first);
        EXPECT_EQ(sound.ChunkAt(chunk).nLastSample, first + (chunk == 0 ? 199u : 99u));
        EXPECT_EQ(sound.ChunkAt(chunk).llOffset, 100u * (chunk + 1));
    }

    // A count the box's row divides as a signed value: the chunks the row stands for
    // after its first divide it unsigned, as rows appended after the box's own do.
    BoxSTBL wide;
    ASSERT_EQ(Feed(wide, Stbl({StscBox({{1, 0x80000040u, 1}}), StcoBox({100, 200, 300})}), &t.ctx), 1);
    const SoundIndex& wideSound = wide.Sound();
    ASSERT_EQ(wideSound.ChunkCount(), 3u);
    const unsigned signedCount = static_cast<unsigned>(static_cast<int>(0x80000040u) / 64);
    EXPECT_EQ(wideSound.ChunkAt(1).nFirstSample, signedCount);
    EXPECT_EQ(wideSound.ChunkAt(2).nFirstSample, signedCount + 0x80000040u / 64);

    TrackContext video("vide");  // video tracks' rows stand for nothing the sound path reads
    BoxSTBL picture;
    ASSERT_EQ(Feed(picture, Stbl({StscBox({{1, 2, 1}}), StcoBox({100, 200, 300})}), &video.ctx), 1);
    EXPECT_EQ(picture.m_pSTSC->GetEntryCount(), 1);
    EXPECT_EQ(picture.m_pSTSC->m_nLastRowChunksTo, 0u);
}

TEST(Stbl, FailingChildEndsTheRead) {
    TrackContext t("vide");
    Bytes broken;
    broken.Sized(8, "stsz");  // no payload at all
    BoxSTBL stbl;
    EXPECT_EQ(Feed(stbl, Stbl({SttsBox({{1, 1}}), broken, StcoBox({8})}), &t.ctx), 0);
    EXPECT_NE(stbl.m_pSTTS, nullptr);  // read before the failure
    EXPECT_EQ(stbl.m_pSTCO, nullptr);  // never reached
    EXPECT_EQ(BoxSTBL().ReadData(nullptr, 0, nullptr), 0);
}
