/*
 * Keeps a track's chunk offsets as big-endian rows in one buffer, filled from the box and then
 * extended one chunk at a time. The box type decides the row width, 4 or 8 bytes, so type and
 * buffer have to change together. Reading a row moves the buffer's position.
 */
#include "boxes/stco.h"

#include <algorithm>

#include "io/mm_buffer.h"

int BoxSTCO::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size < 0) return ReportNoFields(ctx, size, "a chunk-offset table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    unsigned int declared = payload.GetBe32();
    ReportNoCount(ctx, payload, size);
    ReportClaim(ctx, declared, RowsThatFit(declared, payload.Left(), static_cast<unsigned int>(EntryBytes())),
                "chunk offsets");
    if (ctx) declared = ctx->RowsTheFileHolds(declared);  // a chunk holds a sample
    m_pTable = payload.ReadTableRows(declared, static_cast<unsigned int>(EntryBytes()));
    // The count comes from the bytes held, not from the declared number, so index checks match the
    // buffer.
    m_nEntryCount = m_pTable->m_nSize / EntryBytes();
    if (ctx) ctx->KeepRows(static_cast<unsigned int>(m_nEntryCount));
    if (ctx) m_pTrack = ctx->GetCurrentTrack();
    if (m_pTrack && m_pTrack->m_dwHandler == FourCC("soun")) m_bSoundOffsets = true;
    return 1;
}

unsigned long long BoxSTCO::ReadEntry(int index) {
    m_pTable->m_nPos = index * EntryBytes();
    return EntryBytes() == 8 ? m_pTable->GetBe64() : m_pTable->GetBe32();
}

unsigned long long BoxSTCO::GetChunkOffset(int index) {
    if (!m_pTable || index < 0 || index >= m_nEntryCount) return ~0ULL;
    return ReadEntry(index);
}

// A 32-bit table cannot hold an offset past 4 GiB: it becomes a 64-bit one, every
// earlier offset widened. The new table is twice the rows the old one holds.
bool BoxSTCO::WidenTo64() {
    long long bytes = static_cast<long long>(m_nEntryCount) * 8 + 1024;
    if (bytes > 0x7FFFFFFF) return false;
    auto wide = std::make_unique<mmBuffer>(static_cast<int>(bytes));
    // ReadEntry still sees the old type here and reads 4-byte rows; setting co64 before the copy
    // would misread them. A failed put leaves the old table in place.
    for (int index = 0; index < m_nEntryCount; ++index)
        if (!wide->PutBe64(ReadEntry(index))) return false;
    m_pTable = std::move(wide);
    m_dwType = FourCC("co64");
    return true;
}

void BoxSTCO::AppendChunk(unsigned long long offset) {
    if (!m_pTable) m_pTable = std::make_unique<mmBuffer>(1024);
    // 4,294,967,295 still fits four bytes; the next value widens the table, and EntryBytes below
    // then answers 8.
    if (EntryBytes() == 4 && offset > 0xFFFFFFFFULL && !WidenTo64()) return;
    int appended = EntryBytes() == 8 ? m_pTable->PutBe64(offset) : m_pTable->PutBe32(static_cast<unsigned int>(offset));
    if (!appended) return;
    ++m_nEntryCount;
    if (m_pTrack && m_pTrack->m_dwHandler == FourCC("soun")) m_bSoundOffsets = true;
}
