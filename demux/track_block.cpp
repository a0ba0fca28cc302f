// Block reading of a sound track: runs of samples that lie in one chunk and fit the
// caller's byte budget, stamped with the time of their first sample.
#include <algorithm>
#include <climits>

#include "boxes/mp4_context.h"
#include "boxes/time_units.h"
#include "host/demux_records.h"

namespace {

using TRACK = Mp4Context::TRACK;

// Moves m_nCurChunk forward, never back, to the first chunk below `limit` that holds
// the next sample. False when none does: the tables disagree or the track is over.
bool FindCurrentChunk(TRACK& track, size_t limit) {
    const size_t rows = std::min(limit, track.m_vChunks.size());
    for (size_t chunk = static_cast<size_t>(std::max(track.m_nCurChunk, 0)); chunk < rows; ++chunk) {
        if (track.IsInChunk(track.m_nCurSample, static_cast<int>(chunk))) {
            track.m_nCurChunk = static_cast<int>(chunk);
            return true;
        }
    }
    return false;
}

// Duration of the next `n` samples by the time rows, moving the time-row position past
// them. A position past the last row keeps using the last row's delta.
long long AdvanceTimeRows(TRACK& track, long long n) {
    const std::vector<tagSTTS>& rows = track.m_vSTTS;
    if (rows.empty()) return 0;
    size_t row = static_cast<size_t>(std::max(track.m_nCurSttsRow, 0));
    if (row >= rows.size()) return Product32(static_cast<unsigned int>(n), rows.back().m_nDelta);

    const long long rowLeft = static_cast<long long>(rows[row].m_nCount) - track.m_nSttsRowUsed;
    const long long headDuration = Product32(static_cast<unsigned int>(std::min(n, rowLeft)), rows[row].m_nDelta);
    if (n < rowLeft) {
        track.m_nSttsRowUsed = ClampToInt(track.m_nSttsRowUsed + n);
        return headDuration;
    }
    if (n == rowLeft) {
        track.m_nCurSttsRow = ClampToInt(static_cast<long long>(row) + 1);
        track.m_nSttsRowUsed = 0;
        return headDuration;
    }

    long long duration = headDuration;
    long long rest = n - rowLeft;
    while (row + 1 < rows.size() && rest >= rows[row + 1].m_nCount) {
        ++row;
        rest -= rows[row].m_nCount;
        duration = AddTicks(duration, Product32(rows[row].m_nCount, rows[row].m_nDelta));
    }
    if (row + 1 < rows.size()) {
        ++row;
        track.m_nSttsRowUsed = ClampToInt(rest);
    }
    // Without a next row the rest runs on at the last row's delta, the position staying.
    duration = AddTicks(duration, Product32(static_cast<unsigned int>(rest), rows[row].m_nDelta));
    track.m_nCurSttsRow = ClampToInt(static_cast<long long>(row));
    return duration;
}

// Bytes a run starting at `offset` may take before the end of the stream.
long long RoomBefore(const TRACK& track, unsigned long long offset) {
    if (track.m_llDataEnd <= 0) return LLONG_MAX;
    if (offset >= static_cast<unsigned long long>(track.m_llDataEnd)) return 0;
    return track.m_llDataEnd - static_cast<long long>(offset);
}

// Every sample has one size: the run is counted, not summed.
int GetCommonSizeRun(TRACK& track, MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    const long long sampleSize = track.m_nConstSampleSize;
    if (sampleSize < 0 || track.m_nCurSample >= track.m_nConstSampleCount) return 0;
    if (!FindCurrentChunk(track, track.m_vSTCO.size())) return 0;

    const tagChunkItem& chunk = track.m_vChunks[track.m_nCurChunk];
    const long long first = static_cast<int>(chunk.m_nFirstSample);
    const long long last = static_cast<int>(chunk.m_nLastSample);
    const long long pos = track.m_nCurSample - first;
    const long long left = last - first - pos + 1;
    const unsigned long long runOffset = chunk.m_llOffset + static_cast<unsigned long long>(pos * sampleSize);
    long long n = maxBytes >= sampleSize * left ? left : maxBytes / sampleSize;
    n = std::min(n, RoomBefore(track, runOffset) / sampleSize);
    // A budget below one sample would hand out empty blocks for ever; a sample past
    // the end of the stream ends the track.
    if (n <= 0) return 0;

    *offset = static_cast<long long>(runOffset);
    *size = static_cast<int>(n * sampleSize);
    track.m_nCurSample = ClampToInt(track.m_nCurSample + n);
    const long long duration = AdvanceTimeRows(track, n);
    block->llTimeStamp = block->llTimeStamp2 = track.m_llCurTime;
    track.m_llCurTime = AddTicks(track.m_llCurTime, duration);
    return 1;
}

// Sizes vary: samples are added one by one until the chunk ends or the budget is met.
int GetSizedSamplesRun(TRACK& track, MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    const std::vector<tagSampleItem>& samples = track.m_vSamples;
    const long long sampleCount = static_cast<long long>(samples.size());
    if (track.m_nCurSample < 0 || track.m_nCurSample >= sampleCount) return 0;
    if (!FindCurrentChunk(track, track.m_vChunks.size())) return 0;

    const int start = track.m_nCurSample;
    // The sum of the sizes before `start` in its chunk: taken on from where the last run
    // of this chunk ended when that lies before `start`, else from the chunk's start.
    int from = std::max(static_cast<int>(track.m_vChunks[track.m_nCurChunk].m_nFirstSample), 0);
    unsigned long long runOffset = track.m_vChunks[track.m_nCurChunk].m_llOffset;
    if (track.m_nOffsetChunk == track.m_nCurChunk && track.m_nOffsetSample >= from && track.m_nOffsetSample <= start) {
        from = track.m_nOffsetSample;
        runOffset = track.m_llOffsetAtSample;
    }
    for (int i = from; i < start; ++i) runOffset += samples[i].m_nSize;

    const long long room = RoomBefore(track, runOffset);
    long long bytes = 0;
    while (track.m_nCurSample < sampleCount && track.IsInChunk(track.m_nCurSample, track.m_nCurChunk)) {
        const long long sampleSize = samples[track.m_nCurSample].m_nSize;
        if (bytes + sampleSize > maxBytes) break;  // left for the next block
        if (bytes + sampleSize > room) break;      // runs past the end of the stream
        bytes += sampleSize;
        ++track.m_nCurSample;
        if (bytes == maxBytes) break;
    }
    // A budget below the next sample would hand out empty blocks for ever; a sample
    // past the end of the stream ends the track.
    if (track.m_nCurSample == start) return 0;
    track.m_nOffsetChunk = track.m_nCurChunk;
    track.m_nOffsetSample = track.m_nCurSample;
    track.m_llOffsetAtSample = runOffset + static_cast<unsigned long long>(bytes);

    if (track.m_nCurSample < sampleCount) {
        track.m_llCurTime = static_cast<long long>(samples[track.m_nCurSample].m_llTime);
    } else {
        const tagSampleItem& lastSample = samples.back();
        track.m_llCurTime = static_cast<long long>(lastSample.m_llTime + lastSample.m_nDuration);
    }
    block->llTimeStamp = block->llTimeStamp2 = static_cast<long long>(samples[start].m_llTime);
    *offset = static_cast<long long>(runOffset);
    *size = static_cast<int>(bytes);
    return 1;
}

}  // namespace

int Mp4Context::TRACK::GetBlock1(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    if (!block || !offset || !size) return 0;
    if (m_nConstSampleSize != 0) return GetCommonSizeRun(*this, block, maxBytes, offset, size);
    return GetSizedSamplesRun(*this, block, maxBytes, offset, size);
}

bool Mp4Context::TRACK::GetBlock(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    // Without a chunk no sample lies anywhere: no edit needs to look for one.
    if (m_vChunks.empty()) return false;
    int got = GetBlock1(block, maxBytes, offset, size);
    if (!m_bHasEdits) {
        if (got) block->llTimeStamp = block->llTimeStamp2 = ToHostTime(block->llTimeStamp, m_nTimescale);
        return got != 0;
    }

    // Every edit plays from its own media time, even media already delivered.
    auto replay = [&](long long mediaTime) {
        Seek1(mediaTime, 0);
        return GetBlock1(block, maxBytes, offset, size) != 0;
    };
    if (!FindEdit(got != 0, block->llTimeStamp, m_nTimescale, replay)) return false;
    const long long t = PresentationTime(block->llTimeStamp, m_nTimescale);
    block->llTimeStamp = block->llTimeStamp2 = ToHostTime(t, m_nTimescale);
    return true;
}
