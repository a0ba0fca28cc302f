/*
 * Holds runs of chunks as 12-byte big-endian rows. Reading also takes the current track's packet
 * settings and remembers how many rows the box had; the sound path's sample counts depend on both.
 * Later rows go on the end, each starting at a later chunk than the row before.
 */
#include "boxes/stsc.h"

#include <algorithm>
#include <climits>

#include "io/mm_buffer.h"

namespace {
const unsigned int kRowBytes = 12;
}  // namespace

int BoxSTSC::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size <= 0) return ReportNoFields(ctx, size, "a sample-to-chunk table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    unsigned int declaredRows = payload.GetBe32();
    ReportNoCount(ctx, payload, size);
    ReportClaim(ctx, declaredRows, RowsThatFit(declaredRows, payload.Left(), kRowBytes), "chunk rows");
    if (ctx) declaredRows = ctx->RowsTheFileHolds(declaredRows);  // a row covers a chunk
    m_pTable = payload.ReadTableRows(declaredRows, kRowBytes);
    m_nEntryCount = m_pTable->m_nSize / static_cast<int>(kRowBytes);
    if (!ctx) return 1;
    ctx->KeepRows(static_cast<unsigned int>(m_nEntryCount));

    Mp4Context::TRACK* track = ctx->GetCurrentTrack();
    m_nFileMode = ctx->GetFileMode();
    if (m_nFileMode == MP4_FILE_MODE_MOV && track) {
        // The QuickTime sound entry writes these values to the track, so it has to be read before
        // this table. A divisor below 1 leaves the rows undivided, which keeps zero out of the
        // division.
        m_nPacketDivisor = track->m_nSamplesPerPacket;
        m_nCompressionID = track->m_nCompressionID;
        if (m_nCompressionID != -2 && m_nPacketDivisor >= 1 && track->m_dwHandler == FourCC("soun")) m_bPacketized = 1;
    }
    m_pTrack = track;
    m_nStoredRows = m_nEntryCount;
    if (track && track->m_dwHandler == FourCC("soun")) m_bSoundRows = true;
    return 1;
}

// With 64 samples per packet, a stored 1024 gives 16 either way. The two divisions part above
// 0x7FFFFFFF: 0xFFFFFFFF gives 0 as an int, 67,108,863 as unsigned.
unsigned int BoxSTSC::SoundSamplesPerChunk(int row, unsigned int stored) const {
    // Rows the box held are divided as ints, rows appended later as unsigned.
    if (row < m_nStoredRows) {
        if (!m_bPacketized) return stored;
        return static_cast<unsigned int>(static_cast<int>(stored) / m_nPacketDivisor);
    }
    if (m_bPacketized && m_nPacketDivisor >= 1) return stored / static_cast<unsigned int>(m_nPacketDivisor);
    return stored;
}

bool BoxSTSC::GetRow(int row, tagSTSC* out) {
    if (!m_pTable || row < 0 || row >= m_nEntryCount) return false;
    m_pTable->m_nPos = row * static_cast<int>(kRowBytes);
    out->m_nFirstChunk = m_pTable->GetBe32();
    out->m_nSamplesPerChunk = m_pTable->GetBe32();
    out->m_nDescIndex = m_pTable->GetBe32();
    return true;
}

void BoxSTSC::AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk) {
    AppendSampleToChunk(descIndex, samplesPerChunk, 1);
}

void BoxSTSC::AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk, unsigned int chunkNumber) {
    if (!m_pTable) m_pTable = std::make_unique<mmBuffer>(1024);
    unsigned int first = std::max(chunkNumber, 1u);
    tagSTSC last;
    // On an empty table row -1 is refused and the requested number stands. If the last row starts
    // at chunk 7, a request for 5 becomes 8.
    if (GetRow(m_nEntryCount - 1, &last)) first = std::max<unsigned int>(first, last.m_nFirstChunk + 1);
    int rowStart = m_pTable->m_nSize;
    if (!m_pTable->PutBe32(first) || !m_pTable->PutBe32(samplesPerChunk) || !m_pTable->PutBe32(descIndex)) {
        m_pTable->m_nSize = rowStart;  // keep rows whole
        return;
    }
    ++m_nEntryCount;
    if (m_pTrack && m_pTrack->m_dwHandler == FourCC("soun")) m_bSoundRows = true;
}

void BoxSTSC::NoteChunksAfterLastRow(unsigned int chunkCount) {
    tagSTSC last;
    // With a last row starting at chunk 5 and 9 chunks in all, that row also stands for 6 to 9.
    // Whichever row is last at the call is used, so an earlier append changes the answer.
    if (!GetRow(m_nEntryCount - 1, &last) || last.m_nFirstChunk >= chunkCount) return;
    m_nLastRowChunksTo = chunkCount;
}
