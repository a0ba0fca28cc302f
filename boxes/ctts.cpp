/*
 * Keeps composition offsets as run-length rows and finds the offset of a given sample. ReadData
 * replaces the rows; CoverSamples and AppendOffset then fit and extend them. AddRow updates the
 * sample total and offset range with each row it adds, and lookups share a cursor, so neighbouring
 * samples cost few steps.
 */
#include "boxes/ctts.h"

#include <algorithm>
#include <climits>

#include "io/big_endian.h"
#include "io/mm_buffer.h"

namespace {
const unsigned int kRowBytes = 8;  // sample count, offset
}

int BoxCTTS::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size < 0) return ReportNoFields(ctx, size, "a composition-offset table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags: both versions read alike
    unsigned int declaredRows = payload.GetBe32();
    ReportNoCount(ctx, payload, size);
    ReportClaim(ctx, declaredRows, RowsThatFit(declaredRows, payload.Left(), kRowBytes), "composition rows");
    if (ctx) declaredRows = ctx->RowsTheFileHolds(declaredRows);  // a row counts a sample
    std::unique_ptr<mmBuffer> table = payload.ReadTableRows(declaredRows, kRowBytes);
    // Counted from the bytes the table holds, not from the declared number, so the loop below
    // stays inside it.
    const unsigned int rows = static_cast<unsigned int>(table->m_nSize) / kRowBytes;
    if (ctx) ctx->KeepRows(rows);

    m_vRows.clear();
    m_llSamples = 0;
    m_nMinOffset = m_nMaxOffset = 0;
    ResetCursor();
    m_vRows.reserve(rows);
    for (unsigned int row = 0; row < rows; ++row) {
        const unsigned char* p = table->m_pData.get() + row * kRowBytes;
        AddRow(Be32At(p), static_cast<int>(Be32At(p + 4)));
    }
    return 1;
}

void BoxCTTS::AddRow(unsigned int count, int offset) {
    m_vRows.push_back({count, offset});
    if (count == 0) return;  // covers no sample: its offset is no sample's
    // The first row with samples sets both ends: starting from the reset value would pull 0 into a
    // range such as 512 to 1024.
    if (m_llSamples == 0) {
        m_nMinOffset = m_nMaxOffset = offset;
    } else {
        m_nMinOffset = std::min(m_nMinOffset, offset);
        m_nMaxOffset = std::max(m_nMaxOffset, offset);
    }
    m_llSamples += count;
}

void BoxCTTS::ResetCursor() {
    m_nCursorRow = 0;
    m_llCursorFirst = 0;
}

// Walks the cursor back or forward to the row holding the sample. With rows of 3 and 2 samples,
// index 4 steps past the first row (first sample now 3) and stops in the second, as 4 < 3 + 2;
// index 1 then steps back. Rows of count 0 are stepped over.
int BoxCTTS::GetOffset(int index) {
    if (index < 0) return 0;
    while (m_nCursorRow > 0 && index < m_llCursorFirst) {
        --m_nCursorRow;
        m_llCursorFirst -= m_vRows[m_nCursorRow].m_nCount;
    }
    while (m_nCursorRow < m_vRows.size() && index >= m_llCursorFirst + m_vRows[m_nCursorRow].m_nCount) {
        m_llCursorFirst += m_vRows[m_nCursorRow].m_nCount;
        ++m_nCursorRow;
    }
    return m_nCursorRow < m_vRows.size() ? m_vRows[m_nCursorRow].m_nOffset : 0;
}

void BoxCTTS::CoverSamples(long long samples) {
    if (samples < 0) samples = 0;
    if (m_llSamples > samples) {
        // More offsets than samples: the extra ones belong to no sample.
        long long keep = samples;
        std::vector<Row> rows;
        for (const Row& row : m_vRows) {
            if (keep <= 0) break;
            // The row that crosses the limit is shortened: rows of 3 and 2 cut to 4 samples become
            // 3 and 1.
            const unsigned int count = static_cast<unsigned int>(std::min<long long>(row.m_nCount, keep));
            rows.push_back({count, row.m_nOffset});
            keep -= count;
        }
        // Rebuilt from zero through AddRow, because dropping rows can narrow the offset range and
        // leave the cursor beyond the end.
        m_vRows.clear();
        m_llSamples = 0;
        m_nMinOffset = m_nMaxOffset = 0;
        ResetCursor();
        for (const Row& row : rows) AddRow(row.m_nCount, row.m_nOffset);
    }
    // A row's count has 32 bits, so a wider gap takes several rows.
    while (m_llSamples < samples) {
        const long long missing = samples - m_llSamples;
        AddRow(static_cast<unsigned int>(std::min<long long>(missing, UINT_MAX)), 0);
    }
}

// A last row of count 0 is not extended, as its offset never entered the range; one at UINT_MAX
// would wrap to 0. Both cases start a new row.
void BoxCTTS::AppendOffset(int offset) {
    // Rows only grow at the end, which keeps the cursor's place valid.
    if (!m_vRows.empty() && m_vRows.back().m_nOffset == offset && m_vRows.back().m_nCount != 0 &&
        m_vRows.back().m_nCount != UINT_MAX) {
        ++m_vRows.back().m_nCount;
        ++m_llSamples;
        return;
    }
    AddRow(1, offset);
}
