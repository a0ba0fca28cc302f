/// @file
/// Extension entry points for the presentation time line: each sample's decode,
/// composition and presentation times with its key, recovery-point, leading and discard
/// marks and sample description; every sample description with its configuration; and
/// every track fragment with its tfdt against the decode time the durations give.
///
/// Like the facts functions (plugin/mp4_facts.h) they take a demux handle, only read what
/// the open file holds and never move its delivery positions; blocks keep their decode
/// times. Every record here is versioned by its size: the caller sets cbSize to
/// sizeof(record) of its header, later versions only add fields at the end, and a
/// cbSize smaller than the first version's record is refused.
#ifndef MP4DEMUX_PLUGIN_MP4_TIMELINE_H
#define MP4DEMUX_PLUGIN_MP4_TIMELINE_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Samples ------------------------------------------------------------------------ */

/// Sample flags (dwSampleFlags), the layout of a fragment's sample flags: sdtp's byte for
/// samples of the movie box, the trun, tfhd or trex flags for fragment samples.
#define MP4_SAMPLE_IS_LEADING(flags) (((flags) >> 26) & 3u)      ///< 1 leading, 2 not, 3 leading and decodable
#define MP4_SAMPLE_DEPENDS_ON(flags) (((flags) >> 24) & 3u)      ///< 1 depends on others, 2 does not (an I picture)
#define MP4_SAMPLE_IS_DEPENDED_ON(flags) (((flags) >> 22) & 3u)  ///< 1 others depend on it, 2 none (disposable)
#define MP4_SAMPLE_HAS_REDUNDANCY(flags) (((flags) >> 20) & 3u)  ///< 1 redundant coding, 2 none
#define MP4_SAMPLE_NON_SYNC 0x10000u  ///< fragment samples: the non-sync bit
#define MP4_SAMPLE_DEGRADATION_PRIORITY(flags) ((flags)&0xFFFFu)  ///< fragment samples: the degradation priority

/// One sample of a track, in decode order: a successor of MP4_SAMPLE_FACTS.
typedef struct MP4_SAMPLE_FACTS2 {
    unsigned int cbSize;          ///< set by the caller in the first record: the array's stride
    unsigned int nSample;         ///< its number, from 0 in decode order
    long long llOffset;           ///< file offset of the first byte
    unsigned int nSize;           ///< bytes
    unsigned int nDuration;       ///< media timescale (stts or trun)
    long long llDecodeTime;       ///< media timescale, the durations before it summed (what blocks carry)
    int nCompositionOffset;       ///< ctts or trun, media timescale; may be negative
    long long llCompositionTime;  ///< decode time + composition offset, media timescale, before any edit list
    /// The composition time through the edit list, on the movie's time line in media
    /// timescale: each edit that plays media shows it from its media time on, after the
    /// edits before it; without an edit list the composition time.
    long long llPresentationTicks;
    long long llPresentationTime;    ///< the same in 100-ns
    long long llPresentationEnd;     ///< 100-ns, the same for the end of its duration
    int bKeyFrame;                   ///< a sync sample (stss; every sample without one; trun flags)
    int bRecoveryPoint;              ///< decoding may start here: a key frame, or in a rap , sync or roll group
    int bLeading;                    ///< is_leading 1 or 3: presented before the recovery point it follows
    int bDiscard;                    ///< the edit list cuts it: presented outside every edit
    int bMissing;                    ///< its bytes reach past the end of the file
    unsigned int nDescriptionIndex;  ///< its sample description, 1-based (Mp4GetSampleDescription); 0 none
    unsigned int dwSampleFlags;      ///< dependency flags (MP4_SAMPLE_IS_LEADING ...), 0 where the file says nothing
    int nRollDistance;               ///< roll or prol group: its roll distance in samples, else 0
} MP4_SAMPLE_FACTS2;

/// Fills up to `count` samples of track `trackID` from sample number `first` into
/// `samples`, records `samples[0].cbSize` bytes apart (set it to sizeof(MP4_SAMPLE_FACTS2));
/// returns how many were filled: 0 past the last sample, for an unknown track, a null
/// argument or a cbSize smaller than this version's record.
int Mp4GetSamplesEx(void* handle, unsigned int trackID, unsigned int first, MP4_SAMPLE_FACTS2* samples, int count);

/* ---- Sample descriptions -------------------------------------------------------------- */

/// One entry of a track's sample-description box (stsd).
typedef struct MP4_SAMPLE_DESCRIPTION {
    unsigned int cbSize;             ///< set by the caller
    unsigned int nDescriptionCount;  ///< entries the track's stsd lists
    unsigned int nIndex;             ///< this entry, 1-based, as asked for
    unsigned int dwFormat;           ///< its sample-entry format ('avc1', 'hvc1', 'mp4a' ...)
    unsigned int dwConfig;           ///< the configuration box's type ('avcC', 'hvcC', 'av1C', 'esds' ...), 0 none
    unsigned int nConfigSize;        ///< bytes of its payload, as the file holds it (esds: with version and flags)
    unsigned int nFirstSample;       ///< the first sample (0-based) whose chunk names this entry; 0xFFFFFFFF none
    unsigned int nSampleCount;       ///< samples whose chunks name it
} MP4_SAMPLE_DESCRIPTION;

/// Fills entry `index` (1 .. nDescriptionCount) of track `trackID`'s sample descriptions,
/// and copies up to `capacity` bytes of its configuration payload into `config` (which may
/// be null with a capacity of 0: call again with nConfigSize bytes). Returns 1 when the
/// record was filled, 0 for an unknown track or entry, a null record or a smaller cbSize.
int Mp4GetSampleDescription(void* handle, unsigned int trackID, unsigned int index, MP4_SAMPLE_DESCRIPTION* description,
                            unsigned char* config, int capacity);

/* ---- Fragments ------------------------------------------------------------------------ */

/// One track fragment (traf) merged into a track, in file order.
typedef struct MP4_TRACK_FRAGMENT {
    unsigned int cbSize;              ///< set by the caller
    unsigned int nFragmentCount;      ///< track fragments of this track
    long long llMoofOffset;           ///< file offset of its moof box
    unsigned int nSequenceNumber;     ///< mfhd
    unsigned int nFirstSample;        ///< its first sample, 0-based
    unsigned int nSampleCount;        ///< samples it added
    int bHasDecodeTime;               ///< it carries a tfdt
    unsigned long long llDecodeTime;  ///< tfdt: the decode time of its first sample, media timescale
    long long llSummedDecodeTime;     ///< the decode time the durations before it give (what blocks carry)
    /// tfdt minus the summed time, media timescale: above 0 a gap before the fragment, below
    /// 0 an overlap; 0 without a tfdt.
    long long llDecodeTimeGap;
} MP4_TRACK_FRAGMENT;

/// Fills track fragment `index` (0 .. nFragmentCount - 1) of track `trackID`. Returns 1
/// when filled; 0 for an unknown track or fragment, a null record or a smaller cbSize (a
/// track without fragments fills the record with nFragmentCount 0 and returns 0).
int Mp4GetTrackFragment(void* handle, unsigned int trackID, unsigned int index, MP4_TRACK_FRAGMENT* fragment);

/* ---- Delivered blocks ----------------------------------------------------------------- */

/// The last block the handle delivered (interleaved walk or one stream): which samples it
/// holds, so a host finds the frame boundaries inside a sound run and the presentation
/// time to hand its decoder. Blocks themselves keep their decode times.
typedef struct MP4_BLOCK_FACTS {
    unsigned int cbSize;           ///< set by the caller
    unsigned int nTrackID;         ///< its track
    unsigned int nFirstSample;     ///< its first sample, from 0 in decode order (Mp4GetSamplesEx)
    unsigned int nSampleCount;     ///< samples it holds: 1 for a walk block, a run for sound per stream
    int bKeyFrame;                 ///< its first sample is a sync sample
    int bDiscard;                  ///< the edit list cuts every sample of it
    long long llPresentationTime;  ///< 100-ns: its first sample's, as Mp4GetSamplesEx's llPresentationTime
    long long llDuration;          ///< 100-ns: the durations of its samples, summed
} MP4_BLOCK_FACTS;

/// Fills `facts` for the last block the handle delivered. Returns 1 when filled; 0 before
/// the first block of an open, for a null record or a cbSize smaller than this version's.
int Mp4GetLastBlockFacts(void* handle, MP4_BLOCK_FACTS* facts);

#ifdef __cplusplus
}
#endif

#endif /* MP4DEMUX_PLUGIN_MP4_TIMELINE_H */
