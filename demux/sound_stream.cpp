#include "demux/sound_stream.h"

#include <algorithm>
#include <climits>

#include "boxes/stbl.h"
#include "boxes/time_units.h"
#include "host/demux_records.h"

namespace {

// A track without tables has no samples.
const SoundIndex& SoundIndexOf(const Mp4Context::TRACK& track) {
    static const SoundIndex kNoSamples;
    return track.m_pSoundTables ? track.m_pSoundTables->Sound() : kNoSamples;
}

// Moves the cursor's chunk forward, never back, to the first chunk below `limit` that holds
// the next sample. False when none does: the tables disagree or the track is over.
bool FindCurrentChunk(SoundStream& stream, size_t limit) {
    const size_t rows = std::min(limit, stream.m_pSound->ChunkCount());
    for (size_t chunk = static_cast<size_t>(std::max(stream.Chunk(), 0)); chunk < rows; ++chunk) {
        if (stream.IsInChunk(stream.m_Cursor.nSample, static_cast<int>(chunk))) {
            stream.m_Cursor.llChunk = static_cast<int>(chunk);
            return true;
        }
    }
    return false;
}

// Duration of the next `n` samples by the time rows, moving the time-row position past
// them. A position past the last row keeps using the last row's delta.
long long AdvanceTimeRows(SoundStream& stream, long long n) {
    const SoundIndex& index = *stream.m_pSound;
    const size_t rowCount = index.TimeRowCount();
    if (rowCount == 0) return 0;
    auto rowAt = [&](size_t r) {
        tagSTTS out{};
        index.TimeRow(static_cast<unsigned int>(r), &out.m_nCount, &out.m_nDelta);
        return out;
    };
    size_t row = static_cast<size_t>(std::max(stream.m_Cursor.nSoundTimeRow, 0));
    if (row >= rowCount) return Product32(static_cast<unsigned int>(n), rowAt(rowCount - 1).m_nDelta);

    const tagSTTS current = rowAt(row);
    const long long rowLeft = static_cast<long long>(current.m_nCount) - stream.m_Cursor.nTimeRowUsed;
    const long long headDuration = Product32(static_cast<unsigned int>(std::min(n, rowLeft)), current.m_nDelta);
    if (n < rowLeft) {
        stream.m_Cursor.nTimeRowUsed = ClampToInt(stream.m_Cursor.nTimeRowUsed + n);
        return headDuration;
    }
    if (n == rowLeft) {
        stream.m_Cursor.nSoundTimeRow = ClampToInt(static_cast<long long>(row) + 1);
        stream.m_Cursor.nTimeRowUsed = 0;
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
        stream.m_Cursor.nTimeRowUsed = ClampToInt(rest);
    }
    // Without a next row the rest runs on at the last row's delta, the position staying.
    duration = AddTicks(duration, Product32(static_cast<unsigned int>(rest), rowAt(row).m_nDelta));
    stream.m_Cursor.nSoundTimeRow = ClampToInt(static_cast<long long>(row));
    return duration;
}

// Bytes a run starting at `offset` may take before the end of the stream.
long long RoomBefore(const SoundStream& stream, unsigned long long offset) {
    if (stream.m_llDataEnd <= 0) return LLONG_MAX;
    if (offset >= static_cast<unsigned long long>(stream.m_llDataEnd)) return 0;
    return stream.m_llDataEnd - static_cast<long long>(offset);
}

// Every sample has one size: the run is counted, not summed.
int GetCommonSizeRun(SoundStream& stream, MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    const long long sampleSize = stream.m_Track.m_nConstSampleSize;
    if (sampleSize < 0 || stream.m_Cursor.nSample >= stream.m_Track.m_nConstSampleCount) return 0;
    if (!FindCurrentChunk(stream, stream.m_pSound->OffsetCount())) return 0;

    const SoundIndex::Chunk chunk = stream.ChunkAt(static_cast<size_t>(stream.Chunk()));
    const long long first = static_cast<int>(chunk.nFirstSample);
    const long long last = static_cast<int>(chunk.nLastSample);
    const long long pos = stream.m_Cursor.nSample - first;
    const long long left = last - first - pos + 1;
    const unsigned long long runOffset = chunk.llOffset + static_cast<unsigned long long>(pos * sampleSize);
    long long n = maxBytes >= sampleSize * left ? left : maxBytes / sampleSize;
    n = std::min(n, RoomBefore(stream, runOffset) / sampleSize);
    // A budget below one sample would hand out empty blocks for ever; a sample past
    // the end of the stream ends the track.
    if (n <= 0) return 0;

    *offset = static_cast<long long>(runOffset);
    *size = static_cast<int>(n * sampleSize);
    stream.m_Cursor.nSample = ClampToInt(stream.m_Cursor.nSample + n);
    const long long duration = AdvanceTimeRows(stream, n);
    block->llTimeStamp = block->llTimeStamp2 = stream.m_Cursor.llTime;
    stream.m_Cursor.llTime = AddTicks(stream.m_Cursor.llTime, duration);
    return 1;
}

// Sizes vary: samples are added one by one until the chunk ends or the budget is met.
int GetSizedSamplesRun(SoundStream& stream, MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    const SoundIndex& samples = *stream.m_pSound;
    const long long sampleCount = static_cast<long long>(samples.SizedCount());
    if (stream.m_Cursor.nSample < 0 || stream.m_Cursor.nSample >= sampleCount) return 0;
    if (!FindCurrentChunk(stream, samples.ChunkCount())) return 0;

    const int start = stream.m_Cursor.nSample;
    // The sum of the sizes before `start` in its chunk: taken on from where the last run
    // of this chunk ended when that lies before `start`, else from the chunk's start.
    const SoundIndex::Chunk chunk = stream.ChunkAt(static_cast<size_t>(stream.Chunk()));
    int from = std::max(static_cast<int>(chunk.nFirstSample), 0);
    unsigned long long runOffset = chunk.llOffset;
    if (stream.m_Cursor.nOffsetChunk == stream.Chunk() && stream.m_Cursor.nOffsetSample >= from &&
        stream.m_Cursor.nOffsetSample <= start) {
        from = stream.m_Cursor.nOffsetSample;
        runOffset = stream.m_Cursor.llOffsetAtSample;
    }
    for (int i = from; i < start; ++i) runOffset += samples.SizeOf(static_cast<size_t>(i));

    const long long room = RoomBefore(stream, runOffset);
    long long bytes = 0;
    while (stream.m_Cursor.nSample < sampleCount && stream.IsInChunk(stream.m_Cursor.nSample, stream.Chunk())) {
        const long long sampleSize = samples.SizeOf(static_cast<size_t>(stream.m_Cursor.nSample));
        if (bytes + sampleSize > maxBytes) break;  // left for the next block
        if (bytes + sampleSize > room) break;      // runs past the end of the stream
        bytes += sampleSize;
        ++stream.m_Cursor.nSample;
        if (bytes == maxBytes) break;
    }
    // A budget below the next sample would hand out empty blocks for ever; a sample
    // past the end of the stream ends the track.
    if (stream.m_Cursor.nSample == start) return 0;
    stream.m_Cursor.nOffsetChunk = stream.Chunk();
    stream.m_Cursor.nOffsetSample = stream.m_Cursor.nSample;
    stream.m_Cursor.llOffsetAtSample = runOffset + static_cast<unsigned long long>(bytes);

    if (stream.m_Cursor.nSample < sampleCount) {
        stream.m_Cursor.llTime = static_cast<long long>(samples.TimeOf(static_cast<size_t>(stream.m_Cursor.nSample)));
    } else {
        const size_t lastSample = static_cast<size_t>(sampleCount - 1);
        stream.m_Cursor.llTime = static_cast<long long>(samples.TimeOf(lastSample) + samples.DurationOf(lastSample));
    }
    block->llTimeStamp = block->llTimeStamp2 = static_cast<long long>(samples.TimeOf(static_cast<size_t>(start)));
    *offset = static_cast<long long>(runOffset);
    *size = static_cast<int>(bytes);
    return 1;
}

long long SeekSizedSamples(SoundStream& stream, long long t) {
    const SoundIndex& samples = *stream.m_pSound;
    const size_t count = samples.SizedCount();
    if (count == 0) {
        // Nothing to land on: past the end of no samples, at time 0.
        stream.m_Cursor.nSample = 0;
        stream.m_Cursor.llTime = 0;
        return 0;
    }
    const size_t last = count - 1;
    const long long end = static_cast<long long>(samples.TimeOf(last) + samples.DurationOf(last));
    if (t >= end) {
        stream.m_Cursor.nSample = ClampToInt(static_cast<long long>(count));
        stream.m_Cursor.llTime = end;
        return end;
    }

    // The sample playing at t: the last one that starts at or before it, so a time on
    // the boundary between two samples lands on the later one.
    const size_t found = samples.LastSampleAtOrBefore(static_cast<unsigned long long>(t));
    stream.m_Cursor.nSample = ClampToInt(static_cast<long long>(found));
    stream.m_Cursor.llTime = static_cast<long long>(samples.TimeOf(found));
    return stream.m_Cursor.llTime;
}

// One common size: no per-sample rows, so the time rows are counted through.
long long SeekTimeRows(SoundStream& stream, long long t) {
    const SoundIndex& index = *stream.m_pSound;
    stream.m_Cursor.nSoundTimeRow = 0;
    stream.m_Cursor.nTimeRowUsed = 0;
    long long rowStart = 0;       // time at the start of the row
    long long samplesBefore = 0;  // samples before the row
    for (unsigned int i = 0; i < index.TimeRowCount(); ++i) {
        unsigned int count = 0, delta = 0;
        index.TimeRow(i, &count, &delta);
        stream.m_Cursor.nSoundTimeRow = ClampToInt(static_cast<long long>(i));
        const long long rowEnd = AddTicks(rowStart, Product32(count, delta));
        if (t == rowEnd) {
            stream.m_Cursor.nSoundTimeRow = ClampToInt(static_cast<long long>(i) + 1);
            stream.m_Cursor.nSample = ClampToInt(samplesBefore + count);
            stream.m_Cursor.llTime = t;
            return t;
        }
        // t lies beyond rowStart here, so a row ending after it has a nonzero delta.
        if (t < rowEnd && delta != 0) {
            const long long k = SubTicks(t, rowStart) / delta;
            stream.m_Cursor.nTimeRowUsed = ClampToInt(k);
            stream.m_Cursor.nSample = ClampToInt(samplesBefore + k);
            stream.m_Cursor.llTime = AddTicks(rowStart, k * delta);
            return stream.m_Cursor.llTime;
        }
        rowStart = rowEnd;
        samplesBefore += count;
    }
    stream.m_Cursor.nSample = ClampToInt(samplesBefore);
    stream.m_Cursor.llTime = rowStart;
    return rowStart;
}

}  // namespace

SoundStream::SoundStream(Mp4Context::TRACK& track) : EditList(track), m_Track(track), m_pSound(&SoundIndexOf(track)) {}

const SoundIndex::Chunk& SoundStream::ChunkAt(size_t chunk) const {
    if (chunk != m_nKeptChunk) {
        m_KeptChunk = m_pSound->ChunkAt(chunk, &m_nKeptRun);
        m_nKeptChunk = chunk;
    }
    return m_KeptChunk;
}

bool SoundStream::IsInChunk(int sample, int chunk) const {
    if (chunk < 0 || static_cast<size_t>(chunk) >= m_pSound->ChunkCount()) return false;
    const SoundIndex::Chunk& row = ChunkAt(static_cast<size_t>(chunk));
    return static_cast<int>(row.nFirstSample) <= sample && sample <= static_cast<int>(row.nLastSample);
}

int SoundStream::GetBlock1(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    if (!block || !offset || !size) return 0;
    const int first = m_Cursor.nSample;
    const int got = m_Track.m_nConstSampleSize != 0 ? GetCommonSizeRun(*this, block, maxBytes, offset, size)
                                                    : GetSizedSamplesRun(*this, block, maxBytes, offset, size);
    if (got) {
        m_nRunFirst = first;
        m_nRunCount = m_Cursor.nSample - first;
    }
    return got;
}

bool SoundStream::GetBlock(MEDIA_BLOCK* block, int maxBytes, long long* offset, int* size) {
    // Without a chunk no sample lies anywhere: no edit needs to look for one.
    if (m_pSound->ChunkCount() == 0) return false;
    const int timescale = m_Track.m_nTimescale;
    int got = GetBlock1(block, maxBytes, offset, size);
    if (!m_bHasEdits) {
        if (got) block->llTimeStamp = block->llTimeStamp2 = ToHostTime(block->llTimeStamp, timescale);
        return got != 0;
    }

    // Every edit plays from its own media time, even media already delivered.
    auto replay = [&](long long mediaTime) {
        Seek1(mediaTime, 0);
        return GetBlock1(block, maxBytes, offset, size) != 0;
    };
    if (!FindEdit(got != 0, block->llTimeStamp, timescale, replay)) return false;
    const long long t = PresentationTime(block->llTimeStamp, timescale);
    block->llTimeStamp = block->llTimeStamp2 = ToHostTime(t, timescale);
    return true;
}

long long SoundStream::Seek1(long long t, int /*mode*/) {
    long long reached = 0;
    // A time before the start (only a negative request can ask for one) is the start.
    if (t <= 0) {
        m_Cursor.nSample = 0;
        m_Cursor.llTime = 0;
        m_Cursor.nSoundTimeRow = 0;
        m_Cursor.nTimeRowUsed = 0;
    } else {
        reached = m_Track.m_nConstSampleSize == 0 ? SeekSizedSamples(*this, t) : SeekTimeRows(*this, t);
    }
    // Block reading goes on from the first chunk that holds the sample, as a scan from
    // the first chunk finds it.
    m_Cursor.llChunk = ClampToInt(static_cast<long long>(m_pSound->FirstChunkHolding(m_Cursor.nSample)));
    return reached;
}

long long SoundStream::Seek(long long time, int mode) {
    const int timescale = m_Track.m_nTimescale;
    const long long mediaTime = TickAtHostTime(time, timescale);
    // An edit list without edits has nothing to map through.
    if (!m_bHasEdits || m_vEdits.empty()) return ToHostTime(Seek1(mediaTime, mode), timescale);

    const long long reached = Seek1(EnterEditAt(mediaTime, timescale), mode);
    return ToHostTime(PresentationTime(reached, timescale), timescale);
}
