// Seeking a sound track: the cursor lands on the sample that plays at the requested
// time (no key frames in sound), through the edit list when the track has one.
#include <algorithm>

#include "boxes/mp4_context.h"
#include "boxes/time_units.h"

namespace {

using TRACK = Mp4Context::TRACK;

// a - b for a >= b, exact even where the signed difference would not fit.
unsigned long long Distance(long long a, long long b) {
    return static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b);
}

long long SeekSizedSamples(TRACK& track, long long t) {
    const std::vector<tagSampleItem>& samples = track.m_vSamples;
    if (samples.empty()) {
        // Nothing to land on: past the end of no samples, at time 0.
        track.m_nCurSample = 0;
        track.m_llCurTime = 0;
        return 0;
    }
    auto timeOf = [&](size_t i) { return static_cast<long long>(samples[i].m_llTime); };
    const size_t last = samples.size() - 1;
    const long long end = static_cast<long long>(samples[last].m_llTime + samples[last].m_nDuration);
    if (t >= end) {
        track.m_nCurSample = ClampToInt(static_cast<long long>(samples.size()));
        track.m_llCurTime = end;
        return end;
    }

    size_t found = last;
    if (!(timeOf(last) <= t && Distance(t, timeOf(last)) < samples[last].m_nDuration)) {
        // Bisection whose bounds move to the probe itself; the boundary tests are
        // inclusive, so a time between two samples may land on either. Tables whose
        // times disagree with their durations could stall it: a probe that would not
        // narrow the range ends the search there.
        size_t lo = 0, hi = last;
        while (lo <= hi) {
            const size_t mid = lo + (hi - lo) / 2;
            found = mid;
            if (t < timeOf(mid)) {
                if (mid == 0) break;  // nothing before the first sample
                if (Distance(timeOf(mid), t) <= samples[mid - 1].m_nDuration) {
                    found = mid - 1;
                    break;
                }
                if (hi == mid) break;
                hi = mid;
            } else {
                if (Distance(t, timeOf(mid)) <= samples[mid].m_nDuration) break;
                if (lo == mid) break;
                lo = mid;
            }
        }
    }
    track.m_nCurSample = ClampToInt(static_cast<long long>(found));
    track.m_llCurTime = timeOf(found);
    return track.m_llCurTime;
}

// One common size: no per-sample rows, so the time rows are counted through.
long long SeekTimeRows(TRACK& track, long long t) {
    const std::vector<tagSTTS>& rows = track.m_vSTTS;
    track.m_nCurSttsRow = 0;
    track.m_nSttsRowUsed = 0;
    long long rowStart = 0;       // time at the start of the row
    long long samplesBefore = 0;  // samples before the row
    for (size_t i = 0; i < rows.size(); ++i) {
        track.m_nCurSttsRow = ClampToInt(static_cast<long long>(i));
        const long long rowEnd = AddTicks(rowStart, Product32(rows[i].m_nCount, rows[i].m_nDelta));
        if (t == rowEnd) {
            track.m_nCurSttsRow = ClampToInt(static_cast<long long>(i) + 1);
            track.m_nCurSample = ClampToInt(samplesBefore + rows[i].m_nCount);
            track.m_llCurTime = t;
            return t;
        }
        // t lies beyond rowStart here, so a row ending after it has a nonzero delta.
        if (t < rowEnd && rows[i].m_nDelta != 0) {
            const long long k = SubTicks(t, rowStart) / rows[i].m_nDelta;
            track.m_nSttsRowUsed = ClampToInt(k);
            track.m_nCurSample = ClampToInt(samplesBefore + k);
            track.m_llCurTime = AddTicks(rowStart, k * rows[i].m_nDelta);
            return track.m_llCurTime;
        }
        rowStart = rowEnd;
        samplesBefore += rows[i].m_nCount;
    }
    track.m_nCurSample = ClampToInt(samplesBefore);
    track.m_llCurTime = rowStart;
    return rowStart;
}

}  // namespace

long long Mp4Context::TRACK::Seek1(long long t, int /*mode*/) {
    m_nCurChunk = 0;  // block reading finds the chunk again by scanning forward
    // A time before the start (only a negative request can ask for one) is the start.
    if (t <= 0) {
        m_nCurSample = 0;
        m_llCurTime = 0;
        m_nCurSttsRow = 0;
        m_nSttsRowUsed = 0;
        return 0;
    }
    if (m_nConstSampleSize == 0) return SeekSizedSamples(*this, t);
    return SeekTimeRows(*this, t);
}

long long Mp4Context::TRACK::Seek(long long time, int mode) {
    const long long mediaTime = FromHostTime(time, m_nTimescale);
    // An edit list without edits has nothing to map through.
    if (!m_bHasEdits || m_vEdits.empty()) return ToHostTime(Seek1(mediaTime, mode), m_nTimescale);

    const long long reached = Seek1(EnterEditAt(mediaTime, m_nTimescale), mode);
    return ToHostTime(PresentationTime(reached, m_nTimescale), m_nTimescale);
}
