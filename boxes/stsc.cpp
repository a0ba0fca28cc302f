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
        m_nPacketDivisor = track->m_nSamplesPerPacket;
        m_nCompressionID = track->m_nCompressionID;
        if (m_nCompressionID != -2 && m_nPacketDivisor >= 1 && track->m_dwHandler == FourCC("soun")) m_bPacketized = 1;
    }
    m_pTrack = track;
    m_nStoredRows = m_nEntryCount;
    if (track && track->m_dwHandler == FourCC("soun")) m_bSoundRows = true;
    return 1;
}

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

int BoxSTSC::FirstChunkOfRow(int row) {
    tagSTSC stored{};
    GetRow(row, &stored);
    return static_cast<int>(stored.m_nFirstChunk - 1u);
}

int BoxSTSC::SamplesPerChunkOfRow(int row) {
    tagSTSC stored{};
    GetRow(row, &stored);
    int samples = static_cast<int>(stored.m_nSamplesPerChunk);
    if (m_bPacketized && m_nPacketDivisor >= 1) samples /= m_nPacketDivisor;
    return samples;
}

// Makes `row` the row in force; the following row, if any, says where it ends.
// Without one the row runs to the end of the track and m_nNextRowChunk keeps its
// value, which the chunk index has already passed.
void BoxSTSC::EnterRow(int row) {
    m_nCurRow = row;
    m_nSamplesPerChunk = SamplesPerChunkOfRow(row);
    if (row + 1 < m_nEntryCount) m_nNextRowChunk = FirstChunkOfRow(row + 1);
}

int BoxSTSC::ReadyToDemux() {
    m_nCurSample = 0;
    m_nChunkFirstSample = 0;
    m_nCurRow = 0;
    m_nCurChunk = 0;
    m_nSamplesPerChunk = 0;  // without rows the first chunk never completes
    m_nNextRowChunk = 0;
    if (m_nEntryCount > 0) {
        m_nCurChunk = FirstChunkOfRow(0);
        EnterRow(0);
    }
    return 1;
}

int BoxSTSC::NextSample() {
    if (m_nCurSample == INT_MAX) return m_nCurSample;  // no sample index beyond
    ++m_nCurSample;
    if (m_nCurSample - m_nChunkFirstSample != m_nSamplesPerChunk) return m_nCurSample;
    m_nChunkFirstSample = m_nCurSample;
    if (m_nCurChunk == INT_MAX) return m_nCurSample;
    ++m_nCurChunk;
    if (m_nCurChunk != m_nNextRowChunk) return m_nCurSample;
    if (m_nCurRow >= m_nEntryCount - 1) return m_nCurSample;  // the last row runs to the end
    EnterRow(m_nCurRow + 1);
    return m_nCurSample;
}

// Lands exactly where NextSample steps would, but jumps over whole chunks: only the
// chunk where a new row starts is stepped into, so a seek costs the rows passed, not
// the samples.
void BoxSTSC::Seek(int index) {
    if (m_nCurSample > index) ReadyToDemux();
    while (m_nCurSample < index) {
        if (m_nSamplesPerChunk <= 0) {
            // A chunk of 0 (or fewer) samples never completes.
            m_nCurSample = index;
            return;
        }
        long long perChunk = m_nSamplesPerChunk;
        long long boundaries = (static_cast<long long>(index) - m_nChunkFirstSample) / perChunk;
        if (boundaries == 0) {
            m_nCurSample = index;  // inside the current chunk
            return;
        }
        // Chunk boundaries that can be crossed without entering a new row; NextSample
        // stops counting chunks at INT_MAX.
        long long free = boundaries;
        bool rowChange = false;
        long long toNextRow = static_cast<long long>(m_nNextRowChunk) - m_nCurChunk;
        if (m_nCurRow < m_nEntryCount - 1 && toNextRow >= 1 && toNextRow <= boundaries) {
            free = toNextRow - 1;
            rowChange = true;
        }
        long long chunk = std::min<long long>(static_cast<long long>(m_nCurChunk) + free, INT_MAX);
        m_nCurChunk = static_cast<int>(chunk);
        m_nChunkFirstSample = static_cast<int>(m_nChunkFirstSample + free * perChunk);
        if (!rowChange) {
            m_nCurSample = index;
            return;
        }
        // Step over the last sample of this chunk into the next row.
        m_nCurSample = static_cast<int>(m_nChunkFirstSample + perChunk - 1);
        NextSample();
    }
}

void BoxSTSC::AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk) {
    AppendSampleToChunk(descIndex, samplesPerChunk, 1);
}

void BoxSTSC::AppendSampleToChunk(unsigned int descIndex, unsigned int samplesPerChunk, unsigned int chunkNumber) {
    if (!m_pTable) m_pTable = std::make_unique<mmBuffer>(1024);
    unsigned int first = std::max(chunkNumber, 1u);
    tagSTSC last;
    if (GetRow(m_nEntryCount - 1, &last)) first = std::max<unsigned int>(first, last.m_nFirstChunk + 1);
    int rowStart = m_pTable->m_nSize;
    if (!m_pTable->PutBe32(first) || !m_pTable->PutBe32(samplesPerChunk) || !m_pTable->PutBe32(descIndex)) {
        m_pTable->m_nSize = rowStart;  // keep rows whole
        return;
    }
    ++m_nEntryCount;
    if (m_pTrack && m_pTrack->m_dwHandler == FourCC("soun")) m_bSoundRows = true;
}

void BoxSTSC::AppendChunksUpTo(unsigned int descIndex, unsigned int samplesPerChunk, unsigned long long chunkCount) {
    tagSTSC last;
    if (!GetRow(m_nEntryCount - 1, &last)) return;
    if (last.m_nFirstChunk >= chunkCount) return;
    const unsigned long long rows = chunkCount - last.m_nFirstChunk;
    // Without the room at once, row by row as far as memory goes.
    if (rows > static_cast<unsigned long long>(INT_MAX / kRowBytes) ||
        !m_pTable->Reserve(static_cast<long long>(rows) * kRowBytes)) {
        for (unsigned long long row = 0; row < rows; ++row) AppendSampleToChunk(descIndex, samplesPerChunk);
        return;
    }
    unsigned int first = last.m_nFirstChunk;
    unsigned char* out = m_pTable->m_pData.get() + m_pTable->m_nSize;
    for (unsigned long long row = 0; row < rows; ++row, out += kRowBytes) {
        ++first;
        mmBuffer::StoreBe32(out, first);
        mmBuffer::StoreBe32(out + 4, samplesPerChunk);
        mmBuffer::StoreBe32(out + 8, descIndex);
    }
    m_pTable->m_nSize += static_cast<int>(rows * kRowBytes);
    m_nEntryCount += static_cast<int>(rows);
}
