// The presentation time line through the extension entry points: every fixture's samples
// against ffprobe's packets (pts after the edit list, duration, key and discard flags);
// what the tables say beyond times (sdtp, sample groups, several sample descriptions);
// the track fragments with their tfdt; and the edit-list rule itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "boxes/presentation.h"
#include "demux/mp4_demux.h"
#include "host/streams.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "plugin/mp4_timeline.h"
#include "support/ffprobe_oracle.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"
#include "support/shell.h"

using boxtest::Bytes;
using boxtest::MdatAt;
using boxtest::MovieTrack;

namespace {

std::vector<MP4_SAMPLE_FACTS2> SamplesOf(void* demux, unsigned int track) {
    std::vector<MP4_SAMPLE_FACTS2> samples(100000);
    samples[0].cbSize = sizeof(MP4_SAMPLE_FACTS2);
    const int got = Mp4GetSamplesEx(demux, track, 0, samples.data(), static_cast<int>(samples.size()));
    samples.resize(static_cast<size_t>(std::max(got, 0)));
    return samples;
}

struct OpenFile {
    explicit OpenFile(std::vector<uint8_t> bytes) : input(std::move(bytes)) {
        demux = DemuxCreate(input.record(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    }
    ~OpenFile() {
        if (demux) DemuxDestroy(demux);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    boxtest::MemoryInput input;
    void* demux = nullptr;
};

}  // namespace

// ffprobe's packets follow the edit list: pts is the composition time on the movie's
// time line, and a packet the edit list cuts is flagged D. Sample for sample, in decode
// order, every fixture agrees on pts, duration and both flags.
TEST(Timeline, EveryFixtureAgreesWithFfprobeSampleForSample) {
    const char* fixtures[] = {"aac.m4a",       "aac_alac.mov", "aac_mono_51.mp4", "ac3_eac3.mp4",
                              "alac_96k.m4a",  "av1_opus.mp4", "bframes.mp4",     "cenc.mp4",
                              "faststart.mp4", "flac_96k.mp4", "fragmented.mp4",  "fragmented_base_moof.mp4",
                              "h264_aac.mp4",  "hevc.mp4",     "itsoffset.mp4",   "metadata.mov",
                              "metadata.mp4",  "mp3_mono.mp4", "vp9_opus.mp4"};
    // pcm.mov is left out: ffprobe packs its PCM samples into packets of many.
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        oracle::Probe probe;
        std::string error;
        ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(name), &probe, &error)) << error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(oracle::ReadFileBytes(oracle::TestDataPath(name), &bytes));
        OpenFile file(bytes);
        ASSERT_NE(file.demux, nullptr);
        std::map<int, std::vector<const oracle::Packet*>> packets;
        for (const oracle::Packet& packet : probe.packets) packets[packet.trackId].push_back(&packet);
        for (const auto& [track, listed] : packets) {
            SCOPED_TRACE(track);
            const std::vector<MP4_SAMPLE_FACTS2> samples = SamplesOf(file.demux, static_cast<unsigned int>(track));
            // ffprobe leaves out what its edit list drops past the end; the tables hold it.
            ASSERT_GE(samples.size(), listed.size());
            for (size_t i = 0; i < listed.size(); ++i) {
                const oracle::Packet& p = *listed[i];
                const MP4_SAMPLE_FACTS2& s = samples[i];
                EXPECT_EQ(s.llPresentationTicks, p.pts) << "sample " << i;
                // ffprobe gives some fragment samples, the last one among them, a duration of
                // its own; the time to the next packet is the tables' duration.
                if (i + 1 < listed.size()) {
                    EXPECT_EQ(s.nDuration, static_cast<unsigned int>(listed[i + 1]->dts - p.dts)) << "sample " << i;
                }
                EXPECT_EQ(s.bKeyFrame != 0, p.IsKey()) << "sample " << i;
                EXPECT_EQ(s.bDiscard != 0, p.IsDiscarded()) << "sample " << i;
                EXPECT_EQ(s.llOffset, p.pos) << "sample " << i;
            }
        }
    }
}

namespace {

// Four pictures in two chunks: the first chunk uses description 1 (avcC), the second
// description 2 (a second avcC); sdtp marks the dependencies, sbgp/sgpd place sample 3 in
// a rap  group (an open-GOP recovery point with one leading picture) and sample 1 in a
// roll group of distance 2 (gradual decoding refresh); cslg carries the shift.
std::vector<uint8_t> TwoDescriptionMovie() {
    MovieTrack track;
    track.timescale = 25;
    track.stts = {{4, 1}};
    track.ctts = {{1, 1}, {1, 3}, {1, 0}, {1, 0}};
    track.stsc = {{1, 2, 1}, {2, 2, 2}};
    track.sizes = {10, 10, 10, 10};
    track.sync = {1};
    track.config.Box("avcC", [](Bytes& c) { c.U8(1).U8(0x64).U8(0).U8(0x1F); });
    MovieTrack second = track;
    second.config = Bytes();
    second.config.Box("avcC", [](Bytes& c) { c.U8(1).U8(0x4D).U8(0).U8(0x28).U8(0xFF); });
    track.extraEntries = {second};
    track.extraTables.FullBox("sdtp", 0, 0, [](Bytes& b) { b.U8(0x20).U8(0x18).U8(0x98).U8(0x14); });
    track.extraTables.FullBox("sgpd", 1, 0, [](Bytes& b) { b.Type("rap ").U32(1).U32(1).U8(0x81); });
    track.extraTables.FullBox("sbgp", 0, 0, [](Bytes& b) { b.Type("rap ").U32(2).U32(3).U32(0).U32(1).U32(1); });
    track.extraTables.FullBox("sgpd", 1, 0, [](Bytes& b) { b.Type("roll").U32(2).U32(1).U16(2); });
    track.extraTables.FullBox("sbgp", 0, 0,
                              [](Bytes& b) { b.Type("roll").U32(3).U32(1).U32(0).U32(1).U32(1).U32(2).U32(0); });
    track.extraTables.FullBox("cslg", 0, 0, [](Bytes& b) { b.U32(0).U32(0).U32(3).U32(0).U32(4); });
    track.chunks = {MdatAt(0), MdatAt(20)};
    return boxtest::Mp4File(std::vector<uint8_t>(40, 0), boxtest::Moov({track})).data();
}

}  // namespace

TEST(Timeline, TablesSayDependenciesGroupsAndDescriptions) {
    OpenFile file(TwoDescriptionMovie());
    ASSERT_NE(file.demux, nullptr);
    const std::vector<MP4_SAMPLE_FACTS2> s = SamplesOf(file.demux, 1);
    ASSERT_EQ(s.size(), 4u);
    const unsigned int descriptions[] = {1, 1, 2, 2};
    const int offsets[] = {1, 3, 0, 0};
    const bool recovery[] = {true, true, false, true};
    const int rolls[] = {0, 2, 0, 0};
    const unsigned int dependsOn[] = {2, 1, 1, 1};
    const unsigned int leading[] = {0, 0, 2, 0};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s[i].nSample, i);
        EXPECT_EQ(s[i].nDescriptionIndex, descriptions[i]);
        EXPECT_EQ(s[i].nCompositionOffset, offsets[i]);
        EXPECT_EQ(s[i].llCompositionTime, static_cast<long long>(i) + offsets[i]);
        // No edit list: presented at the composition time; 1/25 s is 400,000 units.
        EXPECT_EQ(s[i].llPresentationTicks, s[i].llCompositionTime);
        EXPECT_EQ(s[i].llPresentationTime, s[i].llCompositionTime * 400000);
        EXPECT_EQ(s[i].bRecoveryPoint != 0, recovery[i]);
        EXPECT_EQ(MP4_SAMPLE_DEPENDS_ON(s[i].dwSampleFlags), dependsOn[i]);
        EXPECT_EQ(MP4_SAMPLE_IS_LEADING(s[i].dwSampleFlags), leading[i]);
        EXPECT_EQ(s[i].nRollDistance, rolls[i]);
        EXPECT_FALSE(s[i].bDiscard);
    }
    EXPECT_TRUE(s[0].bKeyFrame);
    EXPECT_FALSE(s[3].bKeyFrame);

    MP4_SAMPLE_DESCRIPTION d{};
    d.cbSize = sizeof(d);
    unsigned char config[16] = {};
    ASSERT_EQ(Mp4GetSampleDescription(file.demux, 1, 2, &d, config, sizeof(config)), 1);
    EXPECT_EQ(d.nDescriptionCount, 2u);
    EXPECT_EQ(d.dwFormat, FourCC("avc1"));
    EXPECT_EQ(d.dwConfig, FourCC("avcC"));
    ASSERT_EQ(d.nConfigSize, 5u);
    EXPECT_EQ(config[1], 0x4D);
    EXPECT_EQ(d.nFirstSample, 2u);
    EXPECT_EQ(d.nSampleCount, 2u);
    d.cbSize = sizeof(d);
    ASSERT_EQ(Mp4GetSampleDescription(file.demux, 1, 1, &d, nullptr, 0), 1);
    EXPECT_EQ(d.nConfigSize, 4u);
    EXPECT_EQ(d.nFirstSample, 0u);
    d.cbSize = sizeof(d);
    EXPECT_EQ(Mp4GetSampleDescription(file.demux, 1, 3, &d, nullptr, 0), 0);
    EXPECT_EQ(d.nDescriptionCount, 2u);
}

// Records are versioned by their size: a smaller one is refused, a larger stride is kept
// and what lies past this version's fields is zeroed.
TEST(Timeline, RecordsAreVersionedByTheirSize) {
    OpenFile file(TwoDescriptionMovie());
    ASSERT_NE(file.demux, nullptr);
    MP4_SAMPLE_FACTS2 small{};
    small.cbSize = sizeof(small) - 4;
    EXPECT_EQ(Mp4GetSamplesEx(file.demux, 1, 0, &small, 1), 0);
    const size_t stride = sizeof(MP4_SAMPLE_FACTS2) + 16;
    std::vector<unsigned char> wide(stride * 4, 0xAB);
    MP4_SAMPLE_FACTS2 head{};
    head.cbSize = static_cast<unsigned int>(stride);
    std::memcpy(wide.data(), &head, sizeof(head));
    ASSERT_EQ(Mp4GetSamplesEx(file.demux, 1, 0, reinterpret_cast<MP4_SAMPLE_FACTS2*>(wide.data()), 4), 4);
    MP4_SAMPLE_FACTS2 third;
    std::memcpy(&third, wide.data() + 2 * stride, sizeof(third));
    EXPECT_EQ(third.cbSize, stride);
    EXPECT_EQ(third.nSample, 2u);
    EXPECT_EQ(wide[2 * stride + sizeof(MP4_SAMPLE_FACTS2)], 0);
    MP4_TRACK_FRAGMENT fragment{};
    fragment.cbSize = sizeof(fragment) - 8;
    EXPECT_EQ(Mp4GetTrackFragment(file.demux, 1, 0, &fragment), 0);
    fragment.cbSize = sizeof(fragment);
    EXPECT_EQ(Mp4GetTrackFragment(file.demux, 1, 0, &fragment), 0);  // no fragments
    EXPECT_EQ(fragment.nFragmentCount, 0u);
}

// ffmpeg writes a tfdt equal to the summed durations; moving one fragment's tfdt on by
// 700 ticks shows a gap there, and the samples keep their decode times.
TEST(Timeline, TrackFragmentsShowTheirTfdtAgainstTheSummedDurations) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(oracle::ReadFileBytes(oracle::TestDataPath("fragmented.mp4"), &bytes));
    // The third tfdt of the file (a version-1 box: 64-bit time).
    size_t found = 0, at = 0;
    for (size_t i = 0; i + 16 < bytes.size() && found < 3; ++i)
        if (std::memcmp(&bytes[i], "tfdt", 4) == 0 && ++found == 3) at = i;
    ASSERT_EQ(found, 3u);
    ASSERT_EQ(bytes[at + 4], 1);  // version
    const uint64_t before = [&] {
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v = v << 8 | bytes[at + 8 + static_cast<size_t>(k)];
        return v;
    }();
    const uint64_t moved = before + 700;
    for (int k = 0; k < 8; ++k) bytes[at + 8 + static_cast<size_t>(k)] = static_cast<uint8_t>(moved >> (56 - 8 * k));

    OpenFile file(bytes);
    ASSERT_NE(file.demux, nullptr);
    int gaps = 0;
    unsigned int fragments = 0;
    for (unsigned int track : {1u, 2u}) {
        MP4_TRACK_FRAGMENT f{};
        f.cbSize = sizeof(f);
        unsigned int nextSample = 0;
        for (unsigned int i = 0; Mp4GetTrackFragment(file.demux, track, i, &f); ++i) {
            EXPECT_TRUE(f.bHasDecodeTime);
            EXPECT_EQ(f.nFirstSample, nextSample);
            nextSample += f.nSampleCount;
            EXPECT_GT(f.llMoofOffset, 0);
            EXPECT_EQ(f.llDecodeTimeGap, static_cast<long long>(f.llDecodeTime) - f.llSummedDecodeTime);
            if (f.llDecodeTimeGap != 0) {
                ++gaps;
                EXPECT_EQ(f.llDecodeTimeGap, 700);
                EXPECT_EQ(f.llDecodeTime, moved);
            }
            fragments += 1;
            f.cbSize = sizeof(f);
        }
        EXPECT_EQ(nextSample, SamplesOf(file.demux, track).size());
    }
    EXPECT_GT(fragments, 2u);
    EXPECT_EQ(gaps, 1);
}

// Where samples lie on the movie's time line, edit by edit.
TEST(Timeline, EditsPlaceCompositionTimesOnTheMovieTimeLine) {
    struct Case {
        std::vector<tagElstItem> edits;  // movie timescale 10, media timescale 100
        long long composition;
        long long duration;
        long long presented;
        bool discard;
    };
    const std::vector<tagElstItem> delay = {{10, -1, 0x10000}, {20, 50, 0x10000}};  // 1 s empty, then 2 s from 0.5 s
    const std::vector<tagElstItem> cut = {{10, 100, 0x10000}, {10, 0, 0x10000}};    // 1 s from 1 s, then 1 s from 0
    const std::vector<tagElstItem> toEnd = {{0, 30, 0x10000}};                      // from 0.3 s to the end
    const Case cases[] = {
        {{}, 70, 10, 70, false},       // no edit list: the composition time
        {delay, 50, 10, 100, false},   // the media start, after the empty edit
        {delay, 249, 10, 299, false},  // the last tick of the edit
        {delay, 250, 10, 300, true},   // past it: cut, placed by the last edit
        {delay, 20, 10, 70, true},     // before it: cut, placed by the first
        {delay, 45, 10, 95, false},    // straddling its start: kept, placed before it
        {delay, 40, 10, 90, true},     // ending on its start: cut
        {delay, 50, 0, 100, false},    // a sample of no duration at the start
        {cut, 150, 10, 50, false},     // the first edit
        {cut, 50, 10, 150, false},     // the second edit plays the media's start after it
        {cut, 250, 10, 350, true},     // in neither: placed by the last edit
        {toEnd, 100000, 10, 99970, false},
    };
    for (const Case& c : cases) {
        PresentationTimeline timeline(c.edits, 10, 100);
        const Presentation p = timeline.Present(c.composition, c.duration);
        EXPECT_EQ(p.llTime, c.presented) << c.composition;
        EXPECT_EQ(p.bDiscard, c.discard) << c.composition;
    }
}

namespace {

std::string ToolOutput(const std::string& args) {
    return testshell::Shell(std::string(MP4DEMUX_TOOL) + " " + args).out;
}

}  // namespace

// The tool's views: ffprobe's packet names, the time line explained, and info's note on a
// file cut inside a GOP (its edit starts at a picture that is no key frame).
TEST(Timeline, TheToolShowsSamplesTimelinesAndFirstPicturesThatAreNoKeyFrames) {
    const std::string bframes = oracle::TestDataPath("bframes.mp4");
    const std::string samples = ToolOutput("packets --samples --json --track 1 --limit 2 " + testshell::Quote(bframes));
    for (const char* name : {"\"pts\": ", "\"dts\": ", "\"duration\": ", "\"flags\": \"K__\"", "\"discard\": false",
                             "\"composition_offset\": ", "\"description_index\": 1"})
        EXPECT_NE(samples.find(name), std::string::npos) << name << "\n" << samples;
    const std::string timeline = ToolOutput("packets --timeline " + testshell::Quote(bframes));
    EXPECT_NE(timeline.find("edit list of 1 edit"), std::string::npos) << timeline;
    EXPECT_NE(timeline.find("A/V start offset"), std::string::npos) << timeline;
    const std::string fragments =
        ToolOutput("packets --timeline " + testshell::Quote(oracle::TestDataPath("fragmented.mp4")));
    EXPECT_NE(fragments.find("3 track fragments, tfdt agrees"), std::string::npos) << fragments;

    const std::string cut = std::string(CORPUS_DIR) + "/file-type__fixture.mov";
    if (FILE* f = std::fopen(cut.c_str(), "rb")) {
        std::fclose(f);
        const std::string info = ToolOutput("info " + testshell::Quote(cut));
        EXPECT_NE(info.find("first presented sample 18 (at -0:00:00.017) is not a key frame"), std::string::npos)
            << info;
    }
    const std::string plain = ToolOutput("info " + testshell::Quote(bframes));
    EXPECT_EQ(plain.find("first presented sample"), std::string::npos) << plain;
}

// Each delivered block names its samples: delivered one stream at a time, a track's blocks
// tile all its samples (sound in runs of many), and in the interleaved walk they tile each
// track from its first sample on. The block's key flag, presentation time, duration and
// discard flag are its samples' as Mp4GetSamplesEx gives them.
TEST(Timeline, DeliveredBlocksTileTheSamples) {
    // Sound per stream comes in runs of the chunk's samples that fit the largest sample's
    // budget: many PCM samples in each, AAC one or a few as their sizes allow.
    const struct {
        const char* name;
        bool soundInRuns;
    } fixtures[] = {{"bframes.mp4", false}, {"h264_aac.mp4", false}, {"aac.m4a", false},
                    {"pcm.mov", true},      {"aac_alac.mov", false}, {"itsoffset.mp4", false}};
    for (const auto& [name, soundInRuns] : fixtures) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(oracle::ReadFileBytes(oracle::TestDataPath(name), &bytes));
        std::map<unsigned int, unsigned int> streamTypes;  // track, stream type
        {
            OpenFile file(bytes);
            ASSERT_NE(file.demux, nullptr);
            MP4_FILE_FACTS facts{};
            ASSERT_EQ(Mp4GetFileFacts(file.demux, &facts), 1);
            for (unsigned int t = 0; t < facts.nTrackCount; ++t) {
                MP4_TRACK_FACTS track{};
                if (!Mp4GetTrackFacts(file.demux, t, &track)) continue;
                if (track.dwHandlerType == FourCC("vide")) streamTypes[track.nTrackID] = AV_STREAM_TYPE_VIDEO;
                if (track.dwHandlerType == FourCC("soun")) streamTypes[track.nTrackID] = AV_STREAM_TYPE_AUDIO;
            }
        }
        ASSERT_FALSE(streamTypes.empty());
        for (const bool perStream : {false, true}) {
            for (const auto& [id, type] : streamTypes) {
                if (!perStream && id != streamTypes.begin()->first) break;  // one interleaved walk
                SCOPED_TRACE(perStream ? "per stream, track " + std::to_string(id) : std::string("interleaved"));
                OpenFile file(bytes);
                ASSERT_NE(file.demux, nullptr);
                MP4_BLOCK_FACTS block{};
                block.cbSize = sizeof(block);
                EXPECT_EQ(Mp4GetLastBlockFacts(file.demux, &block), 0);  // nothing delivered yet
                block.cbSize = sizeof(block) - 1;
                EXPECT_EQ(Mp4GetLastBlockFacts(file.demux, &block), 0);
                std::vector<unsigned char> buffer(static_cast<size_t>(DemuxGetMaxBlockSize(file.demux)) + 1);
                std::map<unsigned int, unsigned int> next;  // track, the sample its next block starts at
                std::map<unsigned int, std::vector<MP4_SAMPLE_FACTS2>> samples;
                unsigned int largestRun = 0;
                for (int blocks = 0; blocks < 1000000; ++blocks) {
                    MEDIA_BLOCK media{};
                    media.pData = buffer.data();
                    media.dwStreamID = id;
                    media.dwStreamType = type;
                    if (!DemuxGetBlock(file.demux, &media, perStream ? STREAM_GET_BY_ID : STREAM_GET_ANY)) break;
                    block = MP4_BLOCK_FACTS{};
                    block.cbSize = sizeof(block);
                    ASSERT_EQ(Mp4GetLastBlockFacts(file.demux, &block), 1);
                    ASSERT_EQ(block.nTrackID, media.dwStreamID);
                    if (!samples.count(block.nTrackID)) samples[block.nTrackID] = SamplesOf(file.demux, block.nTrackID);
                    const std::vector<MP4_SAMPLE_FACTS2>& listed = samples[block.nTrackID];
                    ASSERT_EQ(block.nFirstSample, next[block.nTrackID]);
                    ASSERT_GE(block.nSampleCount, 1u);
                    ASSERT_LE(block.nFirstSample + block.nSampleCount, listed.size());
                    next[block.nTrackID] = block.nFirstSample + block.nSampleCount;
                    largestRun = std::max(largestRun, block.nSampleCount);
                    if (!perStream || type == AV_STREAM_TYPE_VIDEO) {
                        EXPECT_EQ(block.nSampleCount, 1u);
                    }
                    const MP4_SAMPLE_FACTS2& first = listed[block.nFirstSample];
                    const MP4_SAMPLE_FACTS2& last = listed[block.nFirstSample + block.nSampleCount - 1];
                    EXPECT_EQ(block.bKeyFrame, first.bKeyFrame);
                    EXPECT_EQ(block.llPresentationTime, first.llPresentationTime);
                    long long bytesOfRun = 0;
                    bool everyCut = true;
                    for (unsigned int s = block.nFirstSample; s < next[block.nTrackID]; ++s) {
                        bytesOfRun += listed[s].nSize;
                        everyCut = everyCut && listed[s].bDiscard;
                    }
                    EXPECT_EQ(block.bDiscard, everyCut ? 1 : 0);
                    EXPECT_EQ(media.nDataSize, bytesOfRun);
                    // Rounded to 100 ns once for the block, once per end for the samples.
                    const long long spanned = (last.llPresentationEnd - last.llPresentationTime) +
                                              (last.llPresentationTime - first.llPresentationTime);
                    EXPECT_LE(std::llabs(block.llDuration - spanned), 2) << block.nFirstSample;
                }
                if (perStream) {
                    EXPECT_EQ(next[id], samples[id].size());  // every sample, once
                    if (type == AV_STREAM_TYPE_AUDIO && soundInRuns) {
                        EXPECT_GT(largestRun, 1u);
                    }
                } else {
                    // The walk ends once a track has delivered its last sample.
                    bool oneEnded = false;
                    for (const auto& [track, upTo] : next) oneEnded = oneEnded || upTo == samples[track].size();
                    EXPECT_TRUE(oneEnded);
                }
            }
        }
    }
}
