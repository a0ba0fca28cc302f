#include "boxes/stts.h"

#include <algorithm>

#include "boxes/table_math.h"
#include "io/big_endian.h"
#include "io/mm_buffer.h"

namespace {

const unsigned int kRowBytes = 8;

// Sample totals are ints; a table claiming more saturates instead of wrapping.
int AddSamples(int total, long long count) {
    return static_cast<int>(std::min<long long>(static_cast<long long>(total) + count, INT_MAX));
}

// The ticks of a row: deltas are unsigned, and two 32-bit factors fit 64 bits.
long long RowTicks(unsigned int count, unsigned int delta) {
    return static_cast<long long>(static_cast<unsigned long long>(count) * delta);
}

}  // namespace

void BoxSTTS::ReadRow(unsigned int row, unsigned int* count, unsigned int* delta) {
    m_pTable->m_nPos = static_cast<int>(row * kRowBytes);
    *count = m_pTable->GetBe32();
    *delta = m_pTable->GetBe32();
}

void BoxSTTS::CursorRow(RowCursor& c, unsigned int* count, unsigned int* delta) {
    if (c.loadedRow != c.row) {
        ReadRow(c.row, &c.count, &c.delta);
        c.loadedRow = c.row;
    }
    *count = c.count;
    *delta = c.delta;
}

void BoxSTTS::ResetCursors() {
    // Merging appends sample after sample with no lookup between: the cursors are
    // then still where the last reset put them.
    if (!m_bCursorsMoved) return;
    m_bCursorsMoved = false;
    m_PtsCursor = RowCursor();
    m_IndexCursor = RowCursor();
    m_DurationCursor = RowCursor();
}

int BoxSTTS::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size <= 0) return ReportNoFields(ctx, size, "a time-to-sample table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    unsigned int declaredRows = payload.GetBe32();
    ReportNoCount(ctx, payload, size);
    ReportClaim(ctx, declaredRows, RowsThatFit(declaredRows, payload.Left(), kRowBytes), "time rows");

    if (ctx) declaredRows = ctx->RowsTheFileHolds(declaredRows);  // a row counts a sample
    m_pTable = payload.ReadTableRows(declaredRows, kRowBytes);
    m_nEntryCount = static_cast<unsigned int>(m_pTable->m_nSize) / kRowBytes;
    if (ctx) ctx->KeepRows(m_nEntryCount);
    ResetCursors();

    m_nTotalSamples = 0;
    m_llTotalDuration = 0;
    for (unsigned int row = 0; row < m_nEntryCount; ++row) {
        unsigned int count;
        unsigned int delta;
        ReadRow(row, &count, &delta);
        m_nTotalSamples = AddSamples(m_nTotalSamples, count);
        m_llTotalDuration += static_cast<unsigned long long>(count) * delta;
    }
    m_pTable->m_nPos = 0;

    if (!ctx) return 1;
    m_pTrack = ctx->GetCurrentTrack();
    m_nFileMode = ctx->GetFileMode();
    CalcAvInfo();
    NoteSoundRows();
    return 1;
}

void BoxSTTS::CalcAvInfo() {
    if (!m_pTrack) return;
    Mp4Context::TRACK* track = m_pTrack;
    track->m_nSampleCount = m_nTotalSamples;
    track->m_llDuration = static_cast<long long>(m_llTotalDuration);

    if (track->m_dwHandler == FourCC("vide")) {
        long long duration = track->m_llDuration;
        long long samples = m_nTotalSamples;
        if (samples <= 0) {
            // No samples, no frame rate.
            track->m_nRateNum = 0;
            track->m_nRateDen = 0;
        } else if (duration % samples == 0) {
            track->m_nRateDen = Low32(duration / samples);
            track->m_nRateNum = track->m_nTimescale;
        } else {
            track->m_nRateDen = Low32(WrapMul(duration, 1024) / samples);
            track->m_nRateNum = Low32(WrapMul(track->m_nTimescale, 1024));
        }
    } else if (track->m_dwHandler == FourCC("soun") && m_nFileMode == MP4_FILE_MODE_MOV &&
               track->m_nCompressionID != -2 && track->m_nSamplesPerPacket > 0) {
        // QuickTime packetised sound: the table counts sound samples, the walk wants
        // packets of m_nSamplesPerPacket samples each.
        int samples = m_nTotalSamples;
        m_bConstDuration = 1;
        // Without a channel count the duration stays the sample count.
        m_llTotalDuration =
            static_cast<unsigned long long>(track->m_nChannels > 0 ? samples / track->m_nChannels : samples);
        m_nTotalSamples = samples / track->m_nSamplesPerPacket;
        m_nConstDuration = track->m_nSamplesPerPacket;
    }
}

void BoxSTTS::NoteSoundRows() {
    if (!m_pTrack || m_pTrack->m_dwHandler != FourCC("soun")) return;
    m_bSoundRows = true;
    if (m_bConstDuration) m_nPacketRowSamples = m_nTotalSamples;
}

unsigned int BoxSTTS::SoundRowCount() const {
    if (!m_bSoundRows) return 0;
    if (m_bConstDuration) return 1;
    return m_pTable ? m_nEntryCount : 0;
}

void BoxSTTS::SoundRow(unsigned int row, unsigned int* count, unsigned int* delta) const {
    if (m_bConstDuration) {
        *count = static_cast<unsigned int>(m_nPacketRowSamples);
        *delta = static_cast<unsigned int>(m_nConstDuration);
        return;
    }
    const unsigned char* p = m_pTable->m_pData.get() + static_cast<size_t>(row) * 8;
    *count = Be32At(p);
    *delta = Be32At(p + 4);
}

bool BoxSTTS::CountsPackets() const {
    const Mp4Context::TRACK* track = m_pTrack;
    return track && track->m_dwHandler == FourCC("soun") && m_nFileMode == MP4_FILE_MODE_MOV &&
           track->m_nCompressionID != -2 && track->m_nSamplesPerPacket > 0;
}

void BoxSTTS::AppendTime(unsigned int delta) { AppendTimes(delta, 1); }

void BoxSTTS::AppendTimes(unsigned int delta, unsigned int count) {
    if (count == 0) return;
    if (count > 1 && CountsPackets()) {
        for (unsigned int i = 0; i < count; ++i) AppendTimes(delta, 1);
        return;
    }
    m_nTotalSamples = AddSamples(m_nTotalSamples, count);
    m_llTotalDuration += static_cast<unsigned long long>(delta) * count;
    if (m_pTrack) CalcAvInfo();
    ResetCursors();

    if (m_pTable && m_nEntryCount > 0) {
        unsigned int rowCount;
        unsigned int lastDelta;
        ReadRow(m_nEntryCount - 1, &rowCount, &lastDelta);
        // A full row count would wrap to 0: the rest starts a new row instead.
        if (lastDelta == delta && rowCount != UINT_MAX) {
            const unsigned int added = std::min(count, UINT_MAX - rowCount);
            m_pTable->m_nPos = static_cast<int>((m_nEntryCount - 1) * kRowBytes);
            m_pTable->OverwriteBe32(rowCount + added);
            count -= added;
            if (count == 0) return;
        }
    }
    if (!m_pTable) m_pTable = std::make_unique<mmBuffer>(1024);
    int rowStart = m_pTable->m_nSize;
    if (m_pTable->PutBe32(count) && m_pTable->PutBe32(delta)) {
        ++m_nEntryCount;
    } else {
        m_pTable->m_nSize = rowStart;  // keep rows whole
    }
}

long long BoxSTTS::GetPTS(int index) {
    if (m_bConstDuration && m_nConstDuration > 0) return static_cast<long long>(index) * m_nConstDuration;
    if (!m_pTable) return 0;

    RowCursor& c = m_PtsCursor;
    m_bCursorsMoved = true;
    // The rows before the cursor all ended before `index`, or the answer lies behind it.
    if (c.row > 0 && c.firstSample >= index) c = RowCursor();
    for (; c.row < m_nEntryCount; ++c.row) {
        unsigned int count;
        unsigned int delta;
        CursorRow(c, &count, &delta);
        // Equality included: a row's first sample is answered by the row before it.
        if (c.firstSample + count >= index) return WrapAdd(c.firstTime, WrapMul(index - c.firstSample, delta));
        c.firstTime = WrapAdd(c.firstTime, RowTicks(count, delta));
        c.firstSample += count;
    }
    return c.firstTime;
}

int BoxSTTS::GetSampleIndexBefore(long long time) {
    if (m_bConstDuration && m_nConstDuration > 0) return Low32(time / m_nConstDuration);
    if (!m_pTable) return 0;

    RowCursor& c = m_IndexCursor;
    m_bCursorsMoved = true;
    if (c.maxEnd > time) c = RowCursor();
    for (; c.row < m_nEntryCount; ++c.row) {
        unsigned int count;
        unsigned int delta;
        CursorRow(c, &count, &delta);
        long long end = WrapAdd(c.firstTime, RowTicks(count, delta));
        if (end > time) {
            // A delta of 0 cannot hold the time (only a time before the row can get
            // here): the row's first sample is the answer.
            if (delta == 0) return Low32(c.firstSample);
            return Low32(WrapAdd(c.firstSample, SafeDiv(WrapSub(time, c.firstTime), delta)));
        }
        c.maxEnd = std::max(c.maxEnd, end);
        c.firstSample += count;
        c.firstTime = end;
    }
    return Low32(c.firstSample);
}

int BoxSTTS::GetSampleDuration(int index) {
    if (m_bConstDuration) return m_nConstDuration;
    if (!m_pTable) return 0;

    RowCursor& c = m_DurationCursor;
    m_bCursorsMoved = true;
    // Inside the row read last: the walk's case, every sample but a row's first.
    if (c.loadedRow == c.row && c.row < static_cast<unsigned int>(m_nEntryCount) && index >= c.firstSample &&
        index < c.firstSample + c.count)
        return static_cast<int>(c.delta);
    if (c.row > 0 && c.firstSample > index) c = RowCursor();
    for (; c.row < m_nEntryCount; ++c.row) {
        unsigned int count;
        unsigned int delta;
        CursorRow(c, &count, &delta);
        if (c.firstSample + count > index) return static_cast<int>(delta);
        c.firstSample += count;
    }
    return 0;
}
