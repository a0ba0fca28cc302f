// One track's samples as its tables place them, built once when the movie box and every
// fragment have been read: the sizes (or one common size) and chunk offsets as the
// tables hold them, chunk runs with their first sample numbers, time runs with their
// cumulative decode times, the sync list and the composition offsets. Runs, never a
// record per sample; lookups by binary search, walks by a cursor that remembers its
// chunk. The sizes and offsets are read in place, so the index is built only once
// nothing appends to the tables any more, and lives no longer than they do.
#pragma once

#include <cstddef>
#include <vector>

class BoxSTBL;
class BoxSTTS;

// Where a delivery path stands on one track, advanced by additions. The sample walk
// keeps the sample it stands on (offset, size, duration, decode time) and how far the
// chunk rows and the time runs go on from there; the rows' own count runs on past the
// last sample once the track has ended, as the chunk cursor always did, while the
// sample stays where it was. The per-stream sound path keeps the next sample of its
// runs, its chunk, its place in the time rows and where that sample starts in its chunk.
// Each path keeps a cursor of its own.
struct SampleCursor {
    long long llStepSample = 0;      // the chunk rows' count
    long long llChunk = 0;           // its chunk, as the rows number chunks
    long long llChunkLeft = 0;       // samples of that chunk from llStepSample on
    long long llRunChunksLeft = 0;   // chunks of its row from llChunk on
    int nChunkRow = 0;               // the chunk row in force
    int nSamplesPerChunk = 0;        // its count; 0 or less: the chunk never completes
    long long llRowFirstSample = 0;  // the first sample of the row in force
    unsigned int nTimeRow = 0;       // the time row of llStepSample (the rows' count past them)
    unsigned int nDelta = 0;
    long long llTimeRowFirst = 0;       // that row's first sample
    unsigned long long llTimeLeft = 0;  // samples of that row from llStepSample on

    int nSample = 0;
    int nTotal = 0;               // samples the walk delivers: the time table's count
    long long llSampleChunk = 0;  // the chunk llOffset was taken in
    long long llOffset = 0;       // -1: no chunk holds the sample
    long long llTime = 0;
    int nSize = 0;
    int nDuration = 0;

    // The per-stream sound path: the time row of nSample and the samples of it before.
    int nSoundTimeRow = 0;
    int nTimeRowUsed = 0;
    // Where the sample after the last run starts, carried from one run to the next so a
    // run's offset is not summed again from its chunk's first sample.
    int nOffsetChunk = -1;
    int nOffsetSample = -1;
    unsigned long long llOffsetAtSample = 0;

    // The walk stands on a sample it delivers.
    bool OnSample() const { return nSample >= 0 && nSample < nTotal && llOffset >= 0; }
};

struct SampleFacts {
    long long llOffset = 0;
    unsigned int nSize = 0;
    unsigned int nDuration = 0;
    long long llDecodeTime = 0;  // media timescale
    bool bKeyFrame = false;
    bool bMissing = false;  // reaches past the end of the file
};

struct TrackCompleteness {
    unsigned int nSamples = 0;       // samples the size table holds
    unsigned long long llBytes = 0;  // their sizes, summed
    unsigned int nKeyFrames = 0;
    bool bAllKeyFrames = false;
    unsigned int nMissingSamples = 0;  // past the end of the file, without a chunk, or declared and not read
    long long llMissingBytes = 0;
    long long llFirstMissingTime = -1;  // decode time, media timescale
};

class SampleIndex {
public:
    // Chunks of one row of the sample-to-chunk table, as far as the chunk-offset table
    // goes. QuickTime packetised sound counts packets, as the walk does.
    struct ChunkRun {
        unsigned int nFirstChunk;  // 0-based
        unsigned int nChunks;
        unsigned int nSamplesPerChunk;
        // 0-based number of the run's first sample, held at UINT_MAX: no sample the size
        // table holds lies that far. A file with a row per chunk has many runs.
        unsigned int nFirstSample;
        unsigned int nDescIndex;  // sample-description index, 1-based as listed
    };
    // Samples of one duration; rows of no samples are left out.
    struct TimeRun {
        unsigned long long llFirstSample;
        long long llFirstTime;  // decode time of that sample (sums wrap, as the table's do)
        unsigned int nCount;
        unsigned int nDelta;
    };
    struct OffsetRun {
        unsigned long long llFirstSample;
        unsigned int nCount;
        int nOffset;
    };
    // A position on one sample: its chunk, and where in the file it starts.
    struct Cursor {
        bool bValid = false;
        unsigned int nSample = 0;
        size_t nRun = 0;            // the chunk run
        unsigned int nChunk = 0;    // within the run
        unsigned int nInChunk = 0;  // samples before it in its chunk
        long long llOffset = 0;     // saturates: such a sample lies past the file
    };

    SampleIndex() = default;
    // From a track's tables; nullptr gives an index of no samples.
    explicit SampleIndex(BoxSTBL* tables);

    // Samples the size table holds.
    unsigned int SampleCount() const { return m_nSamples; }
    bool HasSizes() const { return m_bHasSizes; }
    unsigned int SizeOf(unsigned int sample) const;  // 0 outside the listed sizes
    // Sum of the sizes of samples [first, end); listed samples only.
    unsigned long long SizeSum(unsigned int first, unsigned int end) const;

    unsigned int ChunkCount() const { return m_nChunks; }
    unsigned long long ChunkOffset(unsigned int chunk) const;  // all bits set outside the table

    // Decode time of a sample; past the time runs, the total duration.
    long long DecodeTime(unsigned int sample) const;
    // Duration of a sample; 0 past the time runs.
    unsigned int Duration(unsigned int sample) const;

    // Without a sync table every sample is a key frame.
    bool AllKeyFrames() const { return m_bAllKeyFrames; }
    bool IsKeyFrame(unsigned int sample) const;

    // 0 for a sample the composition offsets do not reach.
    int CompositionOffset(unsigned int sample) const;
    bool HasCompositionOffsets() const { return !m_vOffsetRuns.empty(); }

    // The sample-description index (1-based, as the chunk's row lists it); 0 for a sample
    // no chunk holds.
    unsigned int DescriptionIndex(unsigned int sample) const;
    // The samples whose chunks name description `index`: the first (UINT_MAX: none) and
    // how many.
    void DescriptionSpan(unsigned int index, unsigned int* first, unsigned int* count) const;

    // How a sample depends on others, in the layout of a fragment's sample flags:
    // is_leading in bits 26-27, depends_on 24-25, is_depended_on 22-23, redundancy 20-21,
    // the non-sync bit 16, the degradation priority in the low 16 bits. Movie-box samples
    // take sdtp's byte; 0 where nothing is said.
    static constexpr unsigned int kNonSync = 0x10000;
    unsigned int SampleFlags(unsigned int sample) const;
    static unsigned int IsLeading(unsigned int flags) { return (flags >> 26) & 3; }
    static unsigned int DependsOn(unsigned int flags) { return (flags >> 24) & 3; }
    static unsigned int IsDependedOn(unsigned int flags) { return (flags >> 22) & 3; }

    // The sample groups the library reads (sbgp with sgpd), for one sample.
    struct Groups {
        bool bRandomAccess = false;  // rap : an open-GOP recovery point
        bool bLeadingKnown = false;  // rap : the count of leading samples below is known
        unsigned int nLeading = 0;
        bool bSync = false;  // sync: a sync sample by its NAL unit type
        unsigned int nNalType = 0;
        bool bRoll = false;     // roll: decoding from here is right after nRollDistance samples
        bool bPreRoll = false;  // prol: samples to decode before this one, nRollDistance
        int nRollDistance = 0;
    };
    Groups GroupsOf(unsigned int sample) const;
    // Decoding may start at the sample: a key frame, or a member of a rap , sync or
    // roll group (a recovery point of an open GOP).
    bool IsRecoveryPoint(unsigned int sample) const;
    // The last member of a rap  or sync group at or before `sample` (an open GOP's
    // recovery point, where a seek may start decoding as at a key frame); -1 when none is.
    // Roll groups are left out: their pictures come right only some samples later.
    long long GroupRecoveryAtOrBefore(unsigned int sample) const;

    // The track fragments merged into the tables, in file order.
    struct Fragment {
        unsigned int nFirstSample = 0;
        unsigned int nSamples = 0;
        long long llMoofOffset = 0;
        unsigned int nSequence = 0;
        bool bHasDecodeTime = false;
        unsigned long long llDecodeTime = 0;  // tfdt, media timescale
        long long llSummedTime = 0;           // the decode time the durations before it give
    };
    const std::vector<Fragment>& Fragments() const { return m_vFragments; }

    // Puts the cursor on `sample`; false (and the cursor invalid) when no chunk holds it
    // among the held samples, or its number is past what an int counts.
    bool Seek(Cursor& cursor, unsigned int sample) const;
    // On to the next sample, in its chunk or at the start of the next one.
    bool Next(Cursor& cursor) const;

    // What the tables hold and what of it lies past `fileSize` (0: unknown).
    TrackCompleteness Summarise(long long fileSize) const;
    // Up to `count` samples from `first`; returns how many were filled.
    int Get(unsigned int first, SampleFacts* out, int count, long long fileSize) const;

private:
    void BuildChunkRuns(BoxSTBL* tables);
    void BuildTimeRuns(BoxSTBL* tables);
    void BuildSyncList(BoxSTBL* tables);
    void BuildOffsetRuns(BoxSTBL* tables);
    void BuildFlagRuns(BoxSTBL* tables);
    void BuildGroupRuns(BoxSTBL* tables);
    void BuildFragments(BoxSTBL* tables);
    // The first chunk run from `run` on that has samples; the runs' size otherwise.
    size_t RunWithSamples(size_t run) const;

    // Sizes and offsets in the tables' own big-endian rows.
    const unsigned char* m_pSizes = nullptr;
    unsigned int m_nSamples = 0;
    unsigned int m_nSizeRows = 0;  // whole rows the size buffer holds
    unsigned int m_nUnreadSizes = 0;
    unsigned int m_nCommonSize = 0;
    bool m_bHasSizes = false;
    const unsigned char* m_pOffsets = nullptr;
    unsigned int m_nChunks = 0;
    unsigned int m_nOffsetBytes = 4;
    unsigned int m_nOffsetRows = 0;

    std::vector<ChunkRun> m_vChunkRuns;
    std::vector<TimeRun> m_vTimeRuns;
    long long m_llTotalTime = 0;
    // QuickTime packetised sound: every sample lasts one packet.
    bool m_bCommonDuration = false;
    unsigned int m_nCommonDuration = 0;

    bool m_bAllKeyFrames = true;
    std::vector<unsigned int> m_vSyncSamples;  // 0-based, ascending
    unsigned int m_nKeyFrames = 0;

    std::vector<OffsetRun> m_vOffsetRuns;

    struct FlagRun {
        unsigned long long llFirstSample;
        unsigned int nCount;
        unsigned int dwFlags;
    };
    std::vector<FlagRun> m_vFlagRuns;  // ascending, disjoint
    struct GroupRun {
        unsigned long long llFirstSample;
        unsigned int nCount;
        Groups stGroups;  // what the run's descriptions say, every type together
    };
    std::vector<GroupRun> m_vGroupRuns;  // ascending, disjoint
    std::vector<Fragment> m_vFragments;
};

// The tables as the sample walk reads them: every row in place, so the walk costs no
// memory beyond its cursor. Chunk rows are entered one after another: a row whose
// successor starts at or before it, or whose chunks hold no samples, runs to the end;
// chunks before the first row's first chunk are never entered, though the first sample
// is taken from the first chunk. Time rows of no samples are passed over.
class WalkTables {
public:
    WalkTables() = default;
    // The tables of a track that has every table the walk needs.
    explicit WalkTables(BoxSTBL* tables);

    // Puts the walk on sample 0 of `total`.
    void Start(SampleCursor& cursor, int total) const;
    // On to the next sample; false when there is none (the walk's end rule).
    bool Step(SampleCursor& cursor) const;
    // Puts the walk on `sample`; returns its decode time.
    long long Land(SampleCursor& cursor, int sample) const;

private:
    unsigned int SizeOf(long long sample) const;
    long long ChunkOffset(long long chunk) const;
    long long FirstChunkOf(int row) const;
    int SamplesPerChunkOf(int row) const;
    void EnterChunkRow(SampleCursor& cursor, int row) const;
    // The next time row with samples from `row` on; the rows' count past them.
    void EnterTimeRow(SampleCursor& cursor, unsigned int row) const;

    BoxSTTS* m_pTimes = nullptr;  // its decode times, for landing
    const unsigned char* m_pSizes = nullptr;
    unsigned int m_nListedSizes = 0;  // sizes the table holds
    unsigned int m_nCommonSize = 0;
    const unsigned char* m_pOffsets = nullptr;
    long long m_llChunks = 0;
    unsigned int m_nOffsetRows = 0;
    unsigned int m_nOffsetBytes = 4;
    const unsigned char* m_pTimeRows = nullptr;
    unsigned int m_nTimeRows = 0;
    bool m_bCommonDuration = false;  // QuickTime packetised sound: one packet each
    unsigned int m_nCommonDuration = 0;
    const unsigned char* m_pChunkRows = nullptr;
    int m_nChunkRows = 0;
    int m_nPacketDivisor = 0;  // packetised sound counts packets
};

// The same tables as the per-stream sound path reads them, by rules of its own that hosts
// have always had: chunks are taken in order from the first chunk however the rows are
// numbered, a time row of no samples still lends its delta to one sample, and QuickTime
// packetised sound has one time row of packets. Only tables the readers took as a sound
// track's count. Runs again: at most one per table row.
class SoundIndex {
public:
    struct Chunk {
        unsigned int nFirstSample;  // 0-based; wraps like the 32-bit field it stands for
        unsigned int nLastSample;   // inclusive, wrapping the same way
        unsigned long long llOffset;
    };
    // Chunks of equal sample count, numbered in order.
    struct ChunkRun {
        unsigned int nFirstChunk;
        unsigned int nChunks;
        unsigned int nSamplesPerChunk;
        unsigned int nFirstSample;  // wraps
    };
    // Listed samples from nFirstSample on, each of nDelta ticks.
    struct TimeRun {
        unsigned long long llFirstSample;
        unsigned long long llFirstTime;
        unsigned int nDelta;
    };

    SoundIndex() = default;
    // Reads the sizes and offsets in place, as SampleIndex does, without building one.
    explicit SoundIndex(BoxSTBL* tables);

    // The time rows, rows of no samples included.
    unsigned int TimeRowCount() const { return m_nTimeRows; }
    void TimeRow(unsigned int row, unsigned int* count, unsigned int* delta) const;

    // Samples with a listed size (none when every sample has one size).
    size_t SizedCount() const { return m_nSized; }
    unsigned int SizeOf(size_t sample) const;
    unsigned long long TimeOf(size_t sample) const;  // decode time, media timescale
    unsigned int DurationOf(size_t sample) const;
    // The last listed sample starting at or before `time` (0 when none does).
    size_t LastSampleAtOrBefore(unsigned long long time) const;

    size_t OffsetCount() const { return m_nOffsets; }  // rows of the chunk-offset table
    unsigned long long OffsetOf(size_t chunk) const;   // as stored; all bits set past the rows
    size_t ChunkCount() const { return m_nChunks; }    // chunks the rows place
    Chunk ChunkAt(size_t chunk) const;
    // The same, starting from run `*run` (a chunk's run, or the one before it) and
    // leaving there the run of `chunk`: a forward walk costs nothing per chunk.
    Chunk ChunkAt(size_t chunk, size_t* run) const;
    // The first chunk that holds `sample`, found by bisection where the chunks' sample
    // numbers ascend without wrapping (every file that plays); 0 otherwise, or when no
    // chunk holds it, from where a forward scan finds what it always found.
    size_t FirstChunkHolding(long long sample) const;

private:
    void BuildTimeRuns();
    void BuildChunkRuns(BoxSTBL* tables);
    const TimeRun& TimeRunOf(size_t sample) const;

    const BoxSTTS* m_pTimes = nullptr;
    const unsigned char* m_pSizes = nullptr;  // big-endian rows of the size table
    size_t m_nSizeRows = 0;
    const unsigned char* m_pOffsets = nullptr;  // big-endian rows of the chunk-offset table
    size_t m_nOffsetRows = 0;
    unsigned int m_nOffsetBytes = 4;
    unsigned int m_nTimeRows = 0;
    size_t m_nSized = 0;
    size_t m_nOffsets = 0;
    size_t m_nChunks = 0;
    std::vector<TimeRun> m_vTimeRuns;
    std::vector<ChunkRun> m_vChunkRuns;
    bool m_bChunksAscend = true;  // the chunks' sample numbers fit an int, in order
};
