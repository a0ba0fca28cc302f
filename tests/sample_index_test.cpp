// The sample index of a track against the tables' own lookups and the walk: real files
// of tests/data and its corrupt inputs, and crafted tables whose rows go back, hold no
// samples, or name sync samples out of order.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "boxes/ctts.h"
#include "boxes/moov.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/trak.h"
#include "demux/mp4_demux.h"
#include "host/streams.h"
#include "support/movie_builder.h"
#include "support/table_walk.h"

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name[0] == '.' || name.find(".tsv") != std::string::npos || name.find(".md") != std::string::npos)
                continue;
            if (name.find('.') == std::string::npos) continue;  // folders
            files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    return files;
}

// Every answer of the index for one track against the tables it was built from.
// Every answer of the index for one track against the tables it was built from and,
// where `walk`, against the walk of the box tree (corrupt inputs walk by rules of their own).
void ExpectIndexAnswersAsTheTables(BoxSTBL* tables, long long fileSize, bool walk) {
    const SampleIndex& index = tables->Index();
    const TrackCompleteness summary = index.Summarise(fileSize);
    if (BoxSTSZ* stsz = tables->m_pSTSZ.get()) {
        EXPECT_EQ(summary.nSamples, stsz->GetSampleCount());
        EXPECT_EQ(summary.llBytes, stsz->GetSizeSum(0, static_cast<int>(stsz->GetSampleCount())));
        EXPECT_EQ(summary.bAllKeyFrames, tables->m_pSTSS == nullptr);
    }

    const int count = static_cast<int>(std::min(summary.nSamples, 200000u)) + 2;
    std::vector<SampleFacts> a(static_cast<size_t>(count));
    const int got = index.Get(0, a.data(), count, fileSize);
    EXPECT_LE(got, static_cast<int>(summary.nSamples));
    for (int i = 0; i < got; ++i) {
        EXPECT_EQ(a[i].nSize, static_cast<unsigned int>(tables->m_pSTSZ->GetSampleSize(i))) << i;
        EXPECT_EQ(a[i].bKeyFrame, index.IsKeyFrame(static_cast<unsigned int>(i))) << i;
        if (::testing::Test::HasFailure()) return;
    }
    boxtest::TableWalk walker(*tables);
    if (walk && walker.Ready()) {
        BoxBase::SAMPLE sample(0);
        for (int i = 0; i < got && walker.GetSampleInfo(&sample); ++i, walker.Next()) {
            SCOPED_TRACE(i);
            EXPECT_EQ(a[i].llOffset, sample.m_llOffset);
            EXPECT_EQ(a[i].nSize, static_cast<unsigned int>(sample.m_nSize));
            EXPECT_EQ(a[i].nDuration, static_cast<unsigned int>(sample.m_nDuration));
            EXPECT_EQ(a[i].llDecodeTime, sample.m_llTime);
            if (::testing::Test::HasFailure()) return;
        }
    }
    // From a sample inside a chunk, as the facts entry points ask.
    for (int first : {1, got / 2, got - 1}) {
        if (first <= 0 || first >= got) continue;
        SampleFacts one;
        ASSERT_EQ(index.Get(static_cast<unsigned int>(first), &one, 1, fileSize), 1);
        EXPECT_EQ(one.llOffset, a[first].llOffset);
    }
    if (BoxSTTS* stts = tables->m_pSTTS.get()) {
        for (int i = 0; i < count + 3; ++i) {
            EXPECT_EQ(index.DecodeTime(static_cast<unsigned int>(i)), stts->GetPTS(i)) << i;
            EXPECT_EQ(index.Duration(static_cast<unsigned int>(i)),
                      static_cast<unsigned int>(stts->GetSampleDuration(i)))
                << i;
            if (::testing::Test::HasFailure()) return;
        }
    }
    if (BoxCTTS* ctts = tables->m_pCTTS.get()) {
        for (int i = 0; i < count + 3; ++i)
            EXPECT_EQ(index.CompositionOffset(static_cast<unsigned int>(i)), ctts->GetOffset(i)) << i;
    }
}

void ExpectEveryTrackOf(const std::string& path, bool walk) {
    SCOPED_TRACE(path);
    std::string error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, &error);
    ASSERT_TRUE(stream) << error;
    Mp4Demux demux;
    demux.LogRefusals(false);
    if (!demux.Init(stream->Reader(), DEMUX_STYLE_DEFAULT)) return;
    for (const auto& entry : demux.GetMovie()->m_mapTracks) {
        SCOPED_TRACE(entry.first);
        if (BoxSTBL* tables = entry.second->Tables()) ExpectIndexAnswersAsTheTables(tables, demux.GetFileSize(), walk);
    }
}

TEST(SampleIndex, AnswersAsTheTablesAndTheWalkOnEveryTestFile) {
    std::vector<std::string> files = FilesIn(TEST_DATA_DIR);
    ASSERT_GT(files.size(), 20u);
    for (const std::string& file : files) ExpectEveryTrackOf(file, true);
    for (const std::string& corrupt : FilesIn(std::string(TEST_DATA_DIR) + "/corrupt"))
        ExpectEveryTrackOf(corrupt, false);
}

// A movie of one track read as the demux instance reads it.
struct Opened {
    explicit Opened(const boxtest::MovieTrack& track) : bytes(boxtest::Moov({track}, 600).data()) {
        stream = std::make_unique<host::MemoryStream>(bytes.data(), bytes.size());
        demux.LogRefusals(false);
        opened = demux.Init(stream->Reader(), DEMUX_STYLE_DEFAULT);
    }
    BoxSTBL* Tables() { return demux.GetMovie()->m_mapTracks.begin()->second->Tables(); }
    std::vector<uint8_t> bytes;
    std::unique_ptr<host::MemoryStream> stream;
    Mp4Demux demux;
    bool opened = false;
};

boxtest::MovieTrack Crafted() {
    boxtest::MovieTrack t;
    t.stts = {{2, 10}, {0, 99}, {3, 20}};
    t.sizes = {5, 6, 7, 8, 9};
    t.chunks = {100, 200, 300};
    return t;
}

struct CraftedCase {
    const char* name;
    std::vector<std::array<uint32_t, 3>> stsc;
    std::vector<uint32_t> sync;
    std::vector<long long> offsets;  // every sample the index places, in order
};

class CraftedTables : public ::testing::TestWithParam<CraftedCase> {};

TEST_P(CraftedTables, PlaceTheSamplesAsTheTablesDo) {
    boxtest::MovieTrack track = Crafted();
    track.stsc = GetParam().stsc;
    track.sync = GetParam().sync;
    track.ctts = {{1, 4}, {0, 7}, {2, -3}};
    Opened movie(track);
    ASSERT_TRUE(movie.opened);
    ExpectIndexAnswersAsTheTables(movie.Tables(), 0, false);
    const SampleIndex& index = movie.Tables()->Index();
    std::vector<long long> offsets;
    SampleIndex::Cursor cursor;
    for (bool more = index.Seek(cursor, 0); more; more = index.Next(cursor)) offsets.push_back(cursor.llOffset);
    EXPECT_EQ(offsets, GetParam().offsets);
    // Composition offsets by their runs; the row of no samples covers none.
    EXPECT_EQ(index.CompositionOffset(0), 4);
    EXPECT_EQ(index.CompositionOffset(2), -3);
    EXPECT_EQ(index.CompositionOffset(3), 0);
    // Decode times run on over the time row of no samples.
    EXPECT_EQ(index.DecodeTime(2), 20);
    EXPECT_EQ(index.DecodeTime(4), 60);
    EXPECT_EQ(index.DecodeTime(9), 80);
    // Sync samples in any order name the same samples.
    for (unsigned int s = 0; s < 5; ++s) {
        bool listed = GetParam().sync.empty();
        for (uint32_t n : GetParam().sync) listed = listed || n == s + 1;
        EXPECT_EQ(index.IsKeyFrame(s), listed) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleIndex, CraftedTables,
    ::testing::Values(CraftedCase{"TwoPerChunk", {{1, 2, 1}}, {}, {100, 105, 200, 207, 300}},
                      CraftedCase{"RowsThatChange", {{1, 1, 1}, {2, 3, 1}}, {1, 4}, {100, 200, 206, 213, 300}},
                      // A row whose next row goes back covers nothing: the later row covers every chunk.
                      CraftedCase{"RowGoingBack", {{2, 2, 1}, {1, 4, 1}}, {3, 1}, {100, 105, 111, 118, 200}},
                      // The chunk before the first row's first chunk holds nothing.
                      CraftedCase{"FirstRowLater", {{2, 2, 1}}, {}, {200, 205, 300, 307}},
                      CraftedCase{"EmptyChunks", {{1, 0, 1}, {2, 5, 1}}, {5, 5, 2}, {200, 205, 211, 218, 226}}),
    [](const ::testing::TestParamInfo<CraftedCase>& c) { return std::string(c.param.name); });

}  // namespace
