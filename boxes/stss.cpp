#include "boxes/stss.h"

#include "io/mm_buffer.h"

namespace {
const unsigned int kEntryBytes = 4;
}

int BoxSTSS::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size < 0) return ReportNoFields(ctx, size, "a sync-sample table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    int declared = static_cast<int>(payload.GetBe32());
    ReportNoCount(ctx, payload, size);
    m_nEntryCount = 0;
    if (declared >= 1) {
        unsigned int rows = static_cast<unsigned int>(declared);
        ReportClaim(ctx, rows, RowsThatFit(rows, payload.Left(), kEntryBytes), "sync samples");
        if (ctx) rows = ctx->RowsTheFileHolds(rows);  // an entry names a sample
        m_pTable = payload.ReadTableRows(rows, kEntryBytes);
        m_nEntryCount = m_pTable->m_nSize / static_cast<int>(kEntryBytes);
        if (ctx) ctx->KeepRows(static_cast<unsigned int>(m_nEntryCount));
    } else if (m_pTable) {
        // An empty table keeps its buffer, but none of the old entries.
        m_pTable->m_nSize = 0;
    }
    m_bAscending = true;
    for (int entry = 1; entry < m_nEntryCount && m_bAscending; ++entry)
        m_bAscending = ZeroBasedEntry(entry - 1) <= ZeroBasedEntry(entry);
    return 1;
}

int BoxSTSS::ZeroBasedEntry(int entry) {
    m_pTable->m_nPos = entry * static_cast<int>(kEntryBytes);
    // A stored 0 wraps and comes out as -1, below every valid index.
    return static_cast<int>(m_pTable->GetBe32() - 1u);
}

int BoxSTSS::GetSampleIndexBeforeThis(int index) {
    if (!m_pTable) return -1;
    if (!m_bAscending) {
        int result = 0;
        for (int entry = 0; entry < m_nEntryCount; ++entry) {
            int sample = ZeroBasedEntry(entry);
            if (sample > index) break;
            result = sample;
        }
        return result;
    }
    // First entry after `index`; the answer is the one before it.
    int low = 0;
    int high = m_nEntryCount;
    // With stored 1, 31, 61 and index 45, low and high meet at 2, so entry 1 gives 30.
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (ZeroBasedEntry(middle) > index) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low == 0 ? 0 : ZeroBasedEntry(low - 1);
}

int BoxSTSS::GetSampleIndex(int entry) {
    if (!m_pTable || entry < 0 || entry >= m_nEntryCount) return -1;
    m_pTable->m_nPos = entry * static_cast<int>(kEntryBytes);
    return static_cast<int>(m_pTable->GetBe32());
}

int BoxSTSS::AppendRAP(unsigned int number) {
    if (!m_pTable) m_pTable = std::make_unique<mmBuffer>(1024);
    int previous = m_nEntryCount > 0 ? ZeroBasedEntry(m_nEntryCount - 1) : 0;
    if (!m_pTable->PutBe32(number)) return 0;
    ++m_nEntryCount;
    if (m_nEntryCount > 1 && previous > ZeroBasedEntry(m_nEntryCount - 1)) m_bAscending = false;
    return 1;
}

int BoxSTSS::AppendRAPs(unsigned int first, unsigned int count) {
    if (!m_pTable) m_pTable = std::make_unique<mmBuffer>(1024);
    if (!m_pTable->Reserve(static_cast<long long>(count) * kEntryBytes)) return 0;
    for (unsigned int n = 0; n < count; ++n)
        if (!AppendRAP(first + n)) return 0;
    return 1;
}
