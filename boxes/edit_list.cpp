#include "boxes/edit_list.h"

#include <algorithm>

#include "boxes/time_units.h"

bool EditList::RunsToEnd(size_t k) const { return k + 1 == m_vEdits.size() && LastRunsToEnd(m_vEdits); }

bool EditList::LastRunsToEnd(const std::vector<tagElstItem>& edits) {
    return !edits.empty() && edits.back().m_llSegmentDuration == 0 && edits.back().m_llMediaTime >= 0;
}

void EditList::RestartEdits() {
    m_nCurEdit = 0;
    m_bReplaying = false;
    m_llReplayed = 0;
}

bool EditList::Holds(long long sampleTime, int timescale) {
    if (RunsToEnd(static_cast<size_t>(m_nCurEdit))) return true;
    const tagElstItem& edit = m_vEdits[m_nCurEdit];
    const long long intoEdit = SubTicks(sampleTime, edit.m_llMediaTime);
    if (m_bReplaying) {
        // A sample at or before the media time is the one the edit was entered on; an
        // edit of no length (or a negative one) holds none.
        if (edit.m_llSegmentDuration <= 0) return false;
        return intoEdit <= 0 || intoEdit < ConvertTicks(edit.m_llSegmentDuration, m_nMovieTimescale, timescale);
    }
    // A timescale of 0 or less counts as 0 seconds, so such a track stays in its edit.
    const long long secondsIn = timescale > 0 ? intoEdit / timescale : 0;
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
    RestartEdits();
    m_nCurEdit = last;
    for (int k = 0; k < last; ++k) {
        const long long end = AddTicks(starts[k], m_vEdits[k].m_llSegmentDuration);
        if (ConvertTicks(end, m_nMovieTimescale, timescale) > target) {
            m_nCurEdit = k;
            break;
        }
    }
    // Nothing plays inside an empty edit: the next sample is the first of the next edit
    // that plays media, entered at its media time. Without one the edit stays, and the
    // next delivery passes it and ends the track.
    if (m_vEdits[m_nCurEdit].m_llMediaTime == -1) {
        for (int k = m_nCurEdit + 1; k <= last; ++k) {
            if (m_vEdits[k].m_llMediaTime == -1) continue;
            m_nCurEdit = k;
            return m_vEdits[k].m_llMediaTime;
        }
    }
    const long long start = ConvertTicks(starts[m_nCurEdit], m_nMovieTimescale, timescale);
    return std::max(AddTicks(SubTicks(target, start), m_vEdits[m_nCurEdit].m_llMediaTime), 0LL);
}
