// The demux instance over files built in memory: the top-level walk, both delivery
// modes with their separate positions, the block fields, host codec codes, the block
// size, short reads and seeking.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demux/host_codes.h"
#include "demux/mp4_demux.h"
#include "io/fourcc.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MdatAt;
using boxtest::MemoryFile;
using boxtest::MovieTrack;
using boxtest::OnePerChunk;

namespace {

// Video track 1 (avc1, 30 ticks/s) and sound track 2 (mp4a, 1000 ticks/s, 20 ticks a
// sample) alternate in the mdat: video at 0, 20, 40, sound at 10, 30, 50, 10 bytes each.
std::vector<MovieTrack> AlternatingTracks() {
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0), MdatAt(20), MdatAt(40)}, 10);
    MovieTrack sound = OnePerChunk(2, "soun", "mp4a", {MdatAt(10), MdatAt(30), MdatAt(50)}, 10, 20);
    sound.timescale = 1000;
    return {video, sound};
}

Bytes AlternatingFile() { return boxtest::Mp4File(boxtest::Counting(60), boxtest::Moov(AlternatingTracks())); }

struct Opened {
    explicit Opened(const Bytes& file) : memory(file) {
        init = demux.Init(memory.Reader(), DEMUX_STYLE_DEFAULT);
        ready = init && demux.ReadyToDemux();
        buffer.assign(static_cast<size_t>(std::max(demux.GetMaxBlockSize(), 1)) + 16, 0xEE);
    }
    // One block; `type`/`id` name the stream in per-stream mode.
    int Get(MEDIA_BLOCK* block, STREAM_GET_FLAG flag = STREAM_GET_ANY, unsigned int type = 0, unsigned int id = 0) {
        *block = MEDIA_BLOCK{};
        block->dwStreamType = type;
        block->dwStreamID = id;
        block->pData = buffer.data();
        return demux.GetBlock(block, flag);
    }
    std::vector<uint8_t> Data(const MEDIA_BLOCK& block) const {
        return std::vector<uint8_t>(buffer.begin(), buffer.begin() + block.nDataSize);
    }
    MemoryFile memory;
    Mp4Demux demux;
    bool init = false;
    bool ready = false;
    std::vector<uint8_t> buffer;
};

// ---- the top-level walk ----

TEST(DemuxOpen, FileTypeThenMediaThenMovieOpensInMp4Mode) {
    Opened o(AlternatingFile());
    ASSERT_TRUE(o.ready);
    EXPECT_EQ(o.demux.GetContext()->GetFileMode(), MP4_FILE_MODE_MP4);
    EXPECT_EQ(o.demux.GetContext()->GetTrackCount(), 2);
}

TEST(DemuxOpen, WideMediaMovieOpensInQuickTimeModeFromTheStart) {
    Bytes file;
    const std::vector<uint8_t> media = boxtest::Counting(20);
    file.Box("wide").Box("mdat", [&](Bytes& m) { m.Raw(media.data(), media.size()); });
    // wide (8) + mdat header (8): the media starts at 16.
    file.Append(boxtest::Moov({OnePerChunk(1, "vide", "avc1", {16, 26}, 10)}));
    Opened o(file);
    ASSERT_TRUE(o.ready);
    EXPECT_EQ(o.demux.GetContext()->GetFileMode(), MP4_FILE_MODE_MOV);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(o.Data(block), boxtest::Counting(10));
}

TEST(DemuxOpen, FilesThatCannotOpen) {
    Bytes nineteen;
    nineteen.Box("ftyp", [](Bytes& f) { f.Type("isom").U32(0).Text("mp4"); });
    ASSERT_EQ(nineteen.size(), 19u);

    Bytes noMovie = boxtest::FileTypeBox();
    noMovie.Box("free", [](Bytes& f) { f.Zeros(16); });

    Bytes unknownFirst;
    unknownFirst.Box("junk", [](Bytes& f) { f.Zeros(16); }).Append(boxtest::Moov(AlternatingTracks()));

    // A box smaller than its header ends the walk before the movie box.
    Bytes tinyBeforeMovie = boxtest::FileTypeBox();
    tinyBeforeMovie.Sized(4, "free").Append(boxtest::Moov(AlternatingTracks()));
    Bytes tiny64BeforeMovie = boxtest::FileTypeBox();
    tiny64BeforeMovie.Box64("free", nullptr, 15).Append(boxtest::Moov(AlternatingTracks()));

    for (const Bytes* file : {&nineteen, &noMovie, &unknownFirst, &tinyBeforeMovie, &tiny64BeforeMovie}) {
        MemoryFile memory(*file);
        Mp4Demux demux;
        EXPECT_FALSE(demux.Init(memory.Reader(), DEMUX_STYLE_DEFAULT)) << file->size() << " bytes";
        EXPECT_FALSE(demux.ReadyToDemux());
    }
}

TEST(DemuxOpen, ReaderRecordNeedsItsCallbacks) {
    MemoryFile memory(AlternatingFile());
    STREAM_READER record = memory.Reader();
    Mp4Demux demux;
    STREAM_READER noSize = record;
    noSize.pfnGetSize = nullptr;
    EXPECT_FALSE(demux.Init(noSize, DEMUX_STYLE_DEFAULT));
    STREAM_READER noHandle = record;
    noHandle.hStream = nullptr;
    EXPECT_FALSE(demux.Init(noHandle, DEMUX_STYLE_DEFAULT));
    EXPECT_TRUE(demux.Init(record, DEMUX_STYLE_DEFAULT));
}

TEST(DemuxOpen, HintOnlyMovieOpensAndDeliversNothing) {
    MovieTrack hint = OnePerChunk(1, "hint", "rtp ", {MdatAt(0)}, 10);
    Opened o(boxtest::Mp4File(boxtest::Counting(10), boxtest::Moov({hint})));
    ASSERT_TRUE(o.ready);
    MEDIA_BLOCK block;
    EXPECT_EQ(o.Get(&block), 0);
    EXPECT_EQ(block.nDataSize, 0);
}

TEST(DemuxOpen, SixtyFourBitBoxIsSkippedToItsEnd) {
    Bytes file = boxtest::FileTypeBox();
    file.Box64("free", [](Bytes& f) { f.Text("moov").Zeros(12); });  // a decoy type inside
    file.Append(boxtest::Moov({OnePerChunk(1, "vide", "avc1", {0}, 10)}));
    Opened o(file);
    ASSERT_TRUE(o.ready);
    EXPECT_EQ(o.demux.GetContext()->GetTrackCount(), 1);
}

TEST(DemuxOpen, TinyBoxAfterTheMovieEndsTheWalkQuietly) {
    Bytes file = AlternatingFile();
    file.Sized(3, "free");
    Opened o(file);
    EXPECT_TRUE(o.ready);
}

TEST(DemuxOpen, SecondMovieBoxReplacesTheFirst) {
    Bytes file = boxtest::Mp4File(boxtest::Counting(60), boxtest::Moov(AlternatingTracks()));
    MovieTrack other = OnePerChunk(1, "vide", "mp4v", {MdatAt(40)}, 20);
    file.Append(boxtest::Moov({other}));
    Opened o(file);
    ASSERT_TRUE(o.ready);
    // Only the second movie's track is left, in the context as in the walk.
    EXPECT_EQ(o.demux.GetContext()->GetTrackCount(), 1);
    EXPECT_EQ(o.demux.GetMaxBlockSize(), 20);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(block.dwFourCC, FourCC("mp4v"));
    EXPECT_EQ(o.Data(block), boxtest::Counting(20, 40));
}

TEST(DemuxOpen, SecondInitStartsAfresh) {
    Opened o(AlternatingFile());
    MemoryFile hintOnly(boxtest::Mp4File({}, boxtest::Moov({OnePerChunk(7, "hint", "rtp ", {0}, 1)})));
    ASSERT_TRUE(o.demux.Init(hintOnly.Reader(), DEMUX_STYLE_DEFAULT));
    ASSERT_EQ(o.demux.GetContext()->GetTrackCount(), 1);
    EXPECT_EQ(o.demux.GetContext()->GetTrackByIndex(0)->m_nTrackID, 7u);
}

// ---- delivery ----

TEST(DemuxBlocks, InterleavedBlocksAlternateWithTheirFields) {
    Opened o(AlternatingFile());
    ASSERT_TRUE(o.ready);
    struct Expected {
        unsigned int type, id, fourcc;
        long long time;
        uint8_t firstByte;
    };
    // The walk ends with the first track to deliver its last sample: video's third.
    const Expected expected[] = {{2, 1, FourCC("avc1"), 0, 0},
                                 {3, 2, FourCC("AAC "), 0, 10},
                                 {2, 1, FourCC("avc1"), 333333, 20},
                                 {3, 2, FourCC("AAC "), 200000, 30},
                                 {2, 1, FourCC("avc1"), 666666, 40}};
    for (const Expected& e : expected) {
        MEDIA_BLOCK block;
        ASSERT_EQ(o.Get(&block), 1);
        EXPECT_EQ(block.dwStreamType, e.type);
        EXPECT_EQ(block.dwStreamID, e.id);
        EXPECT_EQ(block.dwFourCC, e.fourcc);
        EXPECT_EQ(block.llTimeStamp, e.time);
        EXPECT_EQ(block.llTimeStamp2, e.time);
        EXPECT_EQ(o.Data(block), boxtest::Counting(10, e.firstByte));
    }
    MEDIA_BLOCK block;
    EXPECT_EQ(o.Get(&block), 0);
}

TEST(DemuxBlocks, EveryCallStartsTheBlockAtTheBuffer) {
    Opened o(AlternatingFile());
    MEDIA_BLOCK block{};
    block.pData = o.buffer.data();
    block.nDataOffset = 5;
    block.nDataSize = 99;
    ASSERT_EQ(o.demux.GetBlock(&block, STREAM_GET_ANY), 1);
    EXPECT_EQ(block.nDataOffset, 0);
    EXPECT_EQ(block.nDataSize, 10);
    EXPECT_EQ(o.buffer[0], 0);
}

TEST(DemuxBlocks, PerStreamVideoSharesTheWalkAndPerStreamSoundHasItsOwnCursor) {
    Opened o(AlternatingFile());
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block), 1);  // video 0
    ASSERT_EQ(o.Get(&block), 1);  // sound 0

    // Per-stream video continues the walk.
    ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_VIDEO, 1), 1);
    EXPECT_EQ(o.Data(block), boxtest::Counting(10, 20));
    EXPECT_EQ(block.dwStreamType, 2u);
    EXPECT_EQ(block.dwStreamID, 1u);

    // Per-stream sound starts at the track's first sample and leaves type, ID and code alone.
    block = MEDIA_BLOCK{};
    block.dwStreamType = AV_STREAM_TYPE_AUDIO;
    block.dwStreamID = 2;
    block.dwFourCC = 0x12345678;
    block.pData = o.buffer.data();
    ASSERT_EQ(o.demux.GetBlock(&block, STREAM_GET_BY_ID), 1);
    EXPECT_EQ(o.Data(block), boxtest::Counting(10, 10));
    EXPECT_EQ(block.dwStreamType, 3u);
    EXPECT_EQ(block.dwStreamID, 2u);
    EXPECT_EQ(block.dwFourCC, 0x12345678u);
    EXPECT_EQ(block.llTimeStamp, 0);
    EXPECT_EQ(block.llTimeStamp2, 0);

    // The walk did not move with it: its next sound sample is the second.
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(block.dwStreamID, 2u);
    EXPECT_EQ(o.Data(block), boxtest::Counting(10, 30));
    // And the sound cursor did not move with the walk.
    ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 2), 1);
    EXPECT_EQ(o.Data(block), boxtest::Counting(10, 30));
    EXPECT_EQ(block.llTimeStamp, 200000);
}

TEST(DemuxBlocks, UnknownStreamsDeliverNothing) {
    Opened o(AlternatingFile());
    MEDIA_BLOCK block;
    EXPECT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 9), 0);
    EXPECT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_VIDEO, 9), 0);
    EXPECT_EQ(o.demux.GetBlock(nullptr, STREAM_GET_ANY), 0);
}

TEST(DemuxBlocks, SoundRunsFillTheBlockSizeWithinAChunk) {
    // Video samples of 12 bytes set the block size; sound has a common size of 4 with
    // five samples in each of two chunks.
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 12);
    MovieTrack sound;
    sound.id = 2;
    sound.handler = "soun";
    sound.format = "sowt";
    sound.timescale = 8000;
    sound.stts = {{10, 1}};
    sound.stsc = {{1, 5, 1}};
    sound.constSize = 4;
    sound.constCount = 10;
    sound.chunks = {MdatAt(12), MdatAt(32)};
    Opened o(boxtest::Mp4File(boxtest::Counting(52), boxtest::Moov({video, sound})));
    ASSERT_TRUE(o.ready);
    ASSERT_EQ(o.demux.GetMaxBlockSize(), 12);

    const struct {
        int size;
        uint8_t first;
        long long time;
    } expected[] = {{12, 12, 0}, {8, 24, 3750}, {12, 32, 6250}, {8, 44, 10000}};
    for (const auto& e : expected) {
        MEDIA_BLOCK block;
        ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 2), 1);
        EXPECT_EQ(o.Data(block), boxtest::Counting(static_cast<size_t>(e.size), e.first));
        EXPECT_EQ(block.llTimeStamp, e.time);
    }
    MEDIA_BLOCK block;
    EXPECT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 2), 0);
}

TEST(DemuxBlocks, StereoPcmOfFourByteSamplesGivesOneSampleABlock) {
    MovieTrack pcm;
    pcm.handler = "soun";
    pcm.format = "sowt";
    pcm.timescale = 44100;
    pcm.stts = {{6, 1}};
    pcm.stsc = {{1, 3, 1}};
    pcm.constSize = 4;
    pcm.constCount = 6;
    pcm.chunks = {MdatAt(0), MdatAt(12)};
    Opened o(boxtest::Mp4File(boxtest::Counting(24), boxtest::Moov({pcm})));
    ASSERT_TRUE(o.ready);
    EXPECT_EQ(o.demux.GetMaxBlockSize(), 4);
    for (uint8_t first = 0; first < 24; first += 4) {
        MEDIA_BLOCK block;
        ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 1), 1);
        EXPECT_EQ(o.Data(block), boxtest::Counting(4, first));
    }
}

TEST(DemuxBlocks, MaxBlockSizeIsTheLargestSampleOverTracks) {
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0), MdatAt(0)}, 0);
    video.sizes = {150000, 90};
    MovieTrack sound = OnePerChunk(2, "soun", "mp4a", {MdatAt(0), MdatAt(0)}, 0);
    sound.sizes = {1200, 3};
    Opened o(boxtest::Mp4File(boxtest::Counting(150100), boxtest::Moov({video, sound})));
    ASSERT_TRUE(o.init);
    EXPECT_EQ(o.demux.GetMaxBlockSize(), 150000);

    // No sample can be larger than the file: a size beyond it never sizes a buffer.
    Bytes smallFile = boxtest::Mp4File(boxtest::Counting(8), boxtest::Moov({video, sound}));
    Opened small(smallFile);
    ASSERT_TRUE(small.init);
    EXPECT_EQ(small.demux.GetMaxBlockSize(), static_cast<int>(smallFile.size()));

    Mp4Demux empty;
    EXPECT_EQ(empty.GetMaxBlockSize(), 2097152);  // no context yet
    EXPECT_FALSE(empty.ReadyToDemux());
}

TEST(DemuxBlocks, SampleRunningPastTheFileEndFailsWithWhatArrived) {
    // The second sample claims 10 bytes at media offset 6 of an 11-byte mdat that ends
    // the file: 5 arrive.
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {0, 0}, 6);
    video.sizes = {6, 10};
    // ftyp, moov, then the mdat: chunk offsets do not change the movie box's size.
    const uint32_t mediaStart =
        static_cast<uint32_t>(boxtest::FileTypeBox().size() + boxtest::Moov({video}).size()) + 8;
    video.chunks = {mediaStart, mediaStart + 6};
    Bytes file = boxtest::FileTypeBox();
    file.Append(boxtest::Moov({video}));
    const std::vector<uint8_t> media = boxtest::Counting(11);
    file.Box("mdat", [&](Bytes& m) { m.Raw(media.data(), media.size()); });

    Opened o(file);
    ASSERT_TRUE(o.ready);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(block.nDataSize, 6);
    EXPECT_EQ(o.Get(&block), 0);
    EXPECT_EQ(block.nDataSize, 5);
    EXPECT_EQ(o.Data(block), boxtest::Counting(5, 6));
}

TEST(DemuxBlocks, SoundRunEndsBeforeASampleRunningPastTheFileEnd) {
    // A 30-byte video sample sets the block size; the sound chunk holds samples of 4, 4,
    // 4 and 8 bytes, the last of which the file cuts after 4 bytes. The three whole
    // samples still come as one block; the cut one ends the track.
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {0}, 30);
    MovieTrack sound = OnePerChunk(2, "soun", "mp4a", {0}, 0, 1024);
    sound.stts = {{4, 1024}};
    sound.stsc = {{1, 4, 1}};
    sound.sizes = {4, 4, 4, 8};
    const uint32_t mediaStart =
        static_cast<uint32_t>(boxtest::FileTypeBox().size() + boxtest::Moov({video, sound}).size()) + 8;
    video.chunks = {mediaStart};
    sound.chunks = {mediaStart + 30};
    Bytes file = boxtest::FileTypeBox();
    file.Append(boxtest::Moov({video, sound}));
    const std::vector<uint8_t> media = boxtest::Counting(46);
    file.Box("mdat", [&](Bytes& m) { m.Raw(media.data(), media.size()); });

    Opened o(file);
    ASSERT_TRUE(o.ready);
    ASSERT_EQ(o.demux.GetMaxBlockSize(), 30);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 2), 1);
    EXPECT_EQ(o.Data(block), boxtest::Counting(12, 30));
    EXPECT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 2), 0);
    EXPECT_EQ(block.nDataSize, 0);
}

TEST(DemuxBlocks, SoundSampleOutsideTheFileFailsTheBlock) {
    MovieTrack sound = OnePerChunk(1, "soun", "mp4a", {MdatAt(0), 100000}, 4);
    Opened o(boxtest::Mp4File(boxtest::Counting(4), boxtest::Moov({sound})));
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 1), 1);
    EXPECT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 1), 0);
    EXPECT_EQ(block.nDataSize, 0);
}

// ---- host codec codes ----

struct CodeCase {
    const char* handler;
    std::string format;
    uint16_t sampleBits;
    unsigned int host;
};

class HostCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(HostCodes, BlocksCarryTheHostCode) {
    const CodeCase& c = GetParam();
    MovieTrack t = OnePerChunk(1, c.handler, c.format.c_str(), {MdatAt(0)}, 4);
    t.format = c.format;
    t.sampleBits = c.sampleBits;
    Opened o(boxtest::Mp4File(boxtest::Counting(4), boxtest::Moov({t})));
    ASSERT_TRUE(o.ready);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(block.dwFourCC, c.host);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostCodes,
    ::testing::Values(CodeCase{"soun", "mp4a", 16, FourCC("AAC ")}, CodeCase{"soun", "sowt", 16, FourCC("PCM ")},
                      CodeCase{"soun", "twos", 16, FourCC("TWOS")},
                      CodeCase{"soun", std::string("ms\0U", 4), 16, FourCC("MP3 ")},
                      CodeCase{"soun", std::string("ms\0\x11", 4), 16, FourCC("PMIW")},
                      CodeCase{"soun", "ulaw", 16, FourCC("ULAW")}, CodeCase{"soun", "ima4", 16, FourCC("IMA4")},
                      CodeCase{"soun", "samr", 16, FourCC("samr")}, CodeCase{"soun", "ac-3", 16, FourCC("AC3 ")},
                      CodeCase{"soun", "raw ", 8, FourCC("PCM8")}, CodeCase{"soun", ".mp3", 16, FourCC("MP3 ")},
                      CodeCase{"soun", "alac", 16, FourCC("alac")}, CodeCase{"vide", "avc1", 16, FourCC("avc1")},
                      CodeCase{"vide", "mp4v", 16, FourCC("mp4v")}, CodeCase{"vide", "s263", 16, FourCC("H263")},
                      CodeCase{"vide", "h263", 16, FourCC("H263")}, CodeCase{"vide", "jpeg", 16, FourCC("JPEG")},
                      CodeCase{"vide", "dvc ", 16, FourCC("DVSD")}, CodeCase{"vide", "svq3", 16, FourCC("SVQ3")}));

TEST(HostCodes, FallbackLookupPicksTheTableOfTheStreamKind) {
    EXPECT_EQ(HostCodecCode(FourCC("raw "), false), FourCC("PCM8"));
    EXPECT_EQ(HostCodecCode(FourCC("raw "), true), FourCC("raw "));   // raw video keeps its code
    EXPECT_EQ(HostCodecCode(FourCC("MP4A"), false), FourCC("MP4A"));  // the table is exact
}

// ---- seeking ----

// Video track 1: four 1-tick frames at 10 ticks/s, key frames 1 and 3; sound track 2:
// four 250-ms samples. They alternate in the file.
Bytes SeekFile() {
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0), MdatAt(8), MdatAt(16), MdatAt(24)}, 4);
    video.timescale = 10;
    video.stts = {{4, 2}};
    video.sync = {1, 3};
    MovieTrack sound = OnePerChunk(2, "soun", "mp4a", {MdatAt(4), MdatAt(12), MdatAt(20), MdatAt(28)}, 4, 250);
    sound.timescale = 1000;
    return boxtest::Mp4File(boxtest::Counting(32), boxtest::Moov({video, sound}));
}

TEST(DemuxSeek, VideoLandsOnTheKeyFrameAtOrBeforeTheTime) {
    Opened o(SeekFile());
    ASSERT_TRUE(o.ready);
    // 0.5 s lies in frame 3 (0.4 s .. 0.6 s); frame 3 is a key frame.
    EXPECT_EQ(o.demux.Seek(5000000, 0, 1), 4000000);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_VIDEO, 1), 1);
    EXPECT_EQ(block.llTimeStamp, 4000000);
    EXPECT_EQ(o.Data(block), boxtest::Counting(4, 16));
    // 0.3 s lies in frame 2, whose key frame is frame 1.
    EXPECT_EQ(o.demux.Seek(3000000, 7, 1), 0);
}

TEST(DemuxSeek, SoundSeeksItsOwnCursorOnly) {
    Opened o(SeekFile());
    // 0.6 s lies in the third sample (0.5 s .. 0.75 s).
    EXPECT_EQ(o.demux.Seek(6000000, 0, 2), 5000000);
    MEDIA_BLOCK block;
    ASSERT_EQ(o.Get(&block, STREAM_GET_BY_ID, AV_STREAM_TYPE_AUDIO, 2), 1);
    EXPECT_EQ(block.llTimeStamp, 5000000);
    EXPECT_EQ(o.Data(block), boxtest::Counting(4, 20));
    // The walk still starts at the first sample of the file.
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(o.Data(block), boxtest::Counting(4, 0));
}

TEST(DemuxSeek, UnknownTrackCannotSeek) {
    Opened o(SeekFile());
    EXPECT_EQ(o.demux.Seek(0, 0, 9), -1);
    Mp4Demux empty;
    EXPECT_EQ(empty.Seek(0, 0, 1), -1);
}

TEST(DemuxSeek, SeekToZeroOnVideoRestartsEveryTrack) {
    Opened o(SeekFile());
    MEDIA_BLOCK block;
    for (int i = 0; i < 7; ++i) ASSERT_EQ(o.Get(&block), 1);
    ASSERT_EQ(o.Get(&block), 0);  // video delivered its last frame: the walk is over
    EXPECT_EQ(o.demux.Seek(0, 0, 1), 0);
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(block.dwStreamID, 1u);
    EXPECT_EQ(o.Data(block), boxtest::Counting(4, 0));
    ASSERT_EQ(o.Get(&block), 1);
    EXPECT_EQ(block.dwStreamID, 2u);
    EXPECT_EQ(block.llTimeStamp, 0);
}

}  // namespace
