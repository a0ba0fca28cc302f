// What the host guide promises about threads, shown: separate handles used on separate
// threads at once give what one thread gives, and one media-info object may be read and
// referenced from several threads at once. The plug-in is loaded as a host loads it, and
// each test runs in a process of its own, so the tables built on first use are built
// under the threads' concurrent first calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/streams.h"
#include "info/media_info_interfaces.h"
#include "plugin/plugin_api.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;

const char* const kFiles[] = {PROJECT_DIR "/samples/sample.mp4", TEST_DATA_DIR "/fragmented.mp4",
                              TEST_DATA_DIR "/aac.m4a"};

class ThreadedHost : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = dlopen(PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        auto demuxTable = reinterpret_cast<PFN_GET_DEMUX_INFO_ARRAY>(dlsym(library_, "GetDemuxInfoArray"));
        auto formatTable = reinterpret_cast<PFN_GET_FILE_INFO_SUPPORT>(dlsym(library_, "GetFileInfoSupport"));
        ASSERT_TRUE(demuxTable && formatTable);
        demux_ = demuxTable();
        format_ = formatTable();
    }
    void TearDown() override {
        if (library_) dlclose(library_);
    }

    // Everything a host can learn of one file through its own handle, as text: the
    // probe, each track's configuration, every block of both modes, and seeks.
    std::string Transcript(const char* path) const {
        std::ostringstream out;
        std::string error;
        std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, &error);
        if (!stream) return error;
        STREAM_READER reader = stream->Reader();

        MEDIA_FILE_INFO* info = format_->pfnGetFileInfo(reader);
        if (!info || info->nProgramCount < 1) return "no probe";
        std::vector<StreamInfo> streams(info->pPrograms[0].pVideo,
                                        info->pPrograms[0].pVideo + info->pPrograms[0].nVideoCount);
        streams.insert(streams.end(), info->pPrograms[0].pAudio,
                       info->pPrograms[0].pAudio + info->pPrograms[0].nAudioCount);
        out << info->dwFourCC << ' ' << info->dbMediaLength << ' ' << info->dwBitrate << '\n';
        MFIRelease(info);

        IMediaInfo* media = format_->pfnCreateMediaInfo(reader);
        if (!media) return "no media info";
        out << media->GetBitrate() << ' ' << media->GetMediaLength() << '\n';
        media->Release();

        void* handle = demux_->pfnCreate(reader, demux_->dwFourCC, DEMUX_STYLE_DEFAULT, nullptr, nullptr);
        if (!handle) return "no handle";
        std::vector<unsigned char> buffer(static_cast<size_t>(demux_->pfnGetMaxBlockSize(handle)) + 1);
        MEDIA_BLOCK block{};
        block.pData = buffer.data();
        auto record = [&]() {
            unsigned int sum = 0;
            for (int i = 0; i < block.nDataSize; ++i) sum = sum * 31 + block.pData[i];
            out << block.dwStreamID << ' ' << block.dwStreamType << ' ' << block.dwFourCC << ' ' << block.llTimeStamp
                << ' ' << block.nDataSize << ' ' << sum << '\n';
        };
        for (const StreamInfo& s : streams) {
            MEDIA_EXTRA_DATA* extra = demux_->pfnGetExtraData(handle, s.dwID);
            for (int k = 0; extra && k < 8 && extra->pData[k]; ++k)
                out << "config " << s.dwID << ' ' << extra->nDataSize[k] << ' ' << int(extra->pData[k][0]) << '\n';
            FreeExtraData(extra);
        }
        while (demux_->pfnGetBlock(handle, &block, STREAM_GET_ANY)) record();
        for (const StreamInfo& s : streams) {
            out << "seek " << demux_->pfnSeek(handle, 5000000, 0, s.dwID) << '\n';
            block.dwStreamType = s.dwType;
            block.dwStreamID = s.dwID;
            while (demux_->pfnGetBlock(handle, &block, STREAM_GET_BY_ID)) record();
        }
        demux_->pfnDestroy(handle);
        return out.str();
    }

    void* library_ = nullptr;
    const DEMUX_INFO* demux_ = nullptr;
    const FILE_FORMAT_INFO* format_ = nullptr;
};

TEST_F(ThreadedHost, SeparateHandlesOnSeparateThreadsGiveWhatOneThreadGives) {
    // The threads start first, so the first calls into the library are theirs.
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (const char* path : kFiles) seen[t].push_back(Transcript(path));
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> alone;
    for (int round = 0; round < kRounds; ++round)
        for (const char* path : kFiles) alone.push_back(Transcript(path));
    for (size_t i = 0; i < alone.size(); ++i) EXPECT_GT(alone[i].size(), 1000u) << kFiles[i % 3];
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], alone) << "thread " << t;
}

TEST_F(ThreadedHost, OneMediaInfoObjectIsReadAndReferencedFromSeveralThreads) {
    std::string error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(kFiles[0], &error);
    ASSERT_TRUE(stream) << error;
    IMediaInfo* media = format_->pfnCreateMediaInfo(stream->Reader());
    ASSERT_NE(media, nullptr);

    std::vector<int> answers(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                media->AddRef();
                IMetaDataInfo* meta = nullptr;
                IProgramInfos* programs = nullptr;
                wchar_t* title = nullptr;
                bool ok = media->QueryInterface(IID_IMetaDataInfo, reinterpret_cast<void**>(&meta)) == S_OK &&
                          meta->GetTitle(&title) == S_OK && std::wstring(title) == L"Test Pattern" &&
                          media->GetIPrograms(&programs) == S_OK && programs->GetCount() == 1;
                SysFreeString(title);
                if (programs) programs->Release();
                if (meta) meta->Release();
                media->Release();
                answers[t] += ok;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answers[t], 2000) << "thread " << t;
    // Every reference the threads took was given back: this one is the last.
    EXPECT_EQ(media->Release(), 0u);
}

}  // namespace
