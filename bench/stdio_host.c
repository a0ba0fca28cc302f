/* The simplest host a developer would write: the plug-in loaded with dlopen and reached
 * through its exported tables only, the file behind a FILE* whose callbacks are plain
 * fread/fseeko/ftello. It counts every call the plug-in makes into the stream, for the
 * probe, the open and the delivery apart, so that host-call economy can be measured
 * beside the time.
 *
 *   stdio_host [--plugin PATH] [--checksum] [--track ID] [--open-only] [--quiet] FILE
 *
 * Without --track every block of the interleaved walk is pulled; with it, the blocks of
 * that one stream. --open-only stops after the probe and DemuxCreate. --checksum adds an
 * adler32 over every delivered byte and one over every block's record (stream, kind,
 * codec, time stamps, size). --quiet prints the totals only, without the counts.
 */
#define _FILE_OFFSET_BITS 64
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

/* The plug-in's tables are C++ records; these names let C see them as the same. */
typedef struct IMediaInfo IMediaInfo;
typedef struct DEMUX_INFO DEMUX_INFO;
typedef struct FILE_FORMAT_INFO FILE_FORMAT_INFO;
#include "plugin/plugin_api.h"

/* What the plug-in asked of the stream during one phase. */
typedef struct CallCounts {
    long long reads, readBytes;
    long long readsBySize[5]; /* 1 byte, 2-16, 17-4095, 4096-65535, 65536 and more */
    long long seeks, seeksFromStart, seeksRelative;
    long long seeksInPlace; /* to the position the stream already stood at */
    long long seeksForward; /* ahead of the position by at most 64 KiB */
    long long tells, sizes;
} CallCounts;

typedef struct HostStream {
    FILE* file;
    long long size;
    long long position; /* where the FILE stands, kept here so counting costs no call */
    CallCounts* counts; /* the phase being counted */
} HostStream;

static int SizeClass(unsigned int count) {
    if (count <= 1) return 0;
    if (count <= 16) return 1;
    if (count < 4096) return 2;
    if (count < 65536) return 3;
    return 4;
}

static int StreamRead(void* handle, void* buffer, unsigned int count) {
    HostStream* stream = handle;
    size_t got = fread(buffer, 1, count, stream->file);
    CallCounts* c = stream->counts;
    c->reads++;
    c->readBytes += (long long)got;
    c->readsBySize[SizeClass(count)]++;
    stream->position += (long long)got;
    return (int)got;
}

static int StreamSeek(void* handle, long long offset, int origin) {
    HostStream* stream = handle;
    long long target = origin == 1 ? stream->position + offset : offset;
    CallCounts* c = stream->counts;
    c->seeks++;
    if (origin == 1)
        c->seeksRelative++;
    else
        c->seeksFromStart++;
    if (target == stream->position)
        c->seeksInPlace++;
    else if (target > stream->position && target - stream->position <= 65536)
        c->seeksForward++;
    int status = fseeko(stream->file, (off_t)offset, origin == 1 ? SEEK_CUR : SEEK_SET);
    stream->position = status == 0 ? target : (long long)ftello(stream->file);
    return status;
}

static long long StreamTell(void* handle) {
    HostStream* stream = handle;
    stream->counts->tells++;
    return (long long)ftello(stream->file);
}

static long long StreamSize(void* handle) {
    HostStream* stream = handle;
    stream->counts->sizes++;
    return stream->size;
}

static void PrintCounts(const char* phase, const CallCounts* c, long long blocks, long long blockBytes) {
    printf("%s: reads %lld (%lld bytes; by size 1: %lld, 2-16: %lld, 17-4095: %lld, 4096-65535: %lld, 65536+: %lld)",
           phase, c->reads, c->readBytes, c->readsBySize[0], c->readsBySize[1], c->readsBySize[2], c->readsBySize[3],
           c->readsBySize[4]);
    printf(" seeks %lld (from start %lld, relative %lld; in place %lld, forward <= 64 KiB %lld) tells %lld sizes %lld",
           c->seeks, c->seeksFromStart, c->seeksRelative, c->seeksInPlace, c->seeksForward, c->tells, c->sizes);
    if (blocks > 0)
        printf(" | blocks %lld: seeks per block %.4f, reads per 64 KiB %.3f", blocks, (double)c->seeks / (double)blocks,
               blockBytes > 0 ? (double)c->reads * 65536.0 / (double)blockBytes : 0.0);
    printf("\n");
}

static int IsAllZero(const void* row, size_t size) {
    const unsigned char* bytes = row;
    for (size_t i = 0; i < size; ++i)
        if (bytes[i]) return 0;
    return 1;
}

/* The stream kind the probe gives for a track, 0 when it lists no such track. */
static unsigned int StreamTypeOf(const MEDIA_FILE_INFO* info, unsigned int id) {
    for (int p = 0; p < info->nProgramCount; ++p) {
        const ProgramInfo* program = &info->pPrograms[p];
        for (int i = 0; i < program->nVideoCount; ++i)
            if (program->pVideo[i].dwID == id) return AV_STREAM_TYPE_VIDEO;
        for (int i = 0; i < program->nAudioCount; ++i)
            if (program->pAudio[i].dwID == id) return AV_STREAM_TYPE_AUDIO;
    }
    return 0;
}

static int Usage(void) {
    fprintf(stderr, "usage: stdio_host [--plugin PATH] [--checksum] [--track ID] [--open-only] [--quiet] FILE\n");
    return 2;
}

int main(int argc, char** argv) {
    const char* pluginPath = NULL;
    const char* path = NULL;
    int checksum = 0, openOnly = 0, quiet = 0;
    unsigned int trackID = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--plugin") && i + 1 < argc)
            pluginPath = argv[++i];
        else if (!strcmp(argv[i], "--track") && i + 1 < argc)
            trackID = (unsigned int)strtoul(argv[++i], NULL, 10);
        else if (!strcmp(argv[i], "--checksum"))
            checksum = 1;
        else if (!strcmp(argv[i], "--open-only"))
            openOnly = 1;
        else if (!strcmp(argv[i], "--quiet"))
            quiet = 1;
        else if (argv[i][0] == '-' || path)
            return Usage();
        else
            path = argv[i];
    }
    if (!path) return Usage();

    char defaultPlugin[4096];
    if (!pluginPath) {
        /* Beside the command-line host: ../lib/libmp4demux.so from this program's folder. */
        ssize_t n = readlink("/proc/self/exe", defaultPlugin, sizeof(defaultPlugin) - 32);
        if (n <= 0) return 1;
        defaultPlugin[n] = '\0';
        char* slash = strrchr(defaultPlugin, '/');
        strcpy(slash ? slash : defaultPlugin, "/../lib/libmp4demux.so");
        pluginPath = defaultPlugin;
    }
    void* library = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "stdio_host: %s\n", dlerror());
        return 1;
    }
    PFN_GET_DEMUX_INFO_ARRAY getDemuxInfo = (PFN_GET_DEMUX_INFO_ARRAY)dlsym(library, "GetDemuxInfoArray");
    PFN_GET_FILE_INFO_SUPPORT getFileInfo = (PFN_GET_FILE_INFO_SUPPORT)dlsym(library, "GetFileInfoSupport");
    if (!getDemuxInfo || !getFileInfo) {
        fprintf(stderr, "stdio_host: %s is not a demux plug-in\n", pluginPath);
        return 1;
    }
    const FILE_FORMAT_INFO* formats = getFileInfo();
    if (!formats || IsAllZero(formats, sizeof(*formats)) || !formats->pfnGetFileInfo) {
        fprintf(stderr, "stdio_host: the plug-in offers no file probe\n");
        return 1;
    }

    HostStream stream = {0};
    stream.file = fopen(path, "rb");
    if (!stream.file) {
        perror(path);
        return 1;
    }
    fseeko(stream.file, 0, SEEK_END);
    stream.size = (long long)ftello(stream.file);
    fseeko(stream.file, 0, SEEK_SET);
    STREAM_READER reader = {&stream, StreamRead, StreamSeek, StreamTell, StreamSize, {0, 0, 0}};

    CallCounts probeCounts = {0}, openCounts = {0}, deliverCounts = {0};
    stream.counts = &probeCounts;
    MEDIA_FILE_INFO* info = formats->pfnGetFileInfo(reader);
    if (!info) {
        fprintf(stderr, "stdio_host: %s: the probe failed\n", path);
        return 1;
    }
    const DEMUX_INFO* demux = NULL;
    for (const DEMUX_INFO* row = getDemuxInfo(); row && !IsAllZero(row, sizeof(*row)); ++row)
        if (row->dwFourCC == info->dwFourCC) {
            demux = row;
            break;
        }
    if (!demux) {
        fprintf(stderr, "stdio_host: no demuxer for this file's format\n");
        return 1;
    }
    unsigned int streamType = 0;
    if (trackID && !(streamType = StreamTypeOf(info, trackID))) {
        fprintf(stderr, "stdio_host: the probe lists no track %u\n", trackID);
        return 1;
    }

    stream.counts = &openCounts;
    void* handle = demux->pfnCreate(reader, demux->dwFourCC, DEMUX_STYLE_DEFAULT, NULL, info);
    MFIRelease(info);
    if (!handle) {
        fprintf(stderr, "stdio_host: the plug-in cannot demultiplex %s\n", path);
        return 1;
    }

    long long blocks = 0, bytes = 0;
    unsigned long adler = adler32(0L, Z_NULL, 0), records = adler;
    stream.counts = &deliverCounts;
    if (!openOnly) {
        int maxBlock = demux->pfnGetMaxBlockSize(handle);
        unsigned char* buffer = malloc(maxBlock > 0 ? (size_t)maxBlock : 1);
        if (!buffer) return 1;
        for (;;) {
            MEDIA_BLOCK block;
            memset(&block, 0, sizeof(block));
            block.pData = buffer;
            block.dwStreamID = trackID;
            block.dwStreamType = streamType;
            if (!demux->pfnGetBlock(handle, &block, trackID ? STREAM_GET_BY_ID : STREAM_GET_ANY)) break;
            ++blocks;
            bytes += block.nDataSize;
            if (checksum) {
                adler = adler32(adler, buffer + block.nDataOffset, (uInt)block.nDataSize);
                long long record[6] = {block.dwStreamID,  block.dwStreamType, block.dwFourCC,
                                       block.llTimeStamp, block.llTimeStamp2, block.nDataSize};
                records = adler32(records, (const unsigned char*)record, sizeof(record));
            }
        }
        free(buffer);
    }
    demux->pfnDestroy(handle);
    fclose(stream.file);

    printf("blocks %lld bytes %lld", blocks, bytes);
    if (checksum) printf(" adler32 %08lx records %08lx", adler, records);
    printf("\n");
    if (!quiet) {
        PrintCounts("probe", &probeCounts, 0, 0);
        PrintCounts("open", &openCounts, 0, 0);
        if (!openOnly) PrintCounts("deliver", &deliverCounts, blocks, bytes);
    }
    /* The plug-in stays loaded to the end: heap profilers name its functions at exit. */
    return 0;
}
