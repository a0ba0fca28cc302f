// The sample-map extension as a host reaches it (dlopen, dlsym): every sample of every
// track with its file offset, size, decode time and key flag, against ffprobe's packets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "host/streams.h"
#include "io/fourcc.h"
#include "plugin/sample_map_api.h"
#include "support/ffprobe_oracle.h"

namespace {

// Loads the plugin anew for each test and reaches it through exported names alone, as a host
// would. A function that is built but not exported therefore fails here, although a directly
// linked test would pass.
class SampleMap : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes unresolved symbols fail at this line and not in the middle of a test;
        // RTLD_LOCAL keeps the plugin's symbols out of the lookups of libraries loaded later.
        library_ = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        open_ = reinterpret_cast<PFN_MP4_SAMPLE_MAP_OPEN>(dlsym(library_, "Mp4SampleMapOpen"));
        getTrack_ = reinterpret_cast<PFN_MP4_SAMPLE_MAP_GET_TRACK>(dlsym(library_, "Mp4SampleMapGetTrack"));
        next_ = reinterpret_cast<PFN_MP4_SAMPLE_MAP_NEXT>(dlsym(library_, "Mp4SampleMapNext"));
        close_ = reinterpret_cast<PFN_MP4_SAMPLE_MAP_CLOSE>(dlsym(library_, "Mp4SampleMapClose"));
        // dlsym gives null for a missing name. Stopping here keeps the bodies from calling through
        // a null pointer.
        ASSERT_TRUE(open_ && getTrack_ && next_ && close_);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when there may be no library to close. The four
        // function pointers are dead once it is closed.
        if (library_) dlclose(library_);
    }

    void* library_ = nullptr;
    PFN_MP4_SAMPLE_MAP_OPEN open_ = nullptr;
    PFN_MP4_SAMPLE_MAP_GET_TRACK getTrack_ = nullptr;
    PFN_MP4_SAMPLE_MAP_NEXT next_ = nullptr;
    PFN_MP4_SAMPLE_MAP_CLOSE close_ = nullptr;
};

struct MappedFile {
    const char* name;
    // Fragments add sync samples only to a sync table the movie header has; without one
    // every sample stays a sync sample, where ffprobe reads the fragments' sample flags.
    bool bEverySampleKey;
};

// Adds the parameter through the interface class because SampleMap already derives from
// ::testing::Test; TestWithParam would bring in that base a second time. SampleMap itself stays
// free for tests without a parameter.
class SampleMapOfRealFile : public SampleMap, public ::testing::WithParamInterface<MappedFile> {};

TEST_P(SampleMapOfRealFile, EverySampleAsFfprobeListsIt) {
    oracle::Probe probe;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(GetParam().name), &probe, &error)) << error;
    std::unique_ptr<host::FileStream> file = host::FileStream::Open(oracle::TestDataPath(GetParam().name), &error);
    ASSERT_TRUE(file) << error;
    void* map = open_(file->Reader());
    ASSERT_NE(map, nullptr);

    MP4_SAMPLE_MAP_TRACK track;
    int tracks = 0;
    // The index runs until the library answers 0, so the number of tracks is found by walking and
    // compared with ffprobe's after the loop.
    for (; getTrack_(map, tracks, &track); ++tracks) {
        SCOPED_TRACE("track " + std::to_string(track.dwTrackID));
        const oracle::Stream* stream = probe.StreamOfTrack(static_cast<int>(track.dwTrackID));
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(track.dwHandler, FourCC(stream->codecType == "video" ? "vide" : "soun"));
        EXPECT_EQ(track.nTimescale, stream->timeBaseDen);
        std::vector<oracle::Packet> packets = probe.PacketsOfTrack(static_cast<int>(track.dwTrackID));
        EXPECT_EQ(track.nSampleCount, packets.size());

        MP4_SAMPLE_MAP_ROW row;
        long long previous = 0;
        size_t i = 0;
        // The map remembers the place in the track between calls. The bound check comes first in
        // the body, so a surplus sample ends the test before it can index past ffprobe's packets.
        for (; next_(map, track.dwTrackID, &row); ++i) {
            ASSERT_LT(i, packets.size());
            EXPECT_EQ(row.nIndex, i);
            EXPECT_EQ(static_cast<long long>(row.llOffset), packets[i].pos) << i;
            EXPECT_EQ(row.nSize, packets[i].size) << i;
            EXPECT_EQ((row.dwFlags & MP4_SAMPLE_MAP_KEY) != 0, GetParam().bEverySampleKey || packets[i].IsKey()) << i;
            // Decode times without the edit list: ffprobe's are shifted by the edit's start.
            long long decode = packets[i].dts - packets[0].dts;
            // Equal times are allowed, going back is not. This holds for each sample, also where
            // an edit list rules out the exact comparison below.
            EXPECT_GE(row.llTime, previous) << i;
            previous = row.llTime;
            if (packets[0].dts == 0) {
                // Row times are in units of 100 ns. With a timescale of 12800, tick 512 gives 512
                // * 10000000 / 12800 = 400000, or 40 ms. Multiplying first keeps the fraction that
                // dividing first would lose.
                EXPECT_EQ(row.llTime, decode * 10000000 / track.nTimescale) << i;
            }
        }
        EXPECT_EQ(i, packets.size());
        EXPECT_EQ(next_(map, track.dwTrackID, &row), 0);  // stays at the end
    }
    EXPECT_EQ(static_cast<size_t>(tracks), probe.streams.size());
    close_(map);
}

INSTANTIATE_TEST_SUITE_P(Files, SampleMapOfRealFile,
                         ::testing::Values(MappedFile{"h264_aac.mp4", false}, MappedFile{"bframes.mp4", false},
                                           MappedFile{"faststart.mp4", false}, MappedFile{"fragmented.mp4", true},
                                           MappedFile{"h263_aac.3gp", false}, MappedFile{"metadata.mov", false}));

TEST_F(SampleMap, RefusesWhatItCannotOpenAndNullArguments) {
    std::vector<unsigned char> garbage(64, 0xEE);
    host::MemoryStream stream(garbage.data(), garbage.size());
    EXPECT_EQ(open_(stream.Reader()), nullptr);

    std::string error;
    std::unique_ptr<host::FileStream> file = host::FileStream::Open(oracle::TestDataPath("h264_aac.mp4"), &error);
    ASSERT_TRUE(file) << error;
    // A good map is opened so that the refusals below can come only from the arguments.
    void* map = open_(file->Reader());
    ASSERT_NE(map, nullptr);
    MP4_SAMPLE_MAP_TRACK track;
    MP4_SAMPLE_MAP_ROW row;
    EXPECT_EQ(getTrack_(map, -1, &track), 0);
    // Indexes count from 0 and this file has two tracks, so 2 is the first one past the end.
    EXPECT_EQ(getTrack_(map, 2, &track), 0);
    EXPECT_EQ(getTrack_(map, 0, nullptr), 0);
    EXPECT_EQ(getTrack_(nullptr, 0, &track), 0);
    // Samples are asked for by track ID and not by index; 99 belongs to no track here.
    EXPECT_EQ(next_(map, 99, &row), 0);
    EXPECT_EQ(next_(map, 1, nullptr), 0);
    EXPECT_EQ(next_(nullptr, 1, &row), 0);
    close_(map);
    // Closing null must be harmless, so a host may close whatever the open call returned.
    close_(nullptr);
}

}  // namespace
