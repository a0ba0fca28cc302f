// Seeking a sound track: the cursor lands on the sample that plays at the requested
// time (no key frames in sound), through the edit list when the track has one.
#include <algorithm>

#include "boxes/mp4_context.h"
#include "boxes/sample_index.h"
#include "boxes/time_units.h"

namespace {

using TRACK = Mp4Context::TRACK;

long long SeekSizedSamples(TRACK& track, long long t) {
    const SoundIndex& samples = *track.m_pSound;
    const size_t count = samples.SizedCount();
    if (count == 0) {
        // Nothing to land on: past the end of no samples, at time 0.
        track.m_nCurSample = 0;
        track.m_llCurTime = 0;
        return 0;
    }
    const size_t last = count - 1;
    const long long end = static_cast<long long>(samples.TimeOf(last) + samples.DurationOf(last));
    if (t >= end) {
        track.m_nCurSample = ClampToInt(static_cast<long long>(count));
        track.m_llCurTime = end;
        return end;
    }

    // The sample playing at t: the last one that starts at or before it, so a time on
    // the boundary between two samples lands on the later one.
    const size_t found = samples.LastSampleAtOrBefore(static_cast<unsigned long long>(t));
    track.m_nCurSample = ClampToInt(static_cast<long long>(found));
    track.m_llCurTime = static_cast<long long>(samples.TimeOf(found));
    return track.m_llCurTime;
}

// One common size: no per-sample rows, so the time rows are counted through.
long long SeekTimeRows(TRACK& track, long long t) {
    const SoundIndex& index = *track.m_pSound;
    track.m_nCurSttsRow = 0;
    track.m_nSttsRowUsed = 0;
    long long rowStart = 0;       // time at the start of the row
    long long samplesBefore = 0;  // samples before the row
    for (unsigned int i = 0; i < index.TimeRowCount(); ++i) {
        unsigned int count = 0, delta = 0;
        index.TimeRow(i, &count, &delta);
        track.m_nCurSttsRow = ClampToInt(static_cast<long long>(i));
        const long long rowEnd = AddTicks(rowStart, Product32(count, delta));
        if (t == rowEnd) {
            track.m_nCurSttsRow = ClampToInt(static_cast<long long>(i) + 1);
            track.m_nCurSample = ClampToInt(samplesBefore + count);
            track.m_llCurTime = t;
            return t;
        }
        // t lies beyond rowStart here, so a row ending after it has a nonzero delta.
        if (t < rowEnd && delta != 0) {
            const long long k = SubTicks(t, rowStart) / delta;
            track.m_nSttsRowUsed = ClampToInt(k);
            track.m_nCurSample = ClampToInt(samplesBefore + k);
            track.m_llCurTime = AddTicks(rowStart, k * delta);
            return track.m_llCurTime;
        }
        rowStart = rowEnd;
        samplesBefore += count;
    }
    track.m_nCurSample = ClampToInt(samplesBefore);
    track.m_llCurTime = rowStart;
    return rowStart;
}

}  // namespace

long long Mp4Context::TRACK::Seek1(long long t, int /*mode*/) {
    Init();
    long long reached = 0;
    // A time before the start (only a negative request can ask for one) is the start.
    if (t <= 0) {
        m_nCurSample = 0;
        m_llCurTime = 0;
        m_nCurSttsRow = 0;
        m_nSttsRowUsed = 0;
    } else {
        reached = m_nConstSampleSize == 0 ? SeekSizedSamples(*this, t) : SeekTimeRows(*this, t);
    }
    // Block reading goes on from the first chunk that holds the sample, as a scan from
    // the first chunk finds it.
    m_nCurChunk = ClampToInt(static_cast<long long>(m_pSound->FirstChunkHolding(m_nCurSample)));
    return reached;
}

long long Mp4Context::TRACK::Seek(long long time, int mode) {
    const long long mediaTime = TickAtHostTime(time, m_nTimescale);
    // An edit list without edits has nothing to map through.
    if (!m_bHasEdits || m_vEdits.empty()) return ToHostTime(Seek1(mediaTime, mode), m_nTimescale);

    const long long reached = Seek1(EnterEditAt(mediaTime, m_nTimescale), mode);
    return ToHostTime(PresentationTime(reached, m_nTimescale), m_nTimescale);
}
