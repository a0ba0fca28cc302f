// Index of a sound track: one row per sample and one per chunk, built once from the
// plain table copies the sample-table readers left in the track record.
#include <algorithm>
#include <climits>

#include "boxes/mp4_context.h"
#include "boxes/time_units.h"

namespace {

// Cursors are int, so no index grows past what an int can address.
const size_t kMaxRows = INT_MAX;

void BuildSampleRows(Mp4Context::TRACK& track) {
    const std::vector<tagSTTS>& times = track.m_vSTTS;
    const size_t sampleCount = std::min(track.m_vSTSZ.size(), kMaxRows);
    track.m_vSamples.reserve(sampleCount);

    // A row is entered at most once per sample, so a row of count 0 still lends its
    // delta to the one sample that reaches it.
    size_t row = 0;
    unsigned long long rowEnd = times.empty() ? 0 : times[0].m_nCount;
    unsigned long long time = 0;
    for (size_t i = 0; i < sampleCount; ++i) {
        const unsigned int size = track.m_nConstSampleSize != 0 ? static_cast<unsigned int>(track.m_nConstSampleSize)
                                                                : track.m_vSTSZ[i].m_nSize;
        if (rowEnd < i + 1) {
            ++row;
            if (row < times.size()) rowEnd += times[row].m_nCount;
        }
        const unsigned int duration = row < times.size() ? times[row].m_nDelta : 0;
        track.m_vSamples.push_back({size, duration, time});
        time += duration;  // deltas are unsigned
    }
}

void BuildChunkRows(Mp4Context::TRACK& track) {
    const std::vector<tagSTSC>& rows = track.m_vSTSC;
    const size_t offsetCount = std::min(track.m_vSTCO.size(), kMaxRows);
    track.m_vChunks.reserve(offsetCount);

    // Chunks come from the offset table in order; the rows' first-chunk numbers only
    // measure how many chunks each row covers.
    size_t chunk = 0;
    unsigned int first = 0;
    for (size_t j = 0; j < rows.size() && chunk < offsetCount; ++j) {
        const long long start = rows[j].m_nFirstChunk;
        const long long run = j + 1 < rows.size() ? static_cast<long long>(rows[j + 1].m_nFirstChunk) - start
                                                  : static_cast<long long>(offsetCount) - start + 1;
        const unsigned int perChunk = rows[j].m_nSamplesPerChunk;
        const long long byteSize = track.m_nConstSampleSize != 0
                                       ? Product32(static_cast<unsigned int>(track.m_nConstSampleSize), perChunk)
                                       : 0;
        for (long long k = 0; k < run && chunk < offsetCount; ++k, ++chunk) {
            tagChunkItem item;
            item.m_llOffset = track.m_vSTCO[chunk].m_llOffset;
            item.m_nFirstSample = first;
            first += perChunk;  // wraps like the 32-bit field it fills
            item.m_nLastSample = first - 1;
            item.m_llSize = byteSize;
            track.m_vChunks.push_back(item);
        }
    }
}

}  // namespace

void Mp4Context::TRACK::Init() {
    if (m_bIndexBuilt) return;
    m_bIndexBuilt = 1;
    // With one common size, delivery needs only the time rows and the chunks.
    if (m_nConstSampleCount == 0) BuildSampleRows(*this);
    BuildChunkRows(*this);
}
