/* A host in C: loads the plug-in, probes a file, lists its streams and tags, fetches
 * each track's codec configuration, pulls blocks in both delivery modes and seeks.
 *
 *   c_host FILE [PLUGIN]     (PLUGIN defaults to the one found at build time)
 */
#define _POSIX_C_SOURCE 200809L /* fseeko, ftello */
#define _FILE_OFFSET_BITS 64    /* files beyond 2 GiB */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mp4demux.h>

#ifndef MP4DEMUX_PLUGIN
#define MP4DEMUX_PLUGIN "libmp4demux.so"
#endif

/* The host's stream callbacks over a stdio file. */
static int file_read(void* h, void* buffer, unsigned int count) { return (int)fread(buffer, 1, count, h); }
static int file_seek(void* h, long long offset, int origin) {
    return fseeko(h, (off_t)offset, origin == 0 ? SEEK_SET : SEEK_CUR);
}
static long long file_tell(void* h) { return (long long)ftello(h); }
static long long file_size(void* h) {
    off_t here = ftello(h), size;
    fseeko(h, 0, SEEK_END);
    size = ftello(h);
    fseeko(h, here, SEEK_SET);
    return (long long)size;
}

static void print_wide(const wchar_t* text) {
    for (; *text; ++text) putchar(*text < 128 ? (int)*text : '?');
}

static void print_fourcc(unsigned int code) {
    for (int i = 0; i < 4; ++i) putchar((int)((code >> (8 * i)) & 0xFF));
}

/* A tag text from the media-info object's metadata interface, freed after printing. */
static void print_tag(const char* label, IMetaDataInfo* meta, HRESULT (*get)(IMetaDataInfo*, wchar_t**)) {
    wchar_t* text = NULL;
    if (SUCCEEDED(get(meta, &text)) && text && *text) {
        printf("%s: ", label);
        print_wide(text);
        putchar('\n');
    }
    SysFreeString(text);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [PLUGIN]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argc > 2 ? argv[2] : MP4DEMUX_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    PFN_GET_DEMUX_INFO_ARRAY get_demux_table = (PFN_GET_DEMUX_INFO_ARRAY)dlsym(library, "GetDemuxInfoArray");
    PFN_GET_FILE_INFO_SUPPORT get_format_table = (PFN_GET_FILE_INFO_SUPPORT)dlsym(library, "GetFileInfoSupport");
    FILE* file = fopen(argv[1], "rb");
    if (!get_demux_table || !get_format_table || !file) {
        fprintf(stderr, "cannot use the plug-in or open %s\n", argv[1]);
        return 1;
    }
    STREAM_READER reader = {file, file_read, file_seek, file_tell, file_size, {NULL, NULL, NULL}};

    /* Probe: the record is ours to free with MFIRelease. */
    const FILE_FORMAT_INFO* format = get_format_table();
    MEDIA_FILE_INFO* info = format->pfnGetFileInfo(reader);
    if (!info || info->nProgramCount < 1) {
        fprintf(stderr, "%s: not a file the plug-in can open\n", argv[1]);
        return 1;
    }
    printf("file: ");
    print_wide(info->szFileName);
    printf(" (");
    print_fourcc(info->dwFourCC);
    printf("), %.3f s, %u bit/s\n", info->dbMediaLength, info->dwBitrate);

    /* The same description as an object; the tags through its metadata interface. */
    IMediaInfo* media = format->pfnCreateMediaInfo(reader);
    IMetaDataInfo* meta = NULL;
    if (media && SUCCEEDED(media->lpVtbl->QueryInterface(media, &IID_IMetaDataInfo, (void**)&meta))) {
        print_tag("title", meta, meta->lpVtbl->GetTitle);
        print_tag("artist", meta, meta->lpVtbl->GetArtist);
        meta->lpVtbl->Release(meta);
    }
    if (media) media->lpVtbl->Release(media);

    /* Demux: any row of the table will do; the probe's FourCC names the file's mode. */
    const DEMUX_INFO* demux = get_demux_table();
    for (const DEMUX_INFO* row = demux; row->dwFourCC; ++row)
        if (row->dwFourCC == info->dwFourCC) demux = row;
    void* handle = demux->pfnCreate(reader, demux->dwFourCC, DEMUX_STYLE_DEFAULT, NULL, NULL);
    if (!handle) {
        fprintf(stderr, "%s: cannot demultiplex\n", argv[1]);
        return 1;
    }
    int buffer_size = demux->pfnGetMaxBlockSize(handle);
    MEDIA_BLOCK block;
    memset(&block, 0, sizeof(block));
    block.pData = malloc(buffer_size > 0 ? (size_t)buffer_size : 1);

    const ProgramInfo* program = &info->pPrograms[0];
    int stream_count = program->nVideoCount + program->nAudioCount;
    for (int i = 0; i < stream_count; ++i) {
        const StreamInfo* s =
            i < program->nVideoCount ? &program->pVideo[i] : &program->pAudio[i - program->nVideoCount];
        printf("stream %u: %s ", s->dwID, s->dwType == AV_STREAM_TYPE_VIDEO ? "video" : "audio");
        print_fourcc(s->dwFourCC);
        if (s->dwType == AV_STREAM_TYPE_VIDEO)
            printf(" %dx%d, %.3f frames/s\n", s->stVideo.nWidth, s->stVideo.nHeight, s->stVideo.dbFrameRate);
        else
            printf(" %d Hz, %d channels\n", s->stAudio.nSampleRate, s->stAudio.nChannels);
        /* Codec configuration: ours to free with FreeExtraData. */
        MEDIA_EXTRA_DATA* extra = demux->pfnGetExtraData(handle, s->dwID);
        unsigned int bytes = 0;
        for (int k = 0; extra && k < 8 && extra->pData[k]; ++k) bytes += extra->nDataSize[k];
        printf("config %u: %u bytes\n", s->dwID, bytes);
        FreeExtraData(extra);
    }

    /* Interleaved: every track in file order, until the first track ends. */
    int blocks = 0;
    while (demux->pfnGetBlock(handle, &block, STREAM_GET_ANY)) ++blocks;
    printf("interleaved: %d blocks\n", blocks);

    /* Per stream: each track on its own; sound comes as runs of samples within a chunk. */
    for (int i = 0; i < stream_count; ++i) {
        const StreamInfo* s =
            i < program->nVideoCount ? &program->pVideo[i] : &program->pAudio[i - program->nVideoCount];
        long long bytes = 0;
        blocks = 0;
        /* The interleaved walk above ended every track of the walk; seeking a video
         * track to 0 starts them all again. Sound has a cursor of its own, still at
         * the start. */
        if (s->dwType != AV_STREAM_TYPE_AUDIO) demux->pfnSeek(handle, 0, 0, s->dwID);
        block.dwStreamType = s->dwType;
        block.dwStreamID = s->dwID;
        while (demux->pfnGetBlock(handle, &block, STREAM_GET_BY_ID)) {
            ++blocks;
            bytes += block.nDataSize;
        }
        printf("per-stream %u: %d blocks, %lld bytes\n", s->dwID, blocks, bytes);
    }

    /* Seek the first stream to one second; video lands on the key frame before it. */
    if (stream_count > 0) {
        const StreamInfo* s = program->nVideoCount > 0 ? &program->pVideo[0] : &program->pAudio[0];
        long long reached = demux->pfnSeek(handle, 10000000, 0, s->dwID);
        block.dwStreamType = s->dwType;
        block.dwStreamID = s->dwID;
        if (reached >= 0 && demux->pfnGetBlock(handle, &block, STREAM_GET_BY_ID))
            printf("seek %u to 1.000 s: reached %.3f s, next block %d bytes at %.3f s\n", s->dwID, reached / 1e7,
                   block.nDataSize, block.llTimeStamp / 1e7);
    }

    demux->pfnDestroy(handle);
    free(block.pData);
    MFIRelease(info);
    fclose(file);
    dlclose(library);
    return 0;
}
