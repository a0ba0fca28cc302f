// The plug-in as a host sees it: loaded with dlopen, entry points found by name, the
// descriptor tables walked to their terminators, files demultiplexed through the
// tables' function pointers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/streams.h"
#include "host/zor_log.h"
#include "io/fourcc.h"
#include "plugin/plugin_api.h"
#include "support/ffprobe_oracle.h"

namespace {

// Opens the plug-in anew for each test and closes it afterwards, so pointers taken from its
// tables, and the function pointers in them, are good only until TearDown. GoogleTest calls
// TearDown even when an assertion in SetUp has failed, which is why cleanup has to cope with
// members still null.
class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves undefined functions during loading, so a missing one fails here with
        // dlerror's text instead of at some later call. RTLD_LOCAL keeps the plug-in's symbols out
        // of the global scope; the tests reach them through dlsym on this handle.
        handle_ = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        getDemuxInfo_ = reinterpret_cast<PFN_GET_DEMUX_INFO_ARRAY>(dlsym(handle_, "GetDemuxInfoArray"));
        getVersion_ = reinterpret_cast<PFN_GET_MULTI_VERSION>(dlsym(handle_, "GetMultiVersion"));
        getFileInfoSupport_ = reinterpret_cast<PFN_GET_FILE_INFO_SUPPORT>(dlsym(handle_, "GetFileInfoSupport"));
        ASSERT_TRUE(getDemuxInfo_ && getVersion_ && getFileInfoSupport_);
    }
    void TearDown() override {
        if (handle_) dlclose(handle_);
    }

    // Walks the table up to the entry whose dwFourCC is zero, so it relies on that terminator
    // being there. The result points into the plug-in's own table, and a code not listed gives
    // null.
    const DEMUX_INFO* DemuxFor(unsigned int fourcc) {
        for (const DEMUX_INFO* info = getDemuxInfo_(); info->dwFourCC; ++info)
            if (info->dwFourCC == fourcc) return info;
        return nullptr;
    }

    void* handle_ = nullptr;
    PFN_GET_DEMUX_INFO_ARRAY getDemuxInfo_ = nullptr;
    PFN_GET_MULTI_VERSION getVersion_ = nullptr;
    PFN_GET_FILE_INFO_SUPPORT getFileInfoSupport_ = nullptr;
};

TEST_F(LoadedPlugin, DemuxTableListsFiveModesThenTheTerminator) {
    const DEMUX_INFO* table = getDemuxInfo_();
    const struct {
        const wchar_t* name;
        unsigned int fourcc;
    } expected[] = {{L"Mp4 File demux", FourCC("mp41")},
                    {L"PSP mp4 demux", FourCC("psp ")},
                    {L"3GP File demux", FourCC("3gp ")},
                    {L"3GP2 File demux", FourCC("3gp2")},
                    {L"MOV File demux", FourCC("mov ")}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(table[i].szName, expected[i].name);
        EXPECT_EQ(table[i].dwFourCC, expected[i].fourcc);
        EXPECT_EQ(table[i].dwFlags, 15u);
        EXPECT_TRUE(table[i].pfnCreate && table[i].pfnGetBlock && table[i].pfnSeek && table[i].pfnDestroy &&
                    table[i].pfnGetMaxBlockSize && table[i].pfnGetExtraData);
    }
    // memcmp looks at padding as well as fields, so the reference entry is cleared with memset to
    // give its padding known bytes too.
    DEMUX_INFO zero;
    std::memset(&zero, 0, sizeof(zero));
    EXPECT_EQ(std::memcmp(&table[5], &zero, sizeof(zero)), 0);
}

TEST_F(LoadedPlugin, FileFormatTableListsFiveTypesThenTheTerminator) {
    const FILE_FORMAT_INFO* table = getFileInfoSupport_();
    int count = 0;
    while (table[count].dwFourCC) ++count;
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(table[0].szDescription, L"QuickTime mp4 format");
    EXPECT_STREQ(table[0].szExtensions, L".mp4;.m4a;.m4v");
    EXPECT_STREQ(table[4].szDescription, L"QuicTime movie format");
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].dwFlags, 15u);
        EXPECT_TRUE(table[i].pfnGetFileInfo && table[i].pfnCreateMediaInfo);
    }
}

TEST_F(LoadedPlugin, VersionIsFourTwoOneFour) {
    char version[16];
    // Filling the buffer with 'x' proves that the function writes its own terminator: without a
    // zero at version[7] the string would run on into the x's. The expected return value, 7, is
    // the length of "4,2,1,4" without that zero.
    std::memset(version, 'x', sizeof(version));
    EXPECT_EQ(getVersion_(version), 7);
    EXPECT_STREQ(version, "4,2,1,4");
}

// dlsym finds names in the dynamic symbol table, so a null result for bSearchQCEL shows that the
// name is not exported, while the two before it must resolve.
TEST_F(LoadedPlugin, OnlyTheEntryPointsAreExported) {
    EXPECT_NE(dlsym(handle_, "codec_get_id"), nullptr);
    EXPECT_NE(dlsym(handle_, "g_DemuxInfoList"), nullptr);
    EXPECT_EQ(dlsym(handle_, "bSearchQCEL"), nullptr);
}

TEST_F(LoadedPlugin, NullHandlesAnswerZero) {
    const DEMUX_INFO* info = getDemuxInfo_();
    MEDIA_BLOCK block{};
    EXPECT_EQ(info->pfnGetMaxBlockSize(nullptr), 0);
    EXPECT_EQ(info->pfnGetBlock(nullptr, &block, STREAM_GET_ANY), 0);
    EXPECT_EQ(info->pfnSeek(nullptr, 0, 0, 1), 0);
    EXPECT_EQ(info->pfnGetExtraData(nullptr, 1), nullptr);
    // There is no result to compare: the call passes by returning without a crash. DemuxRealFile's
    // TearDown depends on this when creation has failed.
    info->pfnDestroy(nullptr);
}

TEST_F(LoadedPlugin, UnsupportedContainerCodeIsRefusedAndLogged) {
    std::vector<unsigned char> bytes(64, 0);
    host::MemoryStream stream(bytes.data(), bytes.size());
    testing::internal::CaptureStderr();
    // The code goes in as an argument through the first table entry, so the refusal comes from the
    // create function itself and not from a failed table lookup.
    void* handle = getDemuxInfo_()->pfnCreate(stream.Reader(), FourCC("mp42"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(log, "Mp4Demux::Not supported file format[mp42]\n");
}

// A host that keeps a log of its own takes the lines off standard error.
TEST_F(LoadedPlugin, LogLinesGoToTheSinkTheHostChose) {
    std::vector<unsigned char> bytes(64, 0);
    host::MemoryStream stream(bytes.data(), bytes.size());
    std::vector<std::string> lines;
    // A lambda without captures converts to a plain function pointer, so the vector has to travel
    // through the context argument. It must stay alive for as long as the sink is set.
    ZorLogSetSink(
        [](void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
        &lines);
    testing::internal::CaptureStderr();
    void* handle = getDemuxInfo_()->pfnCreate(stream.Reader(), FourCC("mp42"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    // Removing the sink before lines goes out of scope avoids a dangling context, and puts the log
    // back on standard error for the second half of the test.
    ZorLogSetSink(nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(handle, nullptr);
    // The sink receives the line without the newline that the standard error output ends with.
    EXPECT_EQ(lines, std::vector<std::string>{"Mp4Demux::Not supported file format[mp42]"});

    testing::internal::CaptureStderr();
    getDemuxInfo_()->pfnCreate(stream.Reader(), FourCC("mp42"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Mp4Demux::Not supported file format[mp42]\n");
    // Still one entry: the second refusal went to standard error alone and no longer reached the
    // old sink.
    EXPECT_EQ(lines.size(), 1u);
}

// ---- real files demultiplexed through the table ----

struct DemuxedFile {
    const char* name;
    // Needs four characters, as SetUp reads four bytes from it; short codes are padded with a
    // space, as in "mov ".
    const char* mode;  // the container code the host passes
};

// Opens each file twice: once through ffprobe for the expected packets, once through the plug-in's
// table for the actual blocks. The tests then compare sizes, times and Adler-32 checksums, so no
// expected payload has to be stored.
class DemuxRealFile : public LoadedPlugin, public ::testing::WithParamInterface<DemuxedFile> {
protected:
    void SetUp() override {
        LoadedPlugin::SetUp();
        std::string error;
        ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(GetParam().name), &oracle_, &error)) << error;
        file_ = host::FileStream::Open(oracle::TestDataPath(GetParam().name), &error);
        ASSERT_TRUE(file_) << error;
        const unsigned char* mode = reinterpret_cast<const unsigned char*>(GetParam().mode);
        table_ = DemuxFor(FourCCBytes(mode[0], mode[1], mode[2], mode[3]));
        ASSERT_NE(table_, nullptr);
        // The reader belongs to file_, a member, so it outlives the demuxer, which TearDown
        // destroys first.
        demux_ = table_->pfnCreate(file_->Reader(), table_->dwFourCC, DEMUX_STYLE_DEFAULT, nullptr, nullptr);
        ASSERT_NE(demux_, nullptr);
        // Sized once from the demuxer's own maximum. Get passes no capacity along with the
        // pointer, so this figure has to cover every block.
        buffer_.resize(static_cast<size_t>(table_->pfnGetMaxBlockSize(demux_)));
    }
    void TearDown() override {
        // The demuxer goes before the base class closes the library, because pfnDestroy is code
        // inside it. A null table_ means that SetUp stopped before finding the mode.
        if (table_) table_->pfnDestroy(demux_);
        LoadedPlugin::TearDown();
    }

    // Clears the block first so that nothing carries over from the previous call; with
    // STREAM_GET_ANY, type and ID simply stay 0. The payload lands in buffer_ and is overwritten
    // by the next call. A return of 0 means no block.
    int Get(MEDIA_BLOCK* block, STREAM_GET_FLAG flag, unsigned int type = 0, unsigned int id = 0) {
        *block = MEDIA_BLOCK{};
        block->dwStreamType = type;
        block->dwStreamID = id;
        block->pData = buffer_.data();
        return table_->pfnGetBlock(demux_, block, flag);
    }

    // ffprobe's decode time in 100-ns units as the library stamps it: negative times
    // (the priming packet, the first B-frame decode times) are raised to 0.
    long long HostTime(const oracle::Packet& p) const {
        const oracle::Stream* s = oracle_.StreamOfTrack(p.trackId);
        // Multiplying before dividing keeps the precision, and the remainder is dropped: dts 3000
        // at a denominator of 90000 gives 333333. Only the denominator is used, so the time base
        // is taken to be 1/timeBaseDen.
        return std::max<int64_t>(p.dts, 0) * 10000000 / s->timeBaseDen;
    }

    oracle::Probe oracle_;
    std::unique_ptr<host::FileStream> file_;
    const DEMUX_INFO* table_ = nullptr;
    void* demux_ = nullptr;
    std::vector<unsigned char> buffer_;
};

// One block is one sample; ffprobe joins a PCM chunk's samples into one packet, so the
// blocks of one track are gathered until they make up the packet.
TEST_P(DemuxRealFile, InterleavedBlocksAreFfprobesPacketsInFileOrder) {
    const size_t count = oracle_.PacketsUntilFirstTrackEnds();
    for (size_t i = 0; i < count; ++i) {
        const oracle::Packet& p = oracle_.packets[i];
        SCOPED_TRACE("packet " + std::to_string(i));
        std::vector<unsigned char> bytes;
        long long firstTime = -1;
        // A packet of 4096 bytes delivered in 4-byte blocks takes 1024 rounds. The assertion on
        // Get ends the loop if the blocks run out early, and the size check after it catches
        // blocks that overshoot the packet.
        while (static_cast<int64_t>(bytes.size()) < p.size) {
            MEDIA_BLOCK block;
            ASSERT_NE(Get(&block, STREAM_GET_ANY), 0);
            ASSERT_EQ(block.dwStreamID, static_cast<unsigned int>(p.trackId));
            EXPECT_EQ(block.dwStreamType, p.codecType == "video" ? 2u : 3u);
            EXPECT_EQ(block.llTimeStamp2, block.llTimeStamp);
            // Host times are never below 0, so -1 marks "not set yet". Only the first block's time
            // is kept, since the packet's time is that of its first sample.
            if (firstTime < 0) firstTime = block.llTimeStamp;
            bytes.insert(bytes.end(), buffer_.begin(), buffer_.begin() + block.nDataSize);
        }
        ASSERT_EQ(static_cast<int64_t>(bytes.size()), p.size);
        EXPECT_EQ(oracle::Adler32(bytes.data(), bytes.size()), p.adler32);
        EXPECT_EQ(firstTime, HostTime(p));
    }
    MEDIA_BLOCK block;
    // Interleaved reading must report its end after exactly count packets, even if oracle_.packets
    // holds more.
    EXPECT_EQ(Get(&block, STREAM_GET_ANY), 0);
}

TEST_P(DemuxRealFile, PerStreamSoundCarriesTheWholeTrack) {
    for (const oracle::Stream& s : oracle_.streams) {
        if (s.codecType != "audio") continue;
        uLong want = adler32(0L, Z_NULL, 0);
        int64_t wantBytes = 0;
        for (const oracle::Packet& p : oracle_.PacketsOfTrack(s.trackId)) {
            // adler32_combine turns the checksums of two pieces into the checksum of both joined,
            // using the second piece's length. The blocks may therefore be cut differently from
            // ffprobe's packets, as long as the whole byte sequence agrees.
            want = adler32_combine(want, p.adler32, static_cast<z_off_t>(p.size));
            wantBytes += p.size;
        }
        uLong got = adler32(0L, Z_NULL, 0);
        int64_t gotBytes = 0;
        MEDIA_BLOCK block;
        long long lastTime = -1;
        // The guard makes a demuxer that never reports the end fail on the totals instead of
        // hanging. A test file with more than 100000 blocks in a sound track would need a higher
        // limit.
        for (int guard = 0; guard < 100000 && Get(&block, STREAM_GET_BY_ID, 3, static_cast<unsigned int>(s.trackId));
             ++guard) {
            // Equal times are allowed; only a step backwards fails.
            EXPECT_GE(block.llTimeStamp, lastTime);
            lastTime = block.llTimeStamp;
            EXPECT_LE(block.nDataSize, static_cast<int>(buffer_.size()));
            got = adler32(got, buffer_.data(), static_cast<uInt>(block.nDataSize));
            gotBytes += block.nDataSize;
        }
        EXPECT_EQ(gotBytes, wantBytes) << "track " << s.trackId;
        EXPECT_EQ(got, want) << "track " << s.trackId;
    }
}

TEST_P(DemuxRealFile, VideoSeekLandsOnAKeyFrame) {
    for (const oracle::Stream& s : oracle_.streams) {
        if (s.codecType != "video") continue;
        const std::vector<oracle::Packet> packets = oracle_.PacketsOfTrack(s.trackId);
        // Aim a little past the middle (between key frames in these files); expect the
        // last key frame at or before it.
        const oracle::Packet& target = packets[std::min(packets.size() / 2 + 2, packets.size() - 1)];
        // The loop runs through all packets, so the last match wins. Times are compared after
        // HostTime's clamping, on the same scale that the seek uses.
        const oracle::Packet* key = nullptr;
        for (const oracle::Packet& p : packets)
            if (p.IsKey() && HostTime(p) <= HostTime(target)) key = &p;
        ASSERT_NE(key, nullptr);
        const long long reached = table_->pfnSeek(demux_, HostTime(target), 0, static_cast<unsigned int>(s.trackId));
        EXPECT_EQ(reached, HostTime(*key));
        MEDIA_BLOCK block;
        // The time returned by the seek is not enough: the next read of this track must deliver
        // the key frame itself, with its time and bytes.
        ASSERT_NE(Get(&block, STREAM_GET_BY_ID, 2, static_cast<unsigned int>(s.trackId)), 0);
        EXPECT_EQ(block.llTimeStamp, HostTime(*key));
        EXPECT_EQ(oracle::Adler32(buffer_.data(), static_cast<size_t>(block.nDataSize)), key->adler32);
        // Every mode value seeks alike.
        EXPECT_EQ(table_->pfnSeek(demux_, HostTime(target), 99, static_cast<unsigned int>(s.trackId)), reached);
    }
}

// Fragmented files are left out: their samples come from merged fragments.
INSTANTIATE_TEST_SUITE_P(Data, DemuxRealFile,
                         ::testing::Values(DemuxedFile{"h264_aac.mp4", "mp41"}, DemuxedFile{"faststart.mp4", "mp41"},
                                           DemuxedFile{"bframes.mp4", "mp41"}, DemuxedFile{"pcm.mov", "mov "},
                                           DemuxedFile{"h263_aac.3gp", "3gp "}, DemuxedFile{"aac.m4a", "mp41"},
                                           DemuxedFile{"itsoffset.mp4", "mp41"}, DemuxedFile{"metadata.mp4", "mov "},
                                           DemuxedFile{"metadata.mov", "mov "}),
                         [](const ::testing::TestParamInfo<DemuxedFile>& p) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "pcm.mov" becomes "pcm_mov". Names must also be unique: keeping the
                             // extension separates metadata.mp4 from metadata.mov, but listing one
                             // file under two modes would clash.
                             std::string name = p.param.name;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
