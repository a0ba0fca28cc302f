/* A host in C of the facts extension: what a file holds (the file, its tracks of every
 * handler, their edits and samples, the chapters, the box tree), and every sample of
 * every track delivered and checked against the sample tables.
 *
 *   facts_host FILE [PLUGIN]     (PLUGIN defaults to the one found at build time)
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

/* FourCCs hold their first character in the lowest byte. */
static void print_fourcc(unsigned int code) {
    for (int i = 0; i < 4; ++i) putchar((int)((code >> (8 * i)) & 0xFF));
}

static void print_wide(const wchar_t* text) {
    for (; *text; ++text) putchar(*text < 128 ? (int)*text : '?');
}

/* The facts entry points, looked up by name: a plug-in without them is an older one. */
typedef int (*PFN_FILE_FACTS)(void*, MP4_FILE_FACTS*);
typedef int (*PFN_TRACK_FACTS)(void*, unsigned int, MP4_TRACK_FACTS*);
typedef int (*PFN_EDIT)(void*, unsigned int, unsigned int, MP4_EDIT*);
typedef int (*PFN_SAMPLES)(void*, unsigned int, unsigned int, MP4_SAMPLE_FACTS*, int);
typedef int (*PFN_CHAPTER)(void*, unsigned int, MP4_CHAPTER*);
typedef int (*PFN_VISIT_BOX_TREE)(STREAM_READER, MP4_BOX_VISITOR, void*);

/* Box tree visitor: counts the boxes and lists the top-level ones. */
static void visit_box(void* context, const MP4_BOX* box) {
    ++*(int*)context;
    if (box->nDepth > 0) return;
    printf("box ");
    print_fourcc(box->dwType);
    printf(" at %lld, %lld bytes\n", box->llOffset, box->llSize);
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
    PFN_FILE_FACTS file_facts = (PFN_FILE_FACTS)dlsym(library, "Mp4GetFileFacts");
    PFN_TRACK_FACTS track_facts = (PFN_TRACK_FACTS)dlsym(library, "Mp4GetTrackFacts");
    PFN_EDIT get_edit = (PFN_EDIT)dlsym(library, "Mp4GetEdit");
    PFN_SAMPLES get_samples = (PFN_SAMPLES)dlsym(library, "Mp4GetSamples");
    PFN_CHAPTER get_chapter = (PFN_CHAPTER)dlsym(library, "Mp4GetChapter");
    PFN_VISIT_BOX_TREE visit_box_tree = (PFN_VISIT_BOX_TREE)dlsym(library, "Mp4VisitBoxTree");
    FILE* file = fopen(argv[1], "rb");
    if (!get_demux_table || !file_facts || !track_facts || !get_edit || !get_samples || !get_chapter ||
        !visit_box_tree || !file) {
        fprintf(stderr, "cannot use the plug-in's facts or open %s\n", argv[1]);
        return 1;
    }
    STREAM_READER reader = {file, file_read, file_seek, file_tell, file_size, {NULL, NULL, NULL}};

    /* The box tree needs only the stream, no handle. */
    int box_count = 0;
    visit_box_tree(reader, visit_box, &box_count);
    printf("boxes: %d\n", box_count);

    const DEMUX_INFO* demux = get_demux_table();
    void* handle = demux->pfnCreate(reader, demux->dwFourCC, DEMUX_STYLE_DEFAULT, NULL, NULL);
    MP4_FILE_FACTS facts;
    if (!handle || !file_facts(handle, &facts)) {
        fprintf(stderr, "%s: cannot demultiplex\n", argv[1]);
        return 1;
    }
    printf("file: major brand ");
    print_fourcc(facts.dwMajorBrand);
    printf(", %u tracks, %u chapters, %s\n", facts.nTrackCount, facts.nChapterCount,
           facts.bFragmented ? "fragmented" : "not fragmented");

    int buffer_size = demux->pfnGetMaxBlockSize(handle);
    MEDIA_BLOCK block;
    memset(&block, 0, sizeof(block));
    block.pData = malloc(buffer_size > 0 ? (size_t)buffer_size : 1);
    MP4_SAMPLE_FACTS page[256];
    int status = 0;

    /* Tracks are counted by index (0 .. nTrackCount - 1); everything else about a
     * track is asked by its track ID. */
    for (unsigned int index = 0; index < facts.nTrackCount; ++index) {
        MP4_TRACK_FACTS track;
        if (!track_facts(handle, index, &track)) continue;
        unsigned int id = track.nTrackID;
        printf("track %u: ", id);
        print_fourcc(track.dwHandlerType);
        printf(" ");
        print_fourcc(track.dwSampleEntry);
        printf(", %u samples, %u key frames, language %s\n", track.nSampleCount, track.nKeyFrameCount,
               track.szLanguage);
        for (unsigned int e = 0; e < track.nEditCount; ++e) {
            MP4_EDIT edit;
            if (get_edit(handle, id, e, &edit))
                printf("edit %u.%u: %llu for media time %lld\n", id, e, edit.llSegmentDuration, edit.llMediaTime);
        }

        /* The sample tables, a page at a time: the bytes every sample that is there holds. */
        long long table_bytes = 0;
        int got;
        for (unsigned int first = 0; (got = get_samples(handle, id, first, page, 256)) > 0; first += (unsigned)got)
            for (int s = 0; s < got; ++s)
                if (!page[s].bMissing) table_bytes += page[s].nSize;

        /* Every sample of the track. The plug-in delivers video and sound tracks; the
         * interleaved walk ends for every track once one track has delivered its last
         * sample, so each is read per stream instead: a sound track from its own cursor
         * (at the start until it is read or seeked), a video track after a seek to 0,
         * which puts the walk back at every track's first sample and lifts the end
         * rule. The samples of other tracks (text, timecode, metadata) lie where the
         * sample tables say; the host reads them from its own stream. */
        long long delivered = 0;
        if (track.dwHandlerType == MP4_FOURCC('v', 'i', 'd', 'e') ||
            track.dwHandlerType == MP4_FOURCC('s', 'o', 'u', 'n')) {
            int sound = track.dwHandlerType == MP4_FOURCC('s', 'o', 'u', 'n');
            if (!sound) demux->pfnSeek(handle, 0, 0, id);
            block.dwStreamType = sound ? AV_STREAM_TYPE_AUDIO : AV_STREAM_TYPE_VIDEO;
            block.dwStreamID = id;
            while (demux->pfnGetBlock(handle, &block, STREAM_GET_BY_ID)) delivered += block.nDataSize;
        } else {
            for (unsigned int first = 0; (got = get_samples(handle, id, first, page, 256)) > 0; first += (unsigned)got)
                for (int s = 0; s < got; ++s) {
                    if (page[s].bMissing || page[s].nSize > (unsigned)buffer_size) continue;
                    fseeko(file, (off_t)page[s].llOffset, SEEK_SET);
                    delivered += (long long)fread(block.pData, 1, page[s].nSize, file);
                }
        }
        printf("delivered %u: %lld of %lld bytes\n", id, delivered, table_bytes);
        if (delivered != table_bytes) status = 3;
    }

    for (unsigned int c = 0; c < facts.nChapterCount; ++c) {
        MP4_CHAPTER chapter;
        if (!get_chapter(handle, c, &chapter)) continue;
        printf("chapter %u at %.3f s: ", c, chapter.llStart / 1e7);
        print_wide(chapter.szTitle);
        putchar('\n');
    }

    demux->pfnDestroy(handle);
    free(block.pData);
    fclose(file);
    dlclose(library);
    return status;
}
