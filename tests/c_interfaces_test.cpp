// The C form of the media-info interfaces against the C++ form: a walk written in C
// (c_interfaces/media_info_walk.c) calls every operation through lpVtbl, the same walk
// here calls them as virtual functions, and both must tell the same. The installed
// interface identifiers must be the ones the objects answer to.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "c_interfaces/media_info_walk.h"
#include "host/streams.h"
#include "info/com_base.h"
#include "info/file_probe.h"
#include "info/media_info2.h"
#include "info/media_info_interfaces.h"

namespace {

// Builds the reference text through virtual calls and checks the C walk against it, then checks
// the interface identifiers byte by byte. Put formats one short piece, cut at 511 characters, and
// appends it to a growing string; the walk functions above it in the call chain mirror those in
// media_info_walk.c call for call. The first test fills a parsed file's record with telling
// values, wraps it in a media-info object and runs both walks on that one object. A change to a
// format or to the call order on one side alone makes the texts differ.
void Put(std::string& text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    text += line;
}

// Takes the variable, not its value: the getter in the same call fills it.
void PutText(std::string& text, HRESULT result, wchar_t** value) {
    // Only the result code and the first character are kept: enough to tell the getters apart when
    // their texts begin differently, while null and empty both give 0.
    Put(text, " %d:%d", static_cast<int>(result), *value && **value ? static_cast<int>((*value)[0]) : 0);
    SysFreeString(*value);
}

// Prints nothing for a null record, as the C version does, so a missing record shows up as a
// missing field in the comparison.
void PutVideo(std::string& text, const ZorVideoInfo* v) {
    if (v) Put(text, " %dx%d@%.3f/%d/%d", v->nWidth, v->nHeight, v->dbFrameRate, v->nFrameCount, v->nDepth);
}

// Works through one list of video or audio streams; the caller keeps its reference to the list,
// while the items fetched here are released here.
void WalkStreams(std::string& text, IStreamInfos* list) {
    Put(text, " streams %d\n", list->GetCount());
    for (int i = 0; i < list->GetCount(); ++i) {
        IStreamInfo* s = nullptr;
        if (list->GetItem(i, &s) != S_OK) continue;
        wchar_t* value = nullptr;
        Put(text, "  %u %u %u %d", s->GetType(), s->GetID(), s->GetFourCC(), s->GetState());
        PutText(text, s->GetName(&value), &value);
        // The string was freed by PutText, so the pointer must not be carried into the next
        // getter, which may fail without setting it.
        value = nullptr;
        PutText(text, s->GetDescription(&value), &value);
        Put(text, " %.3f %u", s->GetLength(), s->GetBitRate());
        if (const AudioInfo* a = s->GetAudioInfo())
            Put(text, " %d/%d/%d/%d", a->nSampleRate, a->nChannels, a->nBitsPerSample, a->nAvgBytesPerSec);
        PutVideo(text, s->GetVideoInfo());
        Put(text, " %lld %lld", s->GetStartPTS(), s->GetPTSOffset());
        IStreamInfoSrc* src = nullptr;
        // Asks the stream for its source details by identifier; the C walk passes the same
        // identifier by address instead of by reference.
        if (s->QueryInterface(IID_IStreamInfoSrc, reinterpret_cast<void**>(&src)) == S_OK) {
            PutVideo(text, src->GetVideoSrcInfo());
            Put(text, " %u %u", src->GetScanType(), src->GetSrcScanType());
            src->Release();
        }
        Put(text, "\n");
        s->Release();
    }
}

// Returns the whole text, or only the media and metadata part when the object gives no program
// list, just like the C walk.
std::string WalkMediaInfoInCxx(IMediaInfo* media) {
    std::string text;
    wchar_t* value = nullptr;
    Put(text, "media %u", media->GetFourCC());
    PutText(text, media->GetFileName(&value), &value);
    value = nullptr;
    PutText(text, media->GetDescription(&value), &value);
    Put(text, " %.3f %u %u\n", media->GetMediaLength(), media->GetBitrate(), media->GetScanType());

    IMetaDataInfo* meta = nullptr;
    if (media->QueryInterface(IID_IMetaDataInfo, reinterpret_cast<void**>(&meta)) == S_OK) {
        // Pointers to virtual members still dispatch through the object, so these calls reach the
        // same slots the C table reads by name. The order must match the C table.
        HRESULT (IMetaDataInfo::*const getters[7])
        (wchar_t**) = {&IMetaDataInfo::GetArtist,   &IMetaDataInfo::GetTitle, &IMetaDataInfo::GetTrackNumber,
                       &IMetaDataInfo::GetAlbum,    &IMetaDataInfo::GetDate,  &IMetaDataInfo::GetGenre,
                       &IMetaDataInfo::GetPublisher};
        Put(text, "meta");
        for (auto getter : getters) {
            value = nullptr;
            PutText(text, (meta->*getter)(&value), &value);
        }
        Put(text, "\n");
        meta->Release();
    }

    IProgramInfos* programs = nullptr;
    if (media->GetIPrograms(&programs) != S_OK) return text;
    for (int i = 0; i < programs->GetCount(); ++i) {
        IProgramInfo* p = nullptr;
        if (programs->GetItem(i, &p) != S_OK) continue;
        Put(text, "program %u %u %.3f %u %u\n", p->GetNumber(), p->GetID(), p->GetMediaLength(), p->GetBitrate(),
            p->GetTimeStampReferenceStreamID());
        IStreamInfos* list = nullptr;
        if (p->GetVideoStreamInfos(&list) == S_OK) {
            Put(text, "video");
            WalkStreams(text, list);
            list->Release();
        }
        list = nullptr;
        if (p->GetAudioStreamInfos(&list) == S_OK) {
            Put(text, "audio");
            WalkStreams(text, list);
            list->Release();
        }
        // Subpicture streams have a list type of their own with fewer operations, so they are
        // walked here and not by WalkStreams.
        ISubPicStreamInfos* subpictures = nullptr;
        if (p->GetSubPicStreamInfos(&subpictures) == S_OK) {
            Put(text, "subpictures %d\n", subpictures->GetCount());
            for (int k = 0; k < subpictures->GetCount(); ++k) {
                ISubPicStreamInfo* s = nullptr;
                if (subpictures->GetItem(k, &s) != S_OK) continue;
                Put(text, "  %u %u %u", s->GetType(), s->GetID(), s->GetFourCC());
                value = nullptr;
                PutText(text, s->GetLanguage(&value), &value);
                value = nullptr;
                PutText(text, s->GetDescription(&value), &value);
                Put(text, "\n");
                s->Release();
            }
            subpictures->Release();
        }
        p->Release();
    }
    programs->Release();
    return text;
}

TEST(CInterfaces, TheCFormCallsTheSameOperationsAsTheCxxForm) {
    std::string error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(PROJECT_DIR "/samples/sample.mp4", &error);
    ASSERT_TRUE(stream) << error;
    MEDIA_FILE_INFO* info = GetFileInfo(stream->Reader());
    // The code below indexes program 0 and video stream 0 directly, so the sample must have
    // exactly one of each.
    ASSERT_TRUE(info && info->nProgramCount == 1 && info->pPrograms[0].nVideoCount == 1);
    // Values in every field the getters read, so that a swapped slot shows.
    StreamInfo& video = info->pPrograms[0].pVideo[0];
    // The numbers differ from one another on purpose: if the start time and the offset were
    // swapped, the text would read "13 11" and not "11 13".
    video.nState = 7;
    video.llStartPTS = 11;
    video.llPTSOffset = 13;
    video.dwScanType = 1;
    video.dwSrcScanType = 3;
    video.stVideoSrc.nWidth = 640;
    video.stVideoSrc.nHeight = 480;
    info->dwScanType = 5;
    std::wcscpy(info->szMeta[MEDIA_META_GENRE], L"Genre");
    // Type 9, ID 4 and the code 0x62757364, which prints as 1651864420 in decimal; the expected
    // line below relies on all three.
    SubPicStreamInfo* subpicture = MFIAddSubPicStream(&info->pPrograms[0], 9, 4, 0x62757364);
    ASSERT_NE(subpicture, nullptr);
    std::wcscpy(subpicture->szLanguage, L"eng");
    std::wcscpy(subpicture->szDescription, L"Subtitles");
    IMediaInfo* media = CreateMediaInfoFromFileInfo(info);
    // Released before the null check, because a failed ASSERT leaves the test at once and would
    // skip it. Both walks therefore run after the test has given up its record.
    MFIRelease(info);
    ASSERT_NE(media, nullptr);

    std::string expected = WalkMediaInfoInCxx(media);
    char walked[8192];
    size_t length = WalkMediaInfoInC(media, walked, sizeof(walked));
    // The string is built from the returned length and not from the terminating null, so a wrong
    // length fails the comparison too.
    EXPECT_EQ(std::string(walked, length), expected);
    // Equal texts alone could both be missing the same part, so two known pieces are looked for.
    // In "0:101 0:83" each 0 is S_OK, 101 is the "e" of "eng" and 83 the "S" of "Subtitles".
    EXPECT_NE(expected.find("subpictures 1\n  9 4 1651864420 0:101 0:83\n"), std::string::npos) << expected;
    EXPECT_NE(expected.find("640x480"), std::string::npos) << expected;
    EXPECT_EQ(media->Release(), 0u);  // the C walk gave back every reference it took
}

// The walks query only two of these identifiers, the stream source and the metadata one; this
// table compares the others as well.
TEST(CInterfaces, InstalledIdentifiersAreTheOnesTheObjectsAnswer) {
    using scombase::uuidof_class;
    const struct {
        GUID installed;
        GUID parsed;
    } cases[] = {
        {IID_IStreamInfo, uuidof_class<IStreamInfo>::get_guid()},
        {IID_IStreamInfoSrc, uuidof_class<IStreamInfoSrc>::get_guid()},
        {IID_ISubPicStreamInfo, uuidof_class<ISubPicStreamInfo>::get_guid()},
        {IID_ISubPicStreamInfos, uuidof_class<ISubPicStreamInfos>::get_guid()},
        {IID_IStreamInfos, uuidof_class<IStreamInfos>::get_guid()},
        {IID_IProgramInfo, uuidof_class<IProgramInfo>::get_guid()},
        {IID_IProgramInfos, uuidof_class<IProgramInfos>::get_guid()},
        {IID_IMediaInfo, uuidof_class<IMediaInfo>::get_guid()},
        {IID_IMetaDataInfo, uuidof_class<IMetaDataInfo>::get_guid()},
    };
    // The row number in the message names the interface: "identifier 3" is ISubPicStreamInfos,
    // counting from 0.
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(std::memcmp(&cases[i].installed, &cases[i].parsed, sizeof(GUID)), 0) << "identifier " << i;
}

}  // namespace
