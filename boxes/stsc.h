// Sample-to-chunk table (stsc): runs of chunks holding the same number of samples,
// and the forward cursor the sample walk drives: current sample, its chunk and the
// chunk's first sample.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "io/mm_buffer.h"

class BoxSTSC : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    // Puts the cursor on sample 0; returns 1. Without rows every sample lies in chunk 0.
    int ReadyToDemux();
    // Moves the cursor one sample on; returns the new sample index.
    int NextSample();
    // Puts the cursor on sample `index` (from sample 0 when that lies behind it).
    void Seek(int index);
    int GetCurSampleIndex() const { return m_nCurSample; }
    int GetCurChunkIndex() const { return m_nCurChunk; }
    int GetFirstSampleInCurChunk() const { return m_nChunkFirstSample; }

    int GetEntryCount() const { return m_nEntryCount; }
    // Row `row` as stored in the table (samples per chunk not divided); false outside it.
    bool GetRow(int row, tagSTSC* out);
    // Samples per chunk of `row` as the sound path counts them: QuickTime packetised
    // sound counts packets.
    unsigned int SoundSamplesPerChunk(int row, unsigned int stored) const;
    // Appends a row for exactly one more chunk, the one after the last row's first
    // chunk (chunk-row completion).
    void AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk);
    // Appends rows like the one above, one for each chunk from the last row's first
    // chunk up to `chunkCount` chunks, with room made for all of them at once.
    void AppendChunksUpTo(unsigned int descIndex, unsigned int samplesPerChunk, unsigned long long chunkCount);
    // Appends a row that starts at chunk `chunkNumber` (1-based; fragment merging,
    // where the chunk-offset table says how many chunks there are). Rows stay in
    // ascending order whatever the number says.
    void AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk, unsigned int chunkNumber);

    Mp4Context::TRACK* m_pTrack = nullptr;  // not owned
    std::unique_ptr<mmBuffer> m_pTable;     // rows {first chunk, samples per chunk, description}, 12 bytes
    int m_nEntryCount = 0;
    int m_nCurRow = 0;
    int m_nCurChunk = 0;
    int m_nCurSample = 0;
    int m_nChunkFirstSample = 0;
    int m_nSamplesPerChunk = 0;  // of the row in force, after the packet division
    int m_nNextRowChunk = 0;     // 0-based first chunk of the row after it
    int m_nFileMode = MP4_FILE_MODE_MP4;
    int m_nPacketDivisor = 0;
    int m_nStoredRows = 0;      // rows the box itself held; the rest were appended
    bool m_bSoundRows = false;  // read for a sound track: the sound path reads them
    int m_nCompressionID = 0;
    int m_bPacketized = 0;

private:
    int SamplesPerChunkOfRow(int row);  // after the packet division
    int FirstChunkOfRow(int row);       // 0-based
    void EnterRow(int row);
};
