// The file probe: stream codes and names, frame rates, sound figures, the QCELP mark,
// erased and reference streams, lengths and the file bit rate; then the real files of
// tests/data/ against ffprobe, as a record and as a media-info object.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/com_support.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/com_base.h"
#include "info/file_probe.h"
#include "info/media_info2.h"
#include "io/fourcc.h"
#include "support/ffprobe_oracle.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MdatAt;
using boxtest::MemoryFile;
using boxtest::MovieTrack;
using boxtest::OnePerChunk;

namespace {

// Gives a record back to MFIRelease when its owner goes out of scope, so a test that an ASSERT
// ends early still releases it. A unique_ptr skips its deleter for null, so a failed probe is
// simply an Info that tests false.
struct ReleaseInfo {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};
using Info = std::unique_ptr<MEDIA_FILE_INFO, ReleaseInfo>;

// The memory file lives just for this call, so tests look at the record after the stream behind it
// is gone. Whatever they read must therefore be held by the record itself.
Info Probe(const Bytes& file) {
    MemoryFile memory(file);
    return Info(GetFileInfo(memory.Reader()));
}

// The media is 16 bytes, so tracks passed here keep their samples inside it: three samples of 4
// bytes at MdatAt(0), MdatAt(4) and MdatAt(8) end at byte 12. With the default duration of 0 the
// movie header gives no length, and lengths come from the tracks.
Info ProbeMovie(const std::vector<MovieTrack>& tracks, uint32_t timescale = 1000, uint32_t duration = 0) {
    return Probe(boxtest::Mp4File(boxtest::Counting(16), boxtest::Moov(tracks, timescale, duration)));
}

// Points into the record, so the result is valid while the Info lives. An index past the count
// gives nullptr, which lets a test assert that a stream exists before reading it; the record must
// hold at least one program.
const StreamInfo* Video(const MEDIA_FILE_INFO& info, int i = 0) {
    const ProgramInfo& p = info.pPrograms[0];
    return i < p.nVideoCount ? &p.pVideo[i] : nullptr;
}
const StreamInfo* Audio(const MEDIA_FILE_INFO& info, int i = 0) {
    const ProgramInfo& p = info.pPrograms[0];
    return i < p.nAudioCount ? &p.pAudio[i] : nullptr;
}

// A track with ID 1 and one 4-byte sample. The timescale equals the sample rate, so one tick lasts
// one sampling period. The "mp4a" given to OnePerChunk is a placeholder that `format` replaces at
// once.
MovieTrack Sound(const std::string& format, uint16_t bits = 16, uint32_t rate = 44100, uint16_t channels = 2) {
    MovieTrack t = OnePerChunk(1, "soun", "mp4a", {MdatAt(0)}, 4);
    t.format = format;
    t.timescale = rate;
    t.sampleBits = bits;
    t.sampleRate = rate;
    t.channels = channels;
    return t;
}

// ---- codes and names ----

struct NameCase {
    const char* handler;
    // A std::string and not a char pointer, because one of the formats has a zero byte in the
    // middle.
    std::string format;
    const char* compressor;  // visual entries only
    uint16_t sampleBits;
    unsigned int code;
    // Expected as both the name and the description of the stream.
    const wchar_t* name;
};

class StreamNames : public ::testing::TestWithParam<NameCase> {};

// Builds one track from the row, probes it and compares the code and both texts. The name comes
// from the compressor text where the visual entry has one, else from the codec.
TEST_P(StreamNames, ComeFromTheCompressorOrTheCodec) {
    const NameCase& c = GetParam();
    // The handler is a char pointer, so it is made a string first; comparing it directly would
    // compare addresses. The empty format of Sound("") is filled from the row on the next line.
    MovieTrack t = std::string(c.handler) == "vide" ? OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 4) : Sound("");
    t.format = c.format;
    t.compressor = c.compressor;
    t.sampleBits = c.sampleBits;
    Info info = ProbeMovie({t});
    ASSERT_TRUE(info);
    // Looks in the list that fits the handler, so a track sorted into the wrong list shows up as
    // nullptr below.
    const StreamInfo* s = t.handler == "vide" ? Video(*info) : Audio(*info);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->dwFourCC, c.code);
    EXPECT_STREQ(s->szName, c.name);
    EXPECT_STREQ(s->szDescription, c.name);
}

// "s263" and "h263" share the host code H263 but get different names, so the name cannot be
// derived from the host code alone. The format "ms\0U" is built with its length of 4, as a plain
// literal would end at the zero byte and leave "ms".
INSTANTIATE_TEST_SUITE_P(
    Table, StreamNames,
    ::testing::Values(NameCase{"vide", "avc1", "My AVC coder", 0, FourCC("avc1"), L"My AVC coder"},
                      NameCase{"vide", "avc1", "", 0, FourCC("avc1"), L"H.264"},
                      NameCase{"vide", "s263", "", 0, FourCC("H263"), L"H.263"},
                      NameCase{"vide", "h263", "", 0, FourCC("H263"), L"Unknown"},  // not in the name table
                      NameCase{"vide", "mp4v", "", 0, FourCC("mp4v"), L"mpeg4"},
                      NameCase{"vide", "raw ", "", 0, FourCC("raw "), L"Unknown"},
                      NameCase{"vide", "dvc ", "", 0, FourCC("DVSD"), L"DV (Digital Video)"},
                      NameCase{"vide", "SVQ3", "", 0, FourCC("SVQ3"), L"Sorenson Video v3"},
                      NameCase{"soun", "sowt", "", 16, FourCC("PCM "), L"PCM"},
                      NameCase{"soun", "twos", "", 16, FourCC("TWOS"), L"PCM 16 Big Ending"},
                      NameCase{"soun", "raw ", "", 8, FourCC("PCM8"), L"PCM U8"},
                      NameCase{"soun", "in24", "", 24, FourCC("IN24"), L"PCM 24-bit"},
                      NameCase{"soun", std::string("ms\0U", 4), "", 16, FourCC("MP3 "), L"MPEG-1 Audio Layer 3"},
                      NameCase{"soun", ".mp3", "", 16, FourCC("MP3 "), L"MPEG-1 Audio Layer 3"},
                      NameCase{"soun", "mp4a", "", 16, FourCC("AAC "), L"AAC"},
                      NameCase{"soun", "alac", "", 16, FourCC("alac"), L"Apple Lossless Audio Coding"},
                      NameCase{"soun", "ulaw", "", 16, FourCC("ULAW"), L"u-law"}));

// The rows for the codecs of today's writers.
INSTANTIATE_TEST_SUITE_P(Modern, StreamNames,
                         ::testing::Values(NameCase{"vide", "hvc1", "", 0, FourCC("HEVC"), L"HEVC"},
                                           NameCase{"vide", "hev1", "", 0, FourCC("HEVC"), L"HEVC"},
                                           NameCase{"vide", "av01", "", 0, FourCC("AV01"), L"AV1"},
                                           NameCase{"vide", "vp09", "", 0, FourCC("VP90"), L"VP9"},
                                           NameCase{"soun", "Opus", "", 16, FourCC("OPUS"), L"Opus"},
                                           NameCase{"soun", "fLaC", "", 16, FourCC("FLAC"), L"FLAC"},
                                           NameCase{"soun", "ec-3", "", 16, FourCC("EAC3"), L"E-AC-3"},
                                           NameCase{"soun", "ac-4", "", 16, FourCC("AC4 "), L"AC-4"},
                                           NameCase{"soun", "mha1", "", 16, FourCC("MPGH"), L"MPEG-H 3D Audio"},
                                           NameCase{"soun", "mha2", "", 16, FourCC("MPGH"), L"MPEG-H 3D Audio"},
                                           NameCase{"soun", "mhm1", "", 16, FourCC("MPGH"), L"MPEG-H 3D Audio"},
                                           NameCase{"soun", "mhm2", "", 16, FourCC("MPGH"), L"MPEG-H 3D Audio"}));

// ---- video figures ----

struct RateCase {
    uint32_t timescale;
    // One row of the time table: the sample count, then the ticks each sample lasts.
    std::array<uint32_t, 2> stts;
    double rate;
};

class FrameRates : public ::testing::TestWithParam<RateCase> {};

// The rate is the timescale over the ticks of a sample: 2997 / 100 gives 29.97. A rate of 3000 is
// above the ceiling and becomes 15, as does a division by zero ticks, while 100 is kept, so the
// ceiling lies somewhere from 100 up to below 3000.
TEST_P(FrameRates, AboveTheCeilingBecomeFifteen) {
    MovieTrack t = OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 4);
    t.timescale = GetParam().timescale;
    t.stts = {GetParam().stts};
    Info info = ProbeMovie({t});
    // The order matters: the record is tested first, so a failed probe ends the test here instead
    // of being dereferenced.
    ASSERT_TRUE(info && Video(*info));
    EXPECT_DOUBLE_EQ(Video(*info)->stVideo.dbFrameRate, GetParam().rate);
}

// 3000/1, 2997/100, and a timescale over no duration (x/0).
INSTANTIATE_TEST_SUITE_P(Table, FrameRates,
                         ::testing::Values(RateCase{3000, {1, 1}, 15.0}, RateCase{2997, {3, 100}, 29.97},
                                           RateCase{25, {3, 0}, 15.0}, RateCase{100, {4, 1}, 100.0}));

// Three frames of one tick each at 30 ticks a second last 0.1 s, the same as the movie header's
// 100 / 1000, so the two sources of length agree. The figures below all follow from this.
TEST(Probe, VideoStreamFigures) {
    MovieTrack t = OnePerChunk(5, "vide", "avc1", {MdatAt(0), MdatAt(4), MdatAt(8)}, 4);
    t.width = 320;
    t.height = 240;
    t.timescale = 30;
    Info info = ProbeMovie({t}, 1000, 100);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dwFourCC, FourCC("mp41"));
    EXPECT_STREQ(info->szFileName, L"QuickTime mp4 format");
    EXPECT_STREQ(info->szDescription, L"QuickTime/MPEG4/iPod");
    ASSERT_EQ(info->nProgramCount, 1);
    const StreamInfo* s = Video(*info);
    ASSERT_NE(s, nullptr);
    // 2 marks a video stream; sound streams carry 3.
    EXPECT_EQ(s->dwType, 2u);
    // The ID is the track's own number from the file, not its position: this is the sole track,
    // yet its ID is 5.
    EXPECT_EQ(s->dwID, 5u);
    EXPECT_EQ(s->stVideo.nWidth, 320);
    EXPECT_EQ(s->stVideo.nHeight, 240);
    EXPECT_EQ(s->stVideo.nDepth, 24);
    EXPECT_EQ(s->stVideo.nFrameCount, 3);
    EXPECT_DOUBLE_EQ(s->stVideo.dbFrameRate, 30.0);
    EXPECT_DOUBLE_EQ(s->dbLength, 0.1);
    // 12 bytes over 0.1 s.
    EXPECT_EQ(s->dwBitRate, 960u);
}

// ---- sound figures ----

TEST(Probe, PcmBytesPerSecond) {
    Info info = ProbeMovie({Sound("sowt")});
    ASSERT_TRUE(info && Audio(*info));
    const StreamInfo* s = Audio(*info);
    EXPECT_EQ(s->stAudio.nSampleRate, 44100);
    EXPECT_EQ(s->stAudio.nChannels, 2);
    EXPECT_EQ(s->stAudio.nBitsPerSample, 16);
    // 44100 samples a second * 2 channels * 2 bytes.
    EXPECT_EQ(s->stAudio.nAvgBytesPerSec, 176400);
    EXPECT_DOUBLE_EQ(s->stAudio.dbLength, s->dbLength);
    // The one sound stream has a length, so it is kept and its track ID becomes the time
    // reference.
    EXPECT_EQ(info->pPrograms[0].dwTimeStampRefStreamID, 1u);
}

// An esds whose decoder-specific information is `info`.
Bytes Esds(const std::string& info) {
    // Builds nested descriptors, each a tag byte, a length byte and a body. Lengths are written in
    // a single byte, whose top bit would announce a further length byte, so the outermost length,
    // n + 23, must stay below 128; this limits `info` to 104 bytes.
    Bytes b;
    b.FullBox("esds", 0, 0, [&](Bytes& e) {
        const uint32_t n = static_cast<uint32_t>(info.size());
        // The outer length counts its own 3 bytes (U16 and U8), a 2-byte header and 13 bytes of
        // the next descriptor, a 2-byte header and n bytes of `info`, and the 3 bytes of the last
        // descriptor. For a 6-byte `info` that is 29.
        e.U8(3).U8(3 + 2 + 13 + 2 + n + 3).U16(1).U8(0);
        // The 13 fixed bytes are 1 + 1 + 3 + 4 + 4; the 2 + n after them are the nested descriptor
        // that holds `info`.
        e.U8(4).U8(13 + 2 + n).U8(0x40).U8(0x15).U24(0).U32(0).U32(0);
        e.U8(5).U8(n).Text(info);
        e.U8(6).U8(1).U8(2);
    });
    return b;
}

// The sample entry still says "mp4a"; the mark inside its configuration alone changes the code,
// the names and the channel count. The second half repeats the probe with the mark in lower case
// and expects ordinary AAC.
TEST(Probe, QcelpMarkInTheAacConfigurationMakesAQcelpStream) {
    MovieTrack t = Sound("mp4a");
    t.config = Esds(std::string("\x12\x10", 2) + "QLCM");  // the mark ends the buffer
    Info info = ProbeMovie({t});
    ASSERT_TRUE(info && Audio(*info));
    const StreamInfo* s = Audio(*info);
    EXPECT_EQ(s->dwFourCC, FourCC("CELP"));
    EXPECT_STREQ(s->szName, L"QCELP AUDIO");
    EXPECT_STREQ(s->szDescription, L"QCELP AUDIO");
    // The mark sets the channels to 1 although the sample entry was built with 2.
    EXPECT_EQ(s->stAudio.nChannels, 1);
    EXPECT_EQ(s->stAudio.nAvgBytesPerSec, 176400);  // figured from the two channels before the mark

    t.config = Esds(std::string("\x12\x10", 2) + "qlcm");  // letter case matters
    Info plain = ProbeMovie({t});
    ASSERT_TRUE(plain && Audio(*plain));
    EXPECT_EQ(Audio(*plain)->dwFourCC, FourCC("AAC "));
}

// Both spellings, "Qcel" and "QLCM", count, at the start or further in. A cut-off mark, other
// letter case or one wrong last letter does not, nor does a buffer shorter than four bytes.
TEST(Probe, SearchForTheQcelpMark) {
    const std::string cases[] = {"Qcel", "xxQLCM", "QLCMxx", "Qce", "qcel", "QLCX", "Q"};
    const int expected[] = {1, 1, 1, 0, 0, 0, 0};
    for (size_t i = 0; i < 7; ++i) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(cases[i].data());
        EXPECT_EQ(bSearchQCEL(bytes, static_cast<int>(cases[i].size())), expected[i]) << cases[i];
    }
    // A null buffer gives 0 even when the size claims there are bytes to read.
    EXPECT_EQ(bSearchQCEL(nullptr, 8), 0);
    // The size bounds the search: a mark just past it is not seen.
    EXPECT_EQ(bSearchQCEL(reinterpret_cast<const unsigned char*>("xQcel"), 4), 0);
}

TEST(Probe, SoundOfNoLengthIsErasedAndTheLastKeptNamesTheReference) {
    MovieTrack silent = Sound("sowt");
    // One sample that lasts zero ticks: the track has data but no length.
    silent.stts = {{1, 0}};
    Info lone = ProbeMovie({silent});
    ASSERT_TRUE(lone);
    // Erasing the sole stream still leaves a valid record, with an empty sound list and 0 as the
    // reference.
    EXPECT_EQ(lone->pPrograms[0].nAudioCount, 0);
    EXPECT_EQ(lone->pPrograms[0].dwTimeStampRefStreamID, 0u);

    MovieTrack first = Sound("sowt");
    MovieTrack second = Sound("twos");
    second.id = 3;
    // The silent track comes last in the file, so the expected reference 3 shows that the last
    // kept stream is named, not the last one found.
    silent.id = 4;
    // A hint track is neither video nor sound and must appear in neither list, though it sits
    // between the two sound tracks that are kept.
    MovieTrack hint = OnePerChunk(2, "hint", "rtp ", {MdatAt(0)}, 4);
    Info info = ProbeMovie({first, hint, second, silent});
    ASSERT_TRUE(info);
    const ProgramInfo& program = info->pPrograms[0];
    EXPECT_EQ(program.nVideoCount, 0);
    ASSERT_EQ(program.nAudioCount, 2);
    EXPECT_EQ(program.pAudio[0].dwID, 1u);
    EXPECT_EQ(program.pAudio[1].dwID, 3u);
    EXPECT_EQ(program.dwTimeStampRefStreamID, 3u);
}

// ---- lengths and bit rate ----

TEST(Probe, FileBitRateAndLengthGoToTheProgramToo) {
    // The file is built here and not through ProbeMovie because its total size is needed for the
    // expected rate. The header's 10000 / 1000 gives 10 s, far more than the single sound sample
    // lasts, so the header decides the length.
    Bytes file = boxtest::Mp4File(boxtest::Counting(16), boxtest::Moov({Sound("sowt")}, 1000, 10000));
    Info info = Probe(file);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->dbMediaLength, 10.0);
    // The rate covers the whole file, boxes included, and not just the media bytes. Adding 0.5
    // before the cast rounds to the nearest whole number: 1004 bytes over 10 s are 803.2 bits a
    // second, which gives 803.
    const unsigned int expected = static_cast<unsigned int>(static_cast<double>(file.size() * 8) / 10.0 + 0.5);
    EXPECT_EQ(info->dwBitrate, expected);
    EXPECT_DOUBLE_EQ(info->pPrograms[0].dbMediaLength, 10.0);
    EXPECT_EQ(info->pPrograms[0].dwBitrate, expected);
}

// The header claims 1000 / 1000 = 1 s but the track lasts 3 s. The longer of the two wins, in the
// file's length and in the program's.
TEST(Probe, TrackLongerThanTheMovieRaisesTheLength) {
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 4);
    video.stts = {{90, 1}};  // 3 s at 30 ticks a second
    Info info = ProbeMovie({video}, 1000, 1000);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->dbMediaLength, 3.0);
    EXPECT_DOUBLE_EQ(info->pPrograms[0].dbMediaLength, 3.0);
}

// The hint track adds nothing to the length, so the length stays 0. The bit rate is then 0 and not
// the result of a division by zero.
TEST(Probe, MovieWithoutLengthHasNoBitRate) {
    Info info = ProbeMovie({OnePerChunk(1, "hint", "rtp ", {MdatAt(0)}, 4)}, 1000, 0);
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->dbMediaLength, 0.0);
    EXPECT_EQ(info->dwBitrate, 0u);
}

// Two ways to fail: a file with just an unknown box, and one with a file type box but no movie.
// Both give null, not an empty record.
TEST(Probe, UnreadableFilesGiveNoRecord) {
    Bytes junk;
    junk.Box("junk", [](Bytes& b) { b.Zeros(32); });
    EXPECT_FALSE(Probe(junk));
    EXPECT_FALSE(Probe(boxtest::FileTypeBox()));
}

// ---- the real files ----

struct RealFile {
    const char* name;
    // The container code expected in the record's dwFourCC.
    unsigned int fileType;
};

class ProbeRealFile : public ::testing::TestWithParam<RealFile> {
protected:
    // Loads ffprobe's account of the file and opens the same file for the library. A fatal failure
    // here keeps the test body from running, so the body can use both members unchecked.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(GetParam().name), &oracle_, &error)) << error;
        stream_ = host::FileStream::Open(oracle::TestDataPath(GetParam().name), &error);
        ASSERT_TRUE(stream_) << error;
    }
    oracle::Probe oracle_;
    std::unique_ptr<host::FileStream> stream_;
};

// The host code this library gives ffprobe's sample-entry tags (of an encrypted entry,
// ffprobe names the original format, as the probe does).
unsigned int HostCodeOfTag(const oracle::Stream& stream) {
    const std::string& tag = stream.codecTag;
    // MP4 files use the tag "mp4a" for AAC and for MP3 alike, so the codec name has to decide.
    if (tag == "mp4a") return stream.codecName == "mp3" ? FourCC("MP3 ") : FourCC("AAC ");
    static const std::map<std::string, unsigned int> kCodes = {
        {"sowt", FourCC("PCM ")}, {"s263", FourCC("H263")}, {"ac-3", FourCC("AC3 ")}, {"ec-3", FourCC("EAC3")},
        {"hvc1", FourCC("HEVC")}, {"hev1", FourCC("HEVC")}, {"av01", FourCC("AV01")}, {"vp09", FourCC("VP90")},
        {"Opus", FourCC("OPUS")}, {"fLaC", FourCC("FLAC")}};
    auto it = kCodes.find(tag);
    return it != kCodes.end() ? it->second : FourCCBytes(tag[0], tag[1], tag[2], tag[3]);
}

// Matches by track ID because the record keeps video and sound in separate lists, so a position in
// ffprobe's single list says nothing here. nullptr means the probe has no such stream.
const StreamInfo* StreamOfTrack(const ProgramInfo& program, int trackId) {
    for (int i = 0; i < program.nVideoCount; ++i)
        if (program.pVideo[i].dwID == static_cast<unsigned int>(trackId)) return &program.pVideo[i];
    for (int i = 0; i < program.nAudioCount; ++i)
        if (program.pAudio[i].dwID == static_cast<unsigned int>(trackId)) return &program.pAudio[i];
    return nullptr;
}

TEST_P(ProbeRealFile, StreamsAgreeWithFfprobe) {
    Info info(GetFileInfo(stream_->Reader()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->dwFourCC, GetParam().fileType);
    ASSERT_EQ(info->nProgramCount, 1);
    const ProgramInfo& program = info->pPrograms[0];
    // Equal totals, together with the search by ID below, catch a stream the probe lost and also
    // one it added.
    ASSERT_EQ(static_cast<size_t>(program.nVideoCount + program.nAudioCount), oracle_.streams.size());

    for (const oracle::Stream& o : oracle_.streams) {
        SCOPED_TRACE(o.codecTag);
        const StreamInfo* s = StreamOfTrack(program, o.trackId);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->dwFourCC, HostCodeOfTag(o));
        const std::vector<oracle::Packet> packets = oracle_.PacketsOfTrack(o.trackId);
        // The first packet supplies the tolerance and the delay below, so there must be one.
        ASSERT_FALSE(packets.empty());
        // The length is the edit total where an edit list exists, else the sum of the
        // time rows; ffprobe's edited duration agrees within one packet once the empty
        // edit that delays a track (the first packet's positive start) is added to it.
        const double tick = 1.0 / static_cast<double>(o.timeBaseDen);
        // One packet's length in seconds is the tolerance: 1024 ticks at 48000 a second allow
        // about 0.021 s.
        const double packet = static_cast<double>(packets.front().duration) * tick;
        // A first packet before zero means no delay, so negative times are clamped: -1024 gives 0,
        // while 48000 ticks at 48000 a second give 1 s.
        const double delay = static_cast<double>(std::max<int64_t>(packets.front().dts, 0)) * tick;
        EXPECT_NEAR(s->dbLength, static_cast<double>(o.durationTs) * tick + delay, packet + 1e-9);
        if (o.codecType == "video") {
            EXPECT_EQ(s->dwType, 2u);
            EXPECT_EQ(s->stVideo.nWidth, o.width);
            EXPECT_EQ(s->stVideo.nHeight, o.height);
            EXPECT_EQ(s->stVideo.nFrameCount, static_cast<int>(o.nbFrames));
        } else {
            EXPECT_EQ(s->dwType, 3u);
            EXPECT_EQ(s->stAudio.nSampleRate, o.sampleRate);
            // The MP4 writer puts 2 into every AAC sample entry; like ffprobe, the probe
            // reads the channels from the AAC configuration.
            EXPECT_EQ(s->stAudio.nChannels, o.channels);
            // ffprobe's depth: the PCM width, else the lossless codecs' decoded depth, else
            // none (0) for compressed codecs.
            const int depth = o.bitsPerSample > 0                      ? o.bitsPerSample
                              : o.bitsPerRawSample != oracle::kNoValue ? static_cast<int>(o.bitsPerRawSample)
                                                                       : 0;
            EXPECT_EQ(s->stAudio.nBitsPerSample, depth);
        }
    }
    // The file's length is the movie header's or the longest track's, not less than ffprobe's.
    EXPECT_GE(info->dbMediaLength + 1e-6, std::stod(oracle_.Format("duration")));
    // Divides by the library's own length, not ffprobe's, so the permitted difference in length
    // cannot fail this check. The size is ffprobe's, and the rounding is to the nearest whole
    // number.
    EXPECT_EQ(info->dwBitrate,
              static_cast<unsigned int>(
                  static_cast<double>(std::stoll(oracle_.Format("size")) * 8) / info->dbMediaLength + 0.5));
}

// The container code does not simply follow the extension: .m4a files are expected as "mp41",
// while .mov and .3gp have codes of their own.
INSTANTIATE_TEST_SUITE_P(
    Data, ProbeRealFile,
    ::testing::Values(RealFile{"h264_aac.mp4", FourCC("mp41")}, RealFile{"faststart.mp4", FourCC("mp41")},
                      RealFile{"bframes.mp4", FourCC("mp41")}, RealFile{"pcm.mov", FourCC("mov ")},
                      RealFile{"h263_aac.3gp", FourCC("3gp ")}, RealFile{"aac.m4a", FourCC("mp41")},
                      RealFile{"itsoffset.mp4", FourCC("mp41")}, RealFile{"metadata.mp4", FourCC("mp41")},
                      RealFile{"metadata.mov", FourCC("mov ")}, RealFile{"aac_alac.mov", FourCC("mov ")},
                      RealFile{"aac_mono_51.mp4", FourCC("mp41")}, RealFile{"hevc.mp4", FourCC("mp41")},
                      RealFile{"av1_opus.mp4", FourCC("mp41")}, RealFile{"vp9_opus.mp4", FourCC("mp41")},
                      RealFile{"flac_96k.mp4", FourCC("mp41")}, RealFile{"alac_96k.m4a", FourCC("mp41")},
                      RealFile{"mp3_mono.mp4", FourCC("mp41")}, RealFile{"cenc.mp4", FourCC("mp41")}),
    [](const ::testing::TestParamInfo<RealFile>& p) {
        // GoogleTest allows just letters, digits and underscores in these names, so "pcm.mov"
        // becomes "pcm_mov". Keeping the extension tells metadata.mp4 and metadata.mov apart.
        std::string name = p.param.name;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

// Widens byte by byte, which is right for ASCII alone; a character of several UTF-8 bytes would
// become several wide ones.
std::wstring Wide(const std::string& utf8ascii) { return std::wstring(utf8ascii.begin(), utf8ascii.end()); }

// Takes over the string a getter handed out: copies it, then frees it, so the caller's pointer
// must not be used afterwards. Null reads as empty text.
std::wstring Take(wchar_t* text) {
    std::wstring copy = text ? text : L"";
    SysFreeString(text);
    return copy;
}

// Of ffprobe's tags the library keeps artist, title, album, date and genre. The
// comment has no slot, and the MP4 track number (trkn) is not a text tag here: only
// ©trk fills the track slot.
void ExpectTags(const char* fileName) {
    oracle::Probe o;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(fileName), &o, &error)) << error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(oracle::TestDataPath(fileName), &error);
    ASSERT_TRUE(stream) << error;

    Info info(GetFileInfo(stream->Reader()));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->szMeta[MEDIA_META_ARTIST], Wide(o.Format("tag:artist")));
    EXPECT_EQ(info->szMeta[MEDIA_META_TITLE], Wide(o.Format("tag:title")));
    EXPECT_EQ(info->szMeta[MEDIA_META_ALBUM], Wide(o.Format("tag:album")));
    EXPECT_EQ(info->szMeta[MEDIA_META_DATE], Wide(o.Format("tag:date")));
    EXPECT_EQ(info->szMeta[MEDIA_META_GENRE], Wide(o.Format("tag:genre")));
    EXPECT_STREQ(info->szMeta[MEDIA_META_TRACK], L"");
    EXPECT_STREQ(info->szMeta[MEDIA_META_PUBLISHER], L"");

    // The same tags are now read through the COM-style object, made from the same stream, and must
    // match what the record gave.
    IMediaInfo* media = CreateMediaInfo(stream->Reader());
    ASSERT_NE(media, nullptr);
    void* out = nullptr;
    // A successful query adds a reference, so `meta` and `media` are each released once at the
    // end.
    ASSERT_EQ(media->QueryInterface(scombase::uuidof_class<IMetaDataInfo>::get_guid(), &out), S_OK);
    IMetaDataInfo* meta = static_cast<IMetaDataInfo*>(out);
    wchar_t* text = nullptr;
    // Each getter hands out a string that the caller must free; passing it through Take before the
    // next call overwrites `text` prevents a leak.
    meta->GetArtist(&text);
    EXPECT_EQ(Take(text), Wide(o.Format("tag:artist")));
    meta->GetTitle(&text);
    EXPECT_EQ(Take(text), Wide(o.Format("tag:title")));
    meta->GetAlbum(&text);
    EXPECT_EQ(Take(text), Wide(o.Format("tag:album")));
    meta->GetDate(&text);
    EXPECT_EQ(Take(text), Wide(o.Format("tag:date")));
    meta->GetGenre(&text);
    EXPECT_EQ(Take(text), Wide(o.Format("tag:genre")));
    // The object and the record come from separate calls on one file, so their type and length
    // must agree.
    EXPECT_EQ(media->GetFourCC(), info->dwFourCC);
    EXPECT_DOUBLE_EQ(media->GetMediaLength(), info->dbMediaLength);
    meta->Release();
    media->Release();
}

// The helper is the whole test body because a fatal assertion inside it returns from the helper
// alone; statements placed after the call would still run.
TEST(ProbeTags, MetadataMp4) { ExpectTags("metadata.mp4"); }
TEST(ProbeTags, MetadataMov) { ExpectTags("metadata.mov"); }

}  // namespace
