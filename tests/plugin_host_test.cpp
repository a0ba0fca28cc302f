// The plug-in as a host sees it: loaded with dlopen, entry points found by name, the
// descriptor tables walked to their terminators, files demultiplexed through the
// tables' function pointers.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/streams.h"
#include "io/fourcc.h"
#include "plugin/plugin_api.h"

namespace {

class LoadedPlugin : public ::testing::Test {
protected:
    void SetUp() override {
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
    std::memset(version, 'x', sizeof(version));
    EXPECT_EQ(getVersion_(version), 7);
    EXPECT_STREQ(version, "4,2,1,4");
}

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
    info->pfnDestroy(nullptr);
}

TEST_F(LoadedPlugin, UnsupportedContainerCodeIsRefusedAndLogged) {
    std::vector<unsigned char> bytes(64, 0);
    host::MemoryStream stream(bytes.data(), bytes.size());
    testing::internal::CaptureStderr();
    void* handle = getDemuxInfo_()->pfnCreate(stream.Reader(), FourCC("mp42"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(log, "Mp4Demux::Not supported file format[mp42]\n");
}

}  // namespace
