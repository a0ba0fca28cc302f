/* Extension entry points: the sample map of a file. For every track with sample tables
 * it lists, sample by sample in decode order, where the sample's bytes lie in the file,
 * how many there are, when the sample is decoded and whether it is a key frame, read
 * from the tables alone (no media bytes are read). Hosts that draw or analyse a file use
 * it: bit rate over time, frame sizes and key-frame spacing, interleaving.
 *
 * Plain C names, found with dlsym like GetDemuxInfoArray:
 *
 *   void* map = Mp4SampleMapOpen(reader);           // null: not a file the plug-in opens
 *   MP4_SAMPLE_MAP_TRACK track;
 *   for (int i = 0; Mp4SampleMapGetTrack(map, i, &track); ++i) {
 *       MP4_SAMPLE_MAP_ROW row;
 *       while (Mp4SampleMapNext(map, track.dwTrackID, &row)) ...;
 *   }
 *   Mp4SampleMapClose(map);
 *
 * The map reads the file through the host's reader once, in Mp4SampleMapOpen, with an
 * instance of its own: it never disturbs a demux handle open on the same file. The
 * reader must stay valid until Mp4SampleMapClose. The map belongs to the caller and is
 * released by Mp4SampleMapClose (null is ignored). One caller at a time per map.
 *
 * A damaged table may claim far more samples than the file holds; the map lists them as
 * the tables say, one call at a time, so a host bounds how many it asks for. */
#ifndef MP4DEMUX_PLUGIN_SAMPLE_MAP_API_H
#define MP4DEMUX_PLUGIN_SAMPLE_MAP_API_H

#include "host/stream_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One track of the map. */
typedef struct MP4_SAMPLE_MAP_TRACK {
    unsigned int dwTrackID;     /* the track header's ID */
    unsigned int dwHandler;     /* FourCC of the handler: vide, soun, text, tmcd, hint ... (0 when none) */
    unsigned int dwCodec;       /* FourCC of the sample entry (avc1, mp4a, ...; 0 when none) */
    int nTimescale;             /* media ticks per second */
    unsigned int nSampleCount;  /* samples the time table lists (what Mp4SampleMapNext walks at most) */
} MP4_SAMPLE_MAP_TRACK;

/* Key frame: a sync sample (every sample of a track without a sync-sample table). */
#define MP4_SAMPLE_MAP_KEY 0x1u

/* One sample. */
typedef struct MP4_SAMPLE_MAP_ROW {
    unsigned long long llOffset; /* file offset of the first byte */
    long long llTime;            /* decode time, 100-ns units, edit list not applied */
    long long llDuration;        /* 100-ns units */
    unsigned int nIndex;         /* 0-based sample number in the track */
    unsigned int nSize;          /* bytes */
    unsigned int dwFlags;        /* MP4_SAMPLE_MAP_KEY */
} MP4_SAMPLE_MAP_ROW;

typedef void* (*PFN_MP4_SAMPLE_MAP_OPEN)(STREAM_READER reader);
typedef int (*PFN_MP4_SAMPLE_MAP_GET_TRACK)(void* map, int index, MP4_SAMPLE_MAP_TRACK* track);
typedef int (*PFN_MP4_SAMPLE_MAP_NEXT)(void* map, unsigned int trackID, MP4_SAMPLE_MAP_ROW* row);
typedef void (*PFN_MP4_SAMPLE_MAP_CLOSE)(void* map);

/* Parses the file's movie header (and fragments); null when the plug-in cannot open the
 * file or memory runs out. */
void* Mp4SampleMapOpen(STREAM_READER reader);
/* Fills *track with the index-th track (0-based, ascending track IDs) and returns 1; 0
 * past the last track, or for a null map or record. Only tracks whose tables place
 * samples (time, size, chunk and offset tables and a sample description) are listed. */
int Mp4SampleMapGetTrack(void* map, int index, MP4_SAMPLE_MAP_TRACK* track);
/* Fills *row with the track's next sample and returns 1; 0 after its last sample, for
 * an unlisted track, or for a null map or record. Each track keeps its own position. */
int Mp4SampleMapNext(void* map, unsigned int trackID, MP4_SAMPLE_MAP_ROW* row);
void Mp4SampleMapClose(void* map);

#ifdef __cplusplus
}
#endif

#endif
