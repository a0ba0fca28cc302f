// Sample tables in the forms other writers give them and with values at the limits of
// their fields, through the demux instance in both delivery modes and through the facts:
// PCM whose tables list packets, PCM sizes in a compact table, deltas and sizes of 2^31
// or more, 64-bit chunk offsets of 2^63 or more.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/media_info.h"
#include "info/file_probe.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/movie_builder.h"

namespace {

using boxtest::Bytes;
using boxtest::MdatAt;
using boxtest::MemoryFile;
using boxtest::MovieTrack;

struct Block {
    unsigned int track;
    int size;
    long long time;
    std::vector<uint8_t> bytes;
};

// Every block a host gets: in file order, or of track `id` alone (per stream).
std::vector<Block> Deliver(const Bytes& file, unsigned int id = 0, unsigned int type = AV_STREAM_TYPE_AUDIO) {
    MemoryFile memory(file);
    void* handle = DemuxCreate(memory.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!handle) return {};
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(DemuxGetMaxBlockSize(handle), 0)) + 1);
    std::vector<Block> blocks;
    for (size_t n = 0; n <= file.data().size(); ++n) {
        MEDIA_BLOCK block{};
        block.pData = buffer.data();
        block.dwStreamID = id;
        block.dwStreamType = type;
        if (!DemuxGetBlock(handle, &block, id ? STREAM_GET_BY_ID : STREAM_GET_ANY)) break;
        blocks.push_back({block.dwStreamID, block.nDataSize, block.llTimeStamp,
                          std::vector<uint8_t>(buffer.begin(), buffer.begin() + block.nDataSize)});
    }
    DemuxDestroy(handle);
    return blocks;
}

MP4_TRACK_FACTS FactsOf(const Bytes& file, unsigned int index = 0) {
    MemoryFile memory(file);
    MP4_TRACK_FACTS facts{};
    void* handle = DemuxCreate(memory.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!handle) return facts;
    EXPECT_EQ(Mp4GetTrackFacts(handle, index, &facts), 1);
    DemuxDestroy(handle);
    return facts;
}

std::vector<int> Sizes(const std::vector<Block>& blocks) {
    std::vector<int> sizes;
    for (const Block& b : blocks) sizes.push_back(b.size);
    return sizes;
}

std::vector<long long> Times(const std::vector<Block>& blocks) {
    std::vector<long long> times;
    for (const Block& b : blocks) times.push_back(b.time);
    return times;
}

std::vector<uint8_t> Joined(const std::vector<Block>& blocks) {
    std::vector<uint8_t> all;
    for (const Block& b : blocks) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
    return all;
}

// Stereo 16-bit PCM at 44.1 kHz (4-byte frames) in one chunk at the mdat's start.
MovieTrack Pcm() {
    MovieTrack t;
    t.handler = "soun";
    t.format = "sowt";
    t.timescale = 44100;
    t.channels = 2;
    t.sampleBits = 16;
    t.sampleRate = 44100;
    t.chunks = {MdatAt(0)};
    return t;
}

Bytes FileOf(const MovieTrack& track, size_t mediaBytes, const char* brand = "isom") {
    Bytes file = boxtest::FileTypeBox(brand);
    const std::vector<uint8_t> media = boxtest::Counting(mediaBytes);
    file.Box("mdat", [&](Bytes& m) { m.Raw(media.data(), media.size()); });
    return file.Append(boxtest::Moov({track}, 1000));
}

// ---- PCM: the tables' packets, or one frame a sample ----

struct PcmCase {
    const char* name;
    const char* brand;
    std::vector<std::array<uint32_t, 2>> stts;
    uint32_t constSize, constCount;
    std::vector<uint32_t> sizes;
    uint8_t compactBits;
    std::vector<uint32_t> samplesPerChunk;  // chunks follow each other in the mdat
    std::vector<int> walkSizes;             // the walk: one sample a block
    std::vector<int> streamSizes;           // per stream: runs within a chunk, up to the largest sample
    unsigned int factsSamples;
    uint32_t entryRate = 44100;  // the sample entry's; the media timescale is 44,100
};

class PcmTables : public testing::TestWithParam<PcmCase> {};

TEST_P(PcmTables, DeliverWhatTheTablesDescribe) {
    const PcmCase& c = GetParam();
    MovieTrack t = Pcm();
    t.stts = c.stts;
    t.constSize = c.constSize;
    t.constCount = c.constCount;
    t.sizes = c.sizes;
    t.compactBits = c.compactBits;
    t.sampleRate = c.entryRate;
    // Chunks hold their samples' bytes back to back, as the delivered sizes place them.
    t.stsc.clear();
    t.chunks.clear();
    int placed = 0;
    size_t sample = 0;
    for (size_t k = 0; k < c.samplesPerChunk.size(); ++k) {
        t.stsc.push_back({static_cast<uint32_t>(k + 1), c.samplesPerChunk[k], 1});
        t.chunks.push_back(MdatAt(static_cast<uint32_t>(placed)));
        for (uint32_t i = 0; i < c.samplesPerChunk[k]; ++i) placed += c.walkSizes[sample++];
    }
    const Bytes file = FileOf(t, static_cast<size_t>(placed), c.brand);
    const std::vector<uint8_t> media = boxtest::Counting(static_cast<size_t>(placed));

    const std::vector<Block> walk = Deliver(file);
    EXPECT_EQ(Sizes(walk), c.walkSizes);
    EXPECT_EQ(Joined(walk), media);
    const std::vector<Block> stream = Deliver(file, 1);
    EXPECT_EQ(Sizes(stream), c.streamSizes);
    EXPECT_EQ(Joined(stream), media);
    // Sample after sample, each at its decode time.
    std::vector<long long> times;
    long long ticks = 0;
    for (const auto& row : c.stts)
        for (uint32_t k = 0; k < row[0]; ++k, ticks += row[1]) times.push_back(ticks * 10000000 / 44100);
    EXPECT_EQ(Times(walk), times);
    EXPECT_EQ(FactsOf(file).nSampleCount, c.factsSamples);
    EXPECT_EQ(FactsOf(file).llSampleBytes, static_cast<unsigned long long>(placed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcmTables,
    testing::Values(
        // Packets of 4,410 frames (0.1 s), the last one shorter, listed in an ISO file.
        PcmCase{"ListedPackets",
                "isom",
                {{2, 4410}, {1, 2205}},
                0,
                0,
                {17640, 17640, 8820},
                0,
                {3},
                {17640, 17640, 8820},
                {17640, 17640, 8820},
                3},
        PcmCase{"CommonPacketSize", "isom", {{3, 100}}, 400, 3, {}, 0, {2, 1}, {400, 400, 400}, {400, 400, 400}, 3},
        PcmCase{"PacketsInACompactTable",
                "isom",
                {{3, 50}, {1, 25}},
                0,
                0,
                {200, 200, 200, 100},
                16,
                {4},
                {200, 200, 200, 100},
                {200, 200, 200, 100},
                4},
        // A rate above 65,535 Hz does not fit the entry's field: the timescale is the rate.
        PcmCase{"PacketsOfAnEntryWithoutItsRate",
                "isom",
                {{2, 441}},
                0,
                0,
                {1764, 1764},
                0,
                {2},
                {1764, 1764},
                {1764, 1764},
                2,
                0},
        PcmCase{"QuickTimeMovieListingPackets", "qt  ", {{2, 10}}, 0, 0, {40, 40}, 0, {2}, {40, 40}, {40, 40}, 2},
        // One frame a sample: the frame of the sample description, whatever the sizes say.
        PcmCase{"OneFrameASampleOfSizeOne",
                "isom",
                {{6, 1}},
                1,
                6,
                {},
                0,
                {3, 3},
                {4, 4, 4, 4, 4, 4},
                {4, 4, 4, 4, 4, 4},
                6},
        PcmCase{"OneFrameASampleInACompactTable",
                "isom",
                {{7, 1}},
                0,
                0,
                {1, 1, 1, 1, 1, 1, 1},
                4,
                {7},
                {4, 4, 4, 4, 4, 4, 4},
                {4, 4, 4, 4, 4, 4, 4},
                7},
        // Sizes that are not the frames their durations last: the frame rule holds.
        PcmCase{
            "SizesDisagreeingWithDurations", "isom", {{3, 10}}, 0, 0, {40, 41, 40}, 0, {3}, {4, 4, 4}, {4, 4, 4}, 3}),
    [](const testing::TestParamInfo<PcmCase>& test) { return std::string(test.param.name); });

// ---- values at the limits of their fields ----

// The probe's length of the first stream, in seconds.
double ProbedLength(const Bytes& file) {
    MemoryFile memory(file);
    MEDIA_FILE_INFO* info = GetFileInfo(memory.Reader());
    if (!info) return -1;
    const ProgramInfo& program = info->pPrograms[0];
    const double length = program.nVideoCount   ? program.pVideo[0].dbLength
                          : program.nAudioCount ? program.pAudio[0].dbLength
                                                : -1;
    MFIRelease(info);
    return length;
}

// A delta is unsigned: one of 2^31 or more is a long duration, not a step back in time.
TEST(TableValues, DeltasOfTwoToThe31OrMoreAreLongDurations) {
    const uint32_t delta = 0xFFFFFC18;  // -1,000 as a signed value: -1 s at 1,000 ticks/s
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "video" : "sound");
        MovieTrack t = boxtest::OnePerChunk(1, video ? "vide" : "soun", video ? "avc1" : "mp4a",
                                            {MdatAt(0), MdatAt(10), MdatAt(20)}, 10, delta);
        t.timescale = 1000;
        const Bytes file = FileOf(t, 30);
        const long long step = delta * 10000LL;  // 100-ns units
        const std::vector<long long> expected = {0, step, 2 * step};
        EXPECT_EQ(Times(Deliver(file)), expected);
        EXPECT_EQ(Times(Deliver(file, 1, video ? AV_STREAM_TYPE_VIDEO : AV_STREAM_TYPE_AUDIO)), expected);
        EXPECT_DOUBLE_EQ(ProbedLength(file), 3.0 * delta / 1000);
    }
}

// A size of 2^31 or more is no int: the largest block is then bounded by the file, and
// the samples before it are delivered.
TEST(TableValues, OneSizeOfTwoToThe31OrMoreLeavesTheSamplesBeforeIt) {
    for (const bool video : {true, false}) {
        SCOPED_TRACE(video ? "video" : "sound");
        MovieTrack t = boxtest::OnePerChunk(1, video ? "vide" : "soun", video ? "avc1" : "mp4a",
                                            {MdatAt(0), MdatAt(10), MdatAt(20)}, 10);
        t.sizes = {10, 0x80000000, 10};
        const Bytes file = FileOf(t, 30);
        {
            MemoryFile memory(file);
            void* handle = DemuxCreate(memory.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
            ASSERT_TRUE(handle);
            EXPECT_EQ(DemuxGetMaxBlockSize(handle), static_cast<int>(file.size()));
            DemuxDestroy(handle);
        }
        const std::vector<int> first = {10};
        EXPECT_EQ(Sizes(Deliver(file)), first);
        EXPECT_EQ(Sizes(Deliver(file, 1, video ? AV_STREAM_TYPE_VIDEO : AV_STREAM_TYPE_AUDIO)), first);
        const MP4_TRACK_FACTS facts = FactsOf(file);
        EXPECT_EQ(facts.llSampleBytes, 0x80000000ULL + 20);
        EXPECT_EQ(facts.nMissingSamples, 1u);
        EXPECT_EQ(facts.llMissingBytes, 0x80000000LL - (static_cast<long long>(file.size()) - MdatAt(10)));
    }
}

// A 64-bit chunk offset of 2^63 or more lies past the file like any offset beyond it:
// its samples are missing with all their bytes, and the other track's samples that
// follow in the file are still delivered.
TEST(TableValues, ChunkOffsetsOfTwoToThe63OrMoreLiePastTheFile) {
    for (const unsigned long long far : {1ULL << 62, (1ULL << 63) + 5, ~0ULL}) {
        SCOPED_TRACE(far);
        MovieTrack video = boxtest::OnePerChunk(1, "vide", "avc1", {}, 10);
        video.sizes = {10, 10, 10};
        video.stts = {{3, 1}};
        video.wideChunks = {MdatAt(0), far, MdatAt(10)};
        MovieTrack sound = boxtest::OnePerChunk(2, "soun", "mp4a", {MdatAt(20), MdatAt(30)}, 10);
        Bytes file = boxtest::Mp4File(boxtest::Counting(40), boxtest::Moov({video, sound}, 1000));

        // File order: video 0, then sound 20 and 30, whose last sample ends the walk.
        const std::vector<Block> walk = Deliver(file);
        ASSERT_EQ(walk.size(), 3u);
        EXPECT_EQ(walk[0].track, 1u);
        EXPECT_EQ(walk[1].track, 2u);
        EXPECT_EQ(walk[2].bytes, boxtest::Counting(10, 30));
        const MP4_TRACK_FACTS facts = FactsOf(file);
        EXPECT_EQ(facts.nMissingSamples, 1u);
        EXPECT_EQ(facts.llMissingBytes, 10);
        EXPECT_EQ(facts.llFirstMissingTime, 10000000 / 30);
    }
}

}  // namespace
