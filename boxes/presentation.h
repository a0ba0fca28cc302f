// Where a track's samples are presented on the movie's time line, by the edit list as the
// file lists it: each edit that plays media shows the media from its media time for its
// duration, after the edits before it. A sample is placed by the first edit its span
// [composition time, + duration) overlaps, at its start (before the edit's start for a
// sample that straddles it, as priming does); a sample no edit overlaps is one the edit
// list cuts (discarded), placed by the nearest edit that plays media. Without an edit
// list in force, samples are presented at their composition time. Edits' movie times are
// converted to media ticks to the nearest tick.
#pragma once

#include <vector>

#include "boxes/edit_list.h"

struct Presentation {
    long long llTime = 0;  // media timescale, on the movie's time line
    bool bDiscard = false;
};

class PresentationTimeline {
public:
    PresentationTimeline() = default;
    // `edits` are the edits in force (none when the track has no edit list).
    PresentationTimeline(const std::vector<tagElstItem>& edits, int movieTimescale, int mediaTimescale);
    // `compositionTime`: decode time plus composition offset; `duration`; media timescale.
    Presentation Present(long long compositionTime, long long duration) const;
    // The media time of the first edit that plays media, and where it starts on the movie's
    // time line (media timescale): -1 and 0 without one.
    long long FirstMediaTime() const { return m_vSegments.empty() ? -1 : m_vSegments.front().llMediaTime; }
    long long FirstMediaStart() const { return m_vSegments.empty() ? 0 : m_vSegments.front().llStart; }

private:
    struct Segment {
        long long llStart;      // movie time line, media timescale
        long long llMediaTime;  // media timescale
        long long llDuration;   // media timescale; -1: to the end of the media
    };
    std::vector<Segment> m_vSegments;  // edits that play media, in list order
};
