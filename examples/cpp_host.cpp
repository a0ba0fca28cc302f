// A host in C++: the same walk as c_host.c, with the host library's file stream, the
// media-info objects through their C++ interfaces, and owners that free what the
// plug-in hands out.
//
//   cpp_host FILE [PLUGIN]     (PLUGIN defaults to the one found at build time)
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <host/streams.h>
#include <mp4demux.h>

#ifndef MP4DEMUX_PLUGIN
// A name without a slash makes dlopen look along the library search path.
#define MP4DEMUX_PLUGIN "libmp4demux.so"
#endif

namespace {

// The owners below call their deleters only for non-null pointers, so none of these functors tests
// for null.
struct LibraryCloser {
    void operator()(void* library) const { dlclose(library); }
};
// One functor serves both record types; the pointer type picks the matching free function.
struct RecordFreer {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
    void operator()(MEDIA_EXTRA_DATA* extra) const { FreeExtraData(extra); }
};
// Any interface pointer converts to IUnknown, so one functor releases them all. It drops the
// single reference the owner took over; wrapping a pointer in a Ref adds none.
struct Releaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// Characters from 128 up become a question mark. The text must be non-null and end in a zero,
// which PrintTag checks before calling.
std::string Ascii(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

// The first character sits in the lowest byte: 0x6134706D gives "mp4a".
std::string FourCC(unsigned int code) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((code >> (8 * i)) & 0xFF);
    return out;
}

// A tag text from the metadata interface; the string it hands out is freed here.
void PrintTag(const char* label, IMetaDataInfo* meta, HRESULT (IMetaDataInfo::*get)(wchar_t**)) {
    // Starts as null so that the free below never sees an uninitialised pointer when the getter
    // fails. A missing or empty tag prints nothing.
    wchar_t* text = nullptr;
    if (SUCCEEDED((meta->*get)(&text)) && text && *text) std::printf("%s: %s\n", label, Ascii(text).c_str());
    SysFreeString(text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [PLUGIN]\n", argv[0]);
        return 2;
    }
    // Declared first because locals are destroyed in reverse order: the destroy, release and free
    // calls of the later owners may run code in this library, so it has to be still loaded then.
    std::unique_ptr<void, LibraryCloser> library(dlopen(argc > 2 ? argv[2] : MP4DEMUX_PLUGIN, RTLD_NOW | RTLD_LOCAL));
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto getDemuxTable = reinterpret_cast<PFN_GET_DEMUX_INFO_ARRAY>(dlsym(library.get(), "GetDemuxInfoArray"));
    auto getFormatTable = reinterpret_cast<PFN_GET_FILE_INFO_SUPPORT>(dlsym(library.get(), "GetFileInfoSupport"));
    std::string error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(argv[1], &error);
    if (!getDemuxTable || !getFormatTable || !stream) {
        std::fprintf(stderr, "cannot use the plug-in or open %s %s\n", argv[1], error.c_str());
        return 1;
    }
    // The probe, the media-info object and the demuxer all read through this one stream, so it has
    // to outlive them.
    STREAM_READER reader = stream->Reader();

    const FILE_FORMAT_INFO* format = getFormatTable();
    std::unique_ptr<MEDIA_FILE_INFO, RecordFreer> info(format->pfnGetFileInfo(reader));
    // The program count is tested here because the first program is used below without another
    // check.
    if (!info || info->nProgramCount < 1) {
        std::fprintf(stderr, "%s: not a file the plug-in can open\n", argv[1]);
        return 1;
    }
    std::printf("file: %s (%s), %.3f s, %u bit/s\n", Ascii(info->szFileName).c_str(), FourCC(info->dwFourCC).c_str(),
                info->dbMediaLength, info->dwBitrate);

    Ref<IMediaInfo> media(format->pfnCreateMediaInfo(reader));
    // QueryInterface writes through a plain pointer, so the result goes into an owner only after
    // success. The inner scope releases it before the media object.
    IMetaDataInfo* rawMeta = nullptr;
    if (media && SUCCEEDED(media->QueryInterface(IID_IMetaDataInfo, reinterpret_cast<void**>(&rawMeta)))) {
        Ref<IMetaDataInfo> meta(rawMeta);
        PrintTag("title", meta.get(), &IMetaDataInfo::GetTitle);
        PrintTag("artist", meta.get(), &IMetaDataInfo::GetArtist);
    }

    // The table ends at a row whose FourCC is 0. If no row matches, the first one stays chosen; if
    // several match, the last one wins.
    const DEMUX_INFO* demux = getDemuxTable();
    for (const DEMUX_INFO* row = demux; row->dwFourCC; ++row)
        if (row->dwFourCC == info->dwFourCC) demux = row;
    // The deleter is the table's own destroy function, taken from the same row that creates the
    // handle.
    std::unique_ptr<void, PFN_DEMUX_DESTROY> handle(
        demux->pfnCreate(reader, demux->dwFourCC, DEMUX_STYLE_DEFAULT, nullptr, nullptr), demux->pfnDestroy);
    if (!handle) {
        std::fprintf(stderr, "%s: cannot demultiplex\n", argv[1]);
        return 1;
    }
    // A size of 0 or less becomes 1. A negative value cast to size_t would ask for an enormous
    // buffer.
    std::vector<unsigned char> buffer(static_cast<size_t>(std::max(demux->pfnGetMaxBlockSize(handle.get()), 1)));
    // One zeroed block serves every read below and points into the buffer, which must not be
    // resized from here on.
    MEDIA_BLOCK block{};
    block.pData = buffer.data();

    const ProgramInfo& program = info->pPrograms[0];
    // These point into the probe record and are valid only while info lives. Video goes in first,
    // so the front entry is a video stream whenever there is one.
    std::vector<const StreamInfo*> streams;
    for (int i = 0; i < program.nVideoCount; ++i) streams.push_back(&program.pVideo[i]);
    for (int i = 0; i < program.nAudioCount; ++i) streams.push_back(&program.pAudio[i]);
    for (const StreamInfo* s : streams) {
        std::printf("stream %u: %s %s", s->dwID, s->dwType == AV_STREAM_TYPE_VIDEO ? "video" : "audio",
                    FourCC(s->dwFourCC).c_str());
        if (s->dwType == AV_STREAM_TYPE_VIDEO)
            std::printf(" %dx%d, %.3f frames/s\n", s->stVideo.nWidth, s->stVideo.nHeight, s->stVideo.dbFrameRate);
        else
            std::printf(" %d Hz, %d channels\n", s->stAudio.nSampleRate, s->stAudio.nChannels);
        // The record is freed at the end of each turn. Its parts fill up to eight slots, and the
        // first null pointer ends them; without a record the total stays 0.
        std::unique_ptr<MEDIA_EXTRA_DATA, RecordFreer> extra(demux->pfnGetExtraData(handle.get(), s->dwID));
        unsigned int bytes = 0;
        for (int k = 0; extra && k < 8 && extra->pData[k]; ++k) bytes += extra->nDataSize[k];
        std::printf("config %u: %u bytes\n", s->dwID, bytes);
    }

    int blocks = 0;
    while (demux->pfnGetBlock(handle.get(), &block, STREAM_GET_ANY)) ++blocks;
    std::printf("interleaved: %d blocks\n", blocks);

    for (const StreamInfo* s : streams) {
        long long bytes = 0;
        blocks = 0;
        // The interleaved walk above ended every track of the walk; seeking a video
        // track to 0 starts them all again. Sound has a cursor of its own, still at the
        // start.
        if (s->dwType != AV_STREAM_TYPE_AUDIO) demux->pfnSeek(handle.get(), 0, 0, s->dwID);
        // A read by ID takes the wanted stream from the block itself, so both fields are set
        // before the first read.
        block.dwStreamType = s->dwType;
        block.dwStreamID = s->dwID;
        while (demux->pfnGetBlock(handle.get(), &block, STREAM_GET_BY_ID)) {
            ++blocks;
            bytes += block.nDataSize;
        }
        std::printf("per-stream %u: %d blocks, %lld bytes\n", s->dwID, blocks, bytes);
    }

    if (!streams.empty()) {
        const StreamInfo* s = streams.front();
        // Times are in units of 100 ns: 10000000 is one second, and dividing by 1e7 gives seconds
        // again for printing.
        long long reached = demux->pfnSeek(handle.get(), 10000000, 0, s->dwID);
        block.dwStreamType = s->dwType;
        block.dwStreamID = s->dwID;
        // A negative result means the seek failed, and then no block is read.
        if (reached >= 0 && demux->pfnGetBlock(handle.get(), &block, STREAM_GET_BY_ID))
            std::printf("seek %u to 1.000 s: reached %.3f s, next block %d bytes at %.3f s\n", s->dwID, reached / 1e7,
                        block.nDataSize, block.llTimeStamp / 1e7);
    }
    return 0;  // the handle goes before the stream it reads, the plug-in last
}
