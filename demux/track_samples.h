// Every sample of a track as its tables place it: file offset, size, duration, decode
// time and key-frame mark, and what of it lies past the end of the file. Read from the
// tables of the box tree without touching the walk's positions, for the facts entry
// points.
#pragma once

#include <vector>

#include "boxes/sample_index.h"

class BoxSTBL;

class TrackSamples {
public:
    // fileSize 0: unknown, nothing counts as past the end.
    TrackSamples(BoxSTBL* tables, long long fileSize);

    TrackCompleteness Summarise();
    // Up to `count` samples from `first`; returns how many were filled.
    int Get(unsigned int first, SampleFacts* out, int count);

private:
    struct ChunkRun {
        unsigned int nFirstChunk;  // 0-based
        unsigned int nChunks;
        unsigned int nSamplesPerChunk;
    };
    unsigned long long SizeOf(unsigned int sample);
    bool IsKeyFrame(unsigned int sample);

    BoxSTBL* m_pTables;
    long long m_llFileSize;
    std::vector<ChunkRun> m_vRuns;
    unsigned int m_nSizedSamples = 0;
    int m_nKeyCursor = 0;
};
