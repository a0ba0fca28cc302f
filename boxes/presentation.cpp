#include "boxes/presentation.h"

#include <algorithm>

#include "boxes/time_units.h"

namespace {

// Movie ticks in media ticks, to the nearest: an edit's place on the time line is a time,
// not a count of whole ticks.
long long NearestTicks(long long t, int from, int to) {
    const long long truncated = ConvertTicks(t, from, to);
    if (from <= 0 || to <= 0) return truncated;
    const long long rest = (t % from) * to % from;  // what truncation dropped, in 1/from ticks
    if (2 * (rest < 0 ? -rest : rest) < from) return truncated;
    return AddTicks(truncated, rest < 0 ? -1 : 1);
}

}  // namespace

PresentationTimeline::PresentationTimeline(const std::vector<tagElstItem>& edits, int movieTimescale,
                                           int mediaTimescale) {
    long long start = 0;  // movie timescale
    for (size_t k = 0; k < edits.size(); ++k) {
        const tagElstItem& edit = edits[k];
        if (edit.m_llMediaTime != -1) {
            // A last edit of duration 0 plays the media to its end (fragmented files).
            const bool toEnd = k + 1 == edits.size() && edit.m_llSegmentDuration == 0;
            m_vSegments.push_back(
                {NearestTicks(start, movieTimescale, mediaTimescale), edit.m_llMediaTime,
                 toEnd ? -1 : NearestTicks(edit.m_llSegmentDuration, movieTimescale, mediaTimescale)});
        }
        start = AddTicks(start, edit.m_llSegmentDuration);
    }
}

Presentation PresentationTimeline::Present(long long compositionTime, long long duration) const {
    Presentation out;
    out.llTime = compositionTime;
    if (m_vSegments.empty()) return out;
    for (const Segment& segment : m_vSegments) {
        const long long into = SubTicks(compositionTime, segment.llMediaTime);
        const bool endsAfterStart = AddTicks(into, std::max(duration, 1LL)) > 0;
        if (endsAfterStart && (segment.llDuration < 0 || into < segment.llDuration)) {
            out.llTime = AddTicks(segment.llStart, into);
            return out;
        }
    }
    // Cut by the edit list: placed by the first edit when presented before it, by the
    // last otherwise.
    out.bDiscard = true;
    const Segment& nearest =
        compositionTime < m_vSegments.front().llMediaTime ? m_vSegments.front() : m_vSegments.back();
    out.llTime = AddTicks(nearest.llStart, SubTicks(compositionTime, nearest.llMediaTime));
    return out;
}
