// One track's sample walk driven straight on its sample tables, as the demux instance's
// walk drives it: the flat cursor over the tables' rows, seeks landing where the tables
// say (key frames). No edit list, no track box.
#pragma once

#include "boxes/box_base.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stts.h"

namespace boxtest {

class TableWalk {
public:
    explicit TableWalk(BoxSTBL& tables) : m_Tables(tables) {}

    // Puts the walk on sample 0; 0 when a needed table is missing.
    int Ready() {
        if (!m_Tables.HasWalkTables()) return 0;
        m_Rows = WalkTables(&m_Tables);
        m_Rows.Start(m_Cursor, m_Tables.m_pSTTS->GetTotalSamples());
        m_bReady = true;
        return 1;
    }
    // The current sample; 0 when the walk stands on none.
    int GetSampleInfo(BoxBase::SAMPLE* s) const {
        s->m_nDuration = m_Cursor.nDuration;
        s->m_nSize = m_Cursor.nSize;
        s->m_llOffset = m_Cursor.llOffset;
        s->m_llTime = m_Cursor.llTime;
        return m_bReady && m_Cursor.OnSample() ? 1 : 0;
    }
    int Next() { return m_bReady && m_Rows.Step(m_Cursor) ? 1 : 0; }
    // Lands on the key frame at or before `time` (media timescale); the decode time landed on.
    long long Seek(long long time) {
        if (!m_Tables.HasWalkTables()) return m_Cursor.llTime;
        if (!m_bReady) Ready();
        return m_Rows.Land(m_Cursor, m_Tables.SeekSample(time));
    }
    const SampleCursor& Cursor() const { return m_Cursor; }

private:
    BoxSTBL& m_Tables;
    WalkTables m_Rows;
    SampleCursor m_Cursor;
    bool m_bReady = false;
};

}  // namespace boxtest
