// The per-stream sound path of one sound track: runs of the samples of the cursor's
// chunk while they fit the caller's byte budget, stamped with the time of their first
// sample, and seeks to the sample that plays at a time. It reads the track's tables
// through their sound index, by the sound path's own rules, and plays the track's edit
// list from a copy of its own; its cursor is its own, apart from the sample walk's.
#pragma once

#include <cstdint>

#include "boxes/edit_list.h"
#include "boxes/mp4_context.h"
#include "boxes/sample_index.h"

struct MEDIA_BLOCK;

class SoundStream : public EditList {
public:
    explicit SoundStream(Mp4Context::TRACK& track);

    // Next block: time stamps in 100-ns units, edit list applied. On success `offset` and
    // `size` give the run's bytes, contiguous in the file.
    bool GetBlock(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size);
    // Next run of samples, time stamps in the media timescale, no edit list; 1 when found.
    int GetBlock1(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size);
    // Whether chunk `chunk` holds `sample` (signed compares, as the chunk fields wrap).
    bool IsInChunk(int sample, int chunk) const;
    // Seeks to the sample that plays at `time` (100-ns units); returns the time reached.
    long long Seek(long long time, int mode);
    // The same in media time, without the edit list.
    long long Seek1(long long t, int mode);

    const SoundIndex& Index() const { return *m_pSound; }
    // The samples of the last run GetBlock1 found: the first one's number and the count.
    int m_nRunFirst = 0;
    int m_nRunCount = 0;
    // Bytes of the stream, 0 when unknown: a run ends before a sample that runs past
    // them, so the whole samples before it still arrive.
    long long m_llDataEnd = 0;

    // The chunk of the cursor, an int as the sound path counts chunks.
    int Chunk() const { return static_cast<int>(m_Cursor.llChunk); }
    // Chunk `chunk` of the index (below its chunk count). Runs ask about the chunk they
    // stand in sample after sample, then about the next: the last answer is kept, and the
    // run of chunks it lies in, from which the next chunk is found.
    const SoundIndex::Chunk& ChunkAt(size_t chunk) const;

    // Read by the run and seek rules beside the class.
    Mp4Context::TRACK& m_Track;  // its timescale and common sample size
    const SoundIndex* m_pSound;
    SampleCursor m_Cursor;

private:
    mutable size_t m_nKeptChunk = SIZE_MAX;
    mutable SoundIndex::Chunk m_KeptChunk{};
    mutable size_t m_nKeptRun = SIZE_MAX;
};
