// Sample-to-chunk table (stsc): runs of chunks holding the same number of samples.
// The sample index reads its rows in place.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "io/mm_buffer.h"

class BoxSTSC : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    int GetEntryCount() const { return m_nEntryCount; }
    // Row `row` as stored in the table (samples per chunk not divided); false outside it.
    bool GetRow(int row, tagSTSC* out);
    // Samples per chunk of `row` as the sound path counts them: QuickTime packetised
    // sound counts packets.
    unsigned int SoundSamplesPerChunk(int row, unsigned int stored) const;
    // Appends a row for exactly one more chunk, the one after the last row's first chunk.
    void AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk);
    // A sound track's last row read from the box stands for the chunks after its first
    // one up to `chunkCount`: the sound path counts their samples as it counts those of
    // rows appended later.
    void NoteChunksAfterLastRow(unsigned int chunkCount);
    // Appends a row that starts at chunk `chunkNumber` (1-based; fragment merging,
    // where the chunk-offset table says how many chunks there are). Rows stay in
    // ascending order whatever the number says.
    void AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk, unsigned int chunkNumber);

    Mp4Context::TRACK* m_pTrack = nullptr;  // not owned
    std::unique_ptr<mmBuffer> m_pTable;     // rows {first chunk, samples per chunk, description}, 12 bytes
    int m_nEntryCount = 0;
    int m_nFileMode = MP4_FILE_MODE_MP4;
    int m_nPacketDivisor = 0;
    int m_nStoredRows = 0;  // rows the box itself held; the rest were appended
    // Chunks (1-based, up to this one) after the last row's first that it stands for, 0 for none.
    unsigned int m_nLastRowChunksTo = 0;
    bool m_bSoundRows = false;  // read for a sound track: the sound path reads them
    int m_nCompressionID = 0;
    int m_bPacketized = 0;
};
