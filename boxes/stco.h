// Chunk offsets: stco (32-bit) and co64 (64-bit), one class told apart by the box type.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "io/mm_buffer.h"

class BoxSTCO : public BoxBase {
public:
    explicit BoxSTCO(unsigned int type) : m_dwType(type) {}

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    // File offset of chunk `index`; all bits set outside the table.
    unsigned long long GetChunkOffset(int index);
    int GetEntryCount() const { return m_nEntryCount; }
    // One more chunk (fragment merging); an stco table becomes a co64 table for an
    // offset that needs more than 32 bits.
    void AppendChunk(unsigned long long offset);

    Mp4Context::TRACK* m_pTrack = nullptr;  // not owned
    bool m_bSoundOffsets = false;           // read for a sound track: the sound path reads them
    unsigned int m_dwType;
    int m_nEntryCount = 0;
    std::unique_ptr<mmBuffer> m_pTable;  // offsets, big-endian, 4 or 8 bytes each

private:
    int EntryBytes() const { return m_dwType == FourCC("co64") ? 8 : 4; }
    unsigned long long ReadEntry(int index);
    bool WidenTo64();
};
