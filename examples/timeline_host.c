/* A host in C of the time-line extension: each track's samples with their decode,
 * composition and presentation times and marks, the sample descriptions with their
 * configuration, the track fragments with their tfdt, and for sound the samples each
 * block delivered per stream holds.
 *
 *   timeline_host FILE [PLUGIN]     (PLUGIN defaults to the one found at build time)
 */
#define _POSIX_C_SOURCE 200809L /* fseeko, ftello */
/* Has to stand before the first system header, because the headers read it to choose a 64-bit
   off_t. With a 32-bit off_t the casts in file_seek would cut long offsets. */
#define _FILE_OFFSET_BITS 64    /* files beyond 2 GiB */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mp4demux.h>

#ifndef MP4DEMUX_PLUGIN
#define MP4DEMUX_PLUGIN "libmp4demux.so"
#endif

/* With an item size of 1, fread's result is a byte count. It falls short at the end of the file
   and on an error alike, so this callback never returns a negative value. */
static int file_read(void* h, void* buffer, unsigned int count) { return (int)fread(buffer, 1, count, h); }
/* Origin 0 counts from the start of the file, and every other value counts from the current
   position. The result is fseeko's own: 0 on success, -1 on failure. */
static int file_seek(void* h, long long offset, int origin) {
    return fseeko(h, (off_t)offset, origin == 0 ? SEEK_SET : SEEK_CUR);
}
static long long file_tell(void* h) { return (long long)ftello(h); }
/* Finds the size by going to the end and then back to where the stream stood, so asking for the
   size between two reads does not disturb them. */
static long long file_size(void* h) {
    off_t here = ftello(h), size;
    fseeko(h, 0, SEEK_END);
    size = ftello(h);
    fseeko(h, here, SEEK_SET);
    return (long long)size;
}

/* Prints the low byte first: 0x6E756F73 comes out as "soun". */
static void print_fourcc(unsigned int code) {
    for (int i = 0; i < 4; ++i) putchar((int)((code >> (8 * i)) & 0xFF));
}

/* dlsym returns a bare address, so the compiler cannot check these types against the plug-in. Each
   must match its export's parameters exactly. */
typedef int (*PFN_FILE_FACTS)(void*, MP4_FILE_FACTS*);
typedef int (*PFN_TRACK_FACTS)(void*, unsigned int, MP4_TRACK_FACTS*);
typedef int (*PFN_SAMPLES_EX)(void*, unsigned int, unsigned int, MP4_SAMPLE_FACTS2*, int);
typedef int (*PFN_DESCRIPTION)(void*, unsigned int, unsigned int, MP4_SAMPLE_DESCRIPTION*, unsigned char*, int);
typedef int (*PFN_FRAGMENT)(void*, unsigned int, unsigned int, MP4_TRACK_FRAGMENT*);
typedef int (*PFN_BLOCK_FACTS)(void*, MP4_BLOCK_FACTS*);

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE [PLUGIN]\n", argv[0]);
        return 2;
    }
    /* RTLD_NOW resolves every symbol here, so a library with an unresolved function fails at this
       point with a dlerror text and not in the middle of the listing. */
    void* library = dlopen(argc > 2 ? argv[2] : MP4DEMUX_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    PFN_GET_DEMUX_INFO_ARRAY get_demux_table = (PFN_GET_DEMUX_INFO_ARRAY)dlsym(library, "GetDemuxInfoArray");
    PFN_FILE_FACTS file_facts = (PFN_FILE_FACTS)dlsym(library, "Mp4GetFileFacts");
    PFN_TRACK_FACTS track_facts = (PFN_TRACK_FACTS)dlsym(library, "Mp4GetTrackFacts");
    PFN_SAMPLES_EX get_samples = (PFN_SAMPLES_EX)dlsym(library, "Mp4GetSamplesEx");
    PFN_DESCRIPTION get_description = (PFN_DESCRIPTION)dlsym(library, "Mp4GetSampleDescription");
    PFN_FRAGMENT get_fragment = (PFN_FRAGMENT)dlsym(library, "Mp4GetTrackFragment");
    PFN_BLOCK_FACTS get_block_facts = (PFN_BLOCK_FACTS)dlsym(library, "Mp4GetLastBlockFacts");
    FILE* file = fopen(argv[1], "rb");
    /* The lookups and fopen are tested together, before any of the pointers is called; one missing
       export is enough to stop. */
    if (!get_demux_table || !file_facts || !track_facts || !get_samples || !get_description || !get_fragment ||
        !get_block_facts || !file) {
        fprintf(stderr, "cannot use the plug-in's time line or open %s\n", argv[1]);
        return 1;
    }
    /* The initialisers go by position. The FILE comes first because it is the h that each callback
       receives. */
    STREAM_READER reader = {file, file_read, file_seek, file_tell, file_size, {NULL, NULL, NULL}};
    const DEMUX_INFO* demux = get_demux_table();
    void* handle = demux->pfnCreate(reader, demux->dwFourCC, DEMUX_STYLE_DEFAULT, NULL, NULL);
    MP4_FILE_FACTS facts;
    if (!handle || !file_facts(handle, &facts)) {
        fprintf(stderr, "%s: cannot demultiplex\n", argv[1]);
        return 1;
    }
    /* Mp4GetTrackFacts takes a position from 0, while the later calls take the nTrackID it
       reports. A track whose facts cannot be had is skipped and the rest are still listed. */
    for (unsigned int t = 0; t < facts.nTrackCount; ++t) {
        MP4_TRACK_FACTS track;
        if (!track_facts(handle, t, &track)) continue;
        printf("track %u: ", track.nTrackID);
        print_fourcc(track.dwHandlerType);
        printf(", timescale %u\n", track.nMediaTimescale);

        /* Every description, with the size of its configuration. */
        MP4_SAMPLE_DESCRIPTION description;
        memset(&description, 0, sizeof(description));
        description.cbSize = sizeof(description);
        /* Descriptions are numbered from 1, and the first refused number ends the loop. The NULL
           buffer of length 0 is enough because only the size of the configuration is printed, not
           its bytes. */
        for (unsigned int d = 1; get_description(handle, track.nTrackID, d, &description, NULL, 0); ++d) {
            printf("  description %u: ", d);
            print_fourcc(description.dwFormat);
            printf(" with %u bytes of ", description.nConfigSize);
            /* A zero code would print four NUL characters; the substitute prints "----". */
            print_fourcc(description.dwConfig ? description.dwConfig : 0x2D2D2D2Du);
            printf(", from sample %u\n", description.nFirstSample);
            /* Set again for the next call, so the loop does not rely on what the last call left in
               the field. */
            description.cbSize = sizeof(description);
        }

        /* The samples, a page at a time; the first page's first record says the stride. */
        MP4_SAMPLE_FACTS2 page[256];
        unsigned int first = 0, keys = 0, discarded = 0;
        long long earliest = 0;
        int have_earliest = 0;
        /* A page that is not full ends the loop. With 600 samples, first goes 0, 256, 512 and the
           last page holds 88; with exactly 512, a third call that returns 0 ends it. A negative
           result also ends it, as the inner loop then does not run. */
        for (;;) {
            page[0].cbSize = sizeof(MP4_SAMPLE_FACTS2);
            int got = get_samples(handle, track.nTrackID, first, page, 256);
            for (int i = 0; i < got; ++i) {
                const MP4_SAMPLE_FACTS2* s = &page[i];
                /* Counts from the start of the track, not of the page, so three samples at most
                   are printed per track. */
                if (first + (unsigned int)i < 3)
                    printf("  sample %u: dts %lld, cts %lld, pts %lld (100 ns)%s%s\n", s->nSample, s->llDecodeTime,
                           s->llCompositionTime, s->llPresentationTime, s->bKeyFrame ? ", key" : "",
                           s->bDiscard ? ", discarded" : "");
                keys += s->bKeyFrame ? 1u : 0u;
                discarded += s->bDiscard ? 1u : 0u;
                /* Samples arrive in decode order, so the first need not be the earliest presented:
                   times 400000, 0, 200000 give 0. The flag is needed because 0 is itself a valid
                   time. If every sample is discarded, earliest stays 0. */
                if (!s->bDiscard && (!have_earliest || s->llPresentationTime < earliest)) {
                    earliest = s->llPresentationTime;
                    have_earliest = 1;
                }
            }
            if (got < 256) break;
            first += (unsigned int)got;
        }
        printf("  %u key frames, %u discarded, presented from %lld (100 ns)\n", keys, discarded, earliest);

        /* Fragments whose tfdt disagrees with the durations before them. */
        MP4_TRACK_FRAGMENT fragment;
        memset(&fragment, 0, sizeof(fragment));
        fragment.cbSize = sizeof(fragment);
        unsigned int fragments = 0, disagreeing = 0;
        /* Fragments are numbered from 0, unlike the descriptions. */
        for (unsigned int f = 0; get_fragment(handle, track.nTrackID, f, &fragment); ++f) {
            ++fragments;
            /* A fragment without a tfdt has nothing to compare, so it counts as a fragment but not
               as a disagreement. */
            if (fragment.bHasDecodeTime && fragment.llDecodeTimeGap != 0) ++disagreeing;
            fragment.cbSize = sizeof(fragment);
        }
        if (fragments) printf("  %u track fragments, tfdt disagrees in %u\n", fragments, disagreeing);

        /* Sound per stream comes in runs: each block says which samples it holds, and when
         * the first of them is presented. */
        if (track.dwHandlerType == MP4_FOURCC('s', 'o', 'u', 'n')) {
            int capacity = demux->pfnGetMaxBlockSize(handle);
            /* Asks for at least one byte, since malloc(0) may return NULL, which the loop below
               takes as a failed allocation. */
            unsigned char* buffer = malloc(capacity > 0 ? (size_t)capacity : 1u);
            MEDIA_BLOCK block;
            MP4_BLOCK_FACTS delivered;
            unsigned int blocks = 0, samples = 0;
            long long presented = 0;
            for (;;) {
                /* The record is rebuilt for each block, so the buffer and the stream choice never
                   depend on what the previous delivery wrote there. */
                memset(&block, 0, sizeof(block));
                block.pData = buffer;
                block.dwStreamID = track.nTrackID;
                block.dwStreamType = AV_STREAM_TYPE_AUDIO;
                memset(&delivered, 0, sizeof(delivered));
                delivered.cbSize = sizeof(delivered);
                /* The order matters: the facts describe the block delivered last, so they are
                   asked for straight after it and only if there was one. */
                if (!buffer || !demux->pfnGetBlock(handle, &block, STREAM_GET_BY_ID) ||
                    !get_block_facts(handle, &delivered))
                    break;
                /* Only the first block sets the start time. With no blocks at all it stays 0. */
                if (blocks++ == 0) presented = delivered.llPresentationTime;
                samples += delivered.nSampleCount;
            }
            printf("  per stream: %u blocks holding %u samples, the first presented at %lld (100 ns)\n", blocks,
                   samples, presented);
            free(buffer);
        }
    }
    /* The handle goes first: its reader refers to the open file, and pfnDestroy is code inside the
       library, so both must outlive this call. */
    demux->pfnDestroy(handle);
    fclose(file);
    dlclose(library);
    return 0;
}
