/*
 * Maps between media time and the movie's time line for the edit under the cursor. Segment
 * durations count in the movie timescale and media times in the track's, so edit starts are
 * converted before the two are combined. The methods index the list unchecked: it must hold an
 * edit, and the cursor must lie inside it.
 */
#include "boxes/edit_list.h"

#include <algorithm>

#include "boxes/time_units.h"

bool EditList::Holds(long long sampleTime, int timescale) {
    // A timescale of 0 or less counts as 0 seconds, so such a track stays in its edit.
    const tagElstItem& edit = m_vEdits[m_nCurEdit];
    // At timescale 1000, an edit of 2 whole seconds from media time 0 still holds sample 2999 (2
    // <= 2) but not 3000.
    const long long secondsIn = timescale > 0 ? SubTicks(sampleTime, edit.m_llMediaTime) / timescale : 0;
    return secondsIn <= InPlay(timescale).seconds;
}

const EditList::EditInPlay& EditList::InPlay(int timescale) {
    // The size comparison also catches edits added since the last call; EditStarts() below then
    // rebuilds the sums.
    if (m_inPlay.edit != m_nCurEdit || m_inPlay.timescale != timescale || m_vEditStarts.size() != m_vEdits.size()) {
        const tagElstItem& edit = m_vEdits[m_nCurEdit];
        m_inPlay.seconds = m_nMovieTimescale > 0 ? edit.m_llSegmentDuration / m_nMovieTimescale : 0;
        m_inPlay.start = ConvertTicks(EditStarts()[m_nCurEdit], m_nMovieTimescale, timescale);
        m_inPlay.edit = m_nCurEdit;
        m_inPlay.timescale = timescale;
    }
    return m_inPlay;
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
    return AddTicks(intoEdit, InPlay(timescale).start);
}

long long EditList::EnterEditAt(long long target, int timescale) {
    const std::vector<long long>& starts = EditStarts();
    const int last = static_cast<int>(m_vEdits.size()) - 1;
    m_nCurEdit = last;
    for (int k = 0; k < last; ++k) {
        const long long end = AddTicks(starts[k], m_vEdits[k].m_llSegmentDuration);
        // The end is exclusive: with edits of 2000 and 3000 ticks and equal timescales, target
        // 2000 selects the second.
        if (ConvertTicks(end, m_nMovieTimescale, timescale) > target) {
            m_nCurEdit = k;
            break;
        }
    }
    // Empty edits get no special treatment here; the next delivery passes them.
    const long long start = ConvertTicks(starts[m_nCurEdit], m_nMovieTimescale, timescale);
    // Target 2500 in that second edit, with media time 500, gives 2500 - 2000 + 500 = 1000.
    return std::max(AddTicks(SubTicks(target, start), m_vEdits[m_nCurEdit].m_llMediaTime), 0LL);
}
