// Block reading of a sound track: runs of the samples of the cursor's chunk while they
// fit the caller's byte budget, stamped with the time of their first sample.
#include <algorithm>
#include <climits>

#include "boxes/mp4_context.h"
#include "boxes/sample_index.h"
#include "boxes/time_units.h"
#include "host/demux_records.h"

namespace {

using TRACK = Mp4Context::TRACK;

// Moves m_nCurChunk forward, never back, to the first chunk below `limit` that holds
// the next sample. False when none does: the tables disagree or the track is over.
bool FindCurrentChunk(TRACK& track, size_t limit) {
    const size_t rows = std::min(limit, track.m_pSound->ChunkCount());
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
    const SoundIndex& index = *track.m_pSound;
    const size_t rowCount = index.TimeRowCount();
    if (rowCount == 0) return 0;
    auto rowAt = [&](size_t r) {
        tagSTTS out{};
        index.TimeRow(static_cast<unsigned int>(r), &out.m_nCount, &out.m_nDelta);
        return out;
    };
    size_t row = static_cast<size_t>(std::max(track.m_nCurSttsRow, 0));
    if (row >= rowCount) return Product32(static_cast<unsigned int>(n), rowAt(rowCount - 1).m_nDelta);

    const tagSTTS current = rowAt(row);
    const long long rowLeft = static_cast<long long>(current.m_nCount) - track.m_nSttsRowUsed;
    const long long headDuration = Product32(static_cast<unsigned int>(std::min(n, rowLeft)), current.m_nDelta);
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
    while (row + 1 < rowCount && rest >= rowAt(row + 1).m_nCount) {
        ++row;
        const tagSTTS passed = rowAt(row);
        rest -= passed.m_nCount;
        duration = AddTicks(duration, Product32(passed.m_nCount, passed.m_nDelta));
    }
    if (row + 1 < rowCount) {
        ++row;
        track.m_nSttsRowUsed = ClampToInt(rest);
    }
    // Without a next row the rest runs on at the last row's delta, the position staying.
    duration = AddTicks(duration, Product32(static_cast<unsigned int>(rest), rowAt(row).m_nDelta));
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
    if (!FindCurrentChunk(track, track.m_pSound->OffsetCount())) return 0;

    const SoundIndex::Chunk chunk = track.m_pSound->ChunkAt(static_cast<size_t>(track.m_nCurChunk));
    const long long first = static_cast<int>(chunk.nFirstSample);
    const long long last = static_cast<int>(chunk.nLastSample);
    const long long pos = track.m_nCurSample - first;
    const long long left = last - first - pos + 1;
    const unsigned long long runOffset = chunk.llOffset + static_cast<unsigned long long>(pos * sampleSize);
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
    const SoundIndex& samples = *track.m_pSound;
    const long long sampleCount = static_cast<long long>(samples.SizedCount());
    if (track.m_nCurSample < 0 || track.m_nCurSample >= sampleCount) return 0;
    if (!FindCurrentChunk(track, samples.ChunkCount())) return 0;

    const int start = track.m_nCurSample;
    // The sum of the sizes before `start` in its chunk: taken on from where the last run
    // of this chunk ended when that lies before `start`, else from the chunk's start.
    const SoundIndex::Chunk chunk = samples.ChunkAt(static_cast<size_t>(track.m_nCurChunk));
    int from = std::max(static_cast<int>(chunk.nFirstSample), 0);
    unsigned long long runOffset = chunk.llOffset;
    if (track.m_nOffsetChunk == track.m_nCurChunk && track.m_nOffsetSample >= from && track.m_nOffsetSample <= start) {
        from = track.m_nOffsetSample;
        runOffset = track.m_llOffsetAtSample;
    }
    for (int i = from; i < start; ++i) runOffset += samples.SizeOf(static_cast<size_t>(i));

    const long long room = RoomBefore(track, runOffset);
    long long bytes = 0;
    while (track.m_nCurSample < sampleCount && track.IsInChunk(track.m_nCurSample, track.m_nCurChunk)) {
        const long long sampleSize = samples.SizeOf(static_cast<size_t>(track.m_nCurSample));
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
        track.m_llCurTime = static_cast<long long>(samples.TimeOf(static_cast<size_t>(track.m_nCurSample)));
    } else {
        const size_t lastSample = static_cast<size_t>(sampleCount - 1);
        track.m_llCurTime = static_cast<long long>(samples.TimeOf(lastSample) + samples.DurationOf(lastSample));
    }
    block->llTimeStamp = block->llTimeStamp2 = static_cast<long long>(samples.TimeOf(static_cast<size_t>(start)));
    *offset = static_cast<long long>(runOffset);
    *size = static_cast<int>(bytes);
    return 1;
}

}  // namespace

int Mp4Context::TRACK::GetBlock1(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    if (!block || !offset || !size) return 0;
    Init();
    if (m_nConstSampleSize != 0) return GetCommonSizeRun(*this, block, maxBytes, offset, size);
    return GetSizedSamplesRun(*this, block, maxBytes, offset, size);
}

bool Mp4Context::TRACK::GetBlock(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    // Without a chunk no sample lies anywhere: no edit needs to look for one.
    Init();
    if (m_pSound->ChunkCount() == 0) return false;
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
