#include "boxes/edit_list.h"

#include <algorithm>

#include "boxes/time_units.h"

bool EditList::Holds(const tagElstItem& edit, long long sampleTime, int timescale) const {
    // A timescale of 0 or less counts as 0 seconds, so such a track stays in its edit.
    const long long secondsIn = timescale > 0 ? SubTicks(sampleTime, edit.m_llMediaTime) / timescale : 0;
    const long long editSeconds = m_nMovieTimescale > 0 ? edit.m_llSegmentDuration / m_nMovieTimescale : 0;
    return secondsIn <= editSeconds;
}

const std::vector<long long>& EditList::EditStarts() {
    if (m_vEditStarts.size() != m_vEdits.size()) {
        m_vEditStarts.clear();
        m_vEditStarts.reserve(m_vEdits.size());
        long long start = 0;
        for (const tagElstItem& edit : m_vEdits) {
            m_vEditStarts.push_back(start);
            start = AddTicks(start, edit.m_llSegmentDuration);
        }
    }
    return m_vEditStarts;
}

long long EditList::PresentationTime(long long t, int timescale) {
    const tagElstItem& edit = m_vEdits[m_nCurEdit];
    const long long intoEdit = std::max(SubTicks(t, edit.m_llMediaTime), 0LL);
    return AddTicks(intoEdit, ConvertTicks(EditStarts()[m_nCurEdit], m_nMovieTimescale, timescale));
}

long long EditList::EnterEditAt(long long target, int timescale) {
    const std::vector<long long>& starts = EditStarts();
    const int last = static_cast<int>(m_vEdits.size()) - 1;
    m_nCurEdit = last;
    for (int k = 0; k < last; ++k) {
        const long long end = AddTicks(starts[k], m_vEdits[k].m_llSegmentDuration);
        if (ConvertTicks(end, m_nMovieTimescale, timescale) > target) {
            m_nCurEdit = k;
            break;
        }
    }
    // Empty edits get no special treatment here; the next delivery passes them.
    const long long start = ConvertTicks(starts[m_nCurEdit], m_nMovieTimescale, timescale);
    return std::max(AddTicks(SubTicks(target, start), m_vEdits[m_nCurEdit].m_llMediaTime), 0LL);
}
