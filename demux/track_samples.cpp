/*
 * Turns a track's sample tables into a list of chunk runs, then answers from it what the track
 * holds and where each sample lies. The constructor resolves the chunk rows into ascending,
 * non-overlapping runs, and both the summary and the per-sample listing walk those runs while
 * counting samples from 0. A chunk's stored offset gives the position of its first sample, and
 * each later one follows by adding sizes. The key-frame cursor is the only state that changes
 * after construction, so the two calls may come in either order. The demuxer's cached list is
 * filled through repeated listing calls.
 */
#include "demux/track_samples.h"

#include <algorithm>
#include <climits>

#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "demux/mp4_demux.h"

namespace {

// File positions come from the tables and may be anything: sums and products
// saturate instead of overflowing, and such a position simply lies past the file.
long long Add(long long a, long long b) {
    // Overflow goes to the top of the range whatever the signs, which fits because callers pass
    // only offsets, sizes and counts that are not negative.
    long long sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? LLONG_MAX : sum;
}

long long Multiply(long long a, long long b) {
    long long product = 0;
    return __builtin_mul_overflow(a, b, &product) ? LLONG_MAX : product;
}

long long OffsetOf(unsigned long long stored) {
    return stored > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(stored);
}

}  // namespace

// Without a chunk map or chunk offsets the run list stays empty but the sized samples are still
// counted, so the summary reports them all as unplaced.
TrackSamples::TrackSamples(BoxSTBL* tables, long long fileSize) : m_pTables(tables), m_llFileSize(fileSize) {
    if (!tables || !tables->m_pSTSZ) return;
    m_nSizedSamples = tables->m_pSTSZ->GetSampleCount();
    BoxSTSC* stsc = tables->m_pSTSC.get();
    if (!stsc || !tables->m_pSTCO) return;
    const unsigned int chunks = static_cast<unsigned int>(std::max(tables->m_pSTCO->GetEntryCount(), 0));
    // Each row covers the chunks up to the next row's first chunk; rows that go back
    // or start past the table cover nothing.
    unsigned int covered = 0;
    for (int row = 0; row < stsc->GetEntryCount() && covered < chunks; ++row) {
        tagSTSC current{}, next{};
        stsc->GetRow(row, &current);
        // Table rows number chunks from 1, runs from 0. With 10 chunks and rows (first 1, 5
        // samples) and (first 3, 2 samples), the runs become {0, 2, 5} and {2, 8, 2}.
        unsigned int start = std::max(covered, current.m_nFirstChunk > 0 ? current.m_nFirstChunk - 1 : 0u);
        unsigned int end = chunks;
        if (stsc->GetRow(row + 1, &next) && next.m_nFirstChunk > 0) end = std::min(end, next.m_nFirstChunk - 1);
        // Two rows with the same first chunk leave the earlier one empty, so the later one
        // decides.
        if (end <= start) continue;
        unsigned int perChunk = current.m_nSamplesPerChunk;
        // QuickTime packetised sound counts packets, as the walk does.
        if (stsc->m_bPacketized && stsc->m_nPacketDivisor > 0)
            perChunk /= static_cast<unsigned int>(stsc->m_nPacketDivisor);
        // The samples per chunk may be 0 here, so code that divides by it has to check first.
        m_vRuns.push_back({start, end - start, perChunk});
        covered = end;
    }
}

// Needs the size table to be present; both public methods return early without it.
unsigned long long TrackSamples::SizeOf(unsigned int sample) {
    BoxSTSZ* stsz = m_pTables->m_pSTSZ.get();
    if (stsz->m_nConstSize != 0) return stsz->m_nConstSize;
    return static_cast<unsigned int>(stsz->GetSampleSize(static_cast<int>(sample)));
}

// Samples count from 0 but the table's numbers from 1, hence the + 1 in each comparison. A track
// without the table has only key frames.
bool TrackSamples::IsKeyFrame(unsigned int sample) {
    BoxSTSS* stss = m_pTables->m_pSTSS.get();
    if (!stss) return true;
    // Asked in ascending order: the cursor only moves forward (it restarts when asked
    // for an earlier sample).
    if (m_nKeyCursor > 0 && stss->GetSampleIndex(m_nKeyCursor - 1) > static_cast<long long>(sample) + 1)
        m_nKeyCursor = 0;
    // Relies on ascending entries. With 1, 31, 61, sample 30 moves the cursor past 1 and matches
    // 31; sample 31 then moves it to 61, which is greater than 32, so the answer is no.
    while (m_nKeyCursor < stss->GetEntryCount()) {
        long long number = stss->GetSampleIndex(m_nKeyCursor);
        if (number == static_cast<long long>(sample) + 1) return true;
        if (number > static_cast<long long>(sample) + 1) return false;
        ++m_nKeyCursor;
    }
    return false;
}

TrackCompleteness TrackSamples::Summarise() {
    TrackCompleteness out;
    if (!m_pTables || !m_pTables->m_pSTSZ) return out;
    BoxSTSZ* stsz = m_pTables->m_pSTSZ.get();
    BoxSTTS* stts = m_pTables->m_pSTTS.get();
    out.nSamples = m_nSizedSamples;
    out.bAllKeyFrames = m_pTables->m_pSTSS == nullptr;
    if (out.bAllKeyFrames) {
        out.nKeyFrames = m_nSizedSamples;
    } else {
        for (int entry = 0; entry < m_pTables->m_pSTSS->GetEntryCount(); ++entry) {
            long long number = m_pTables->m_pSTSS->GetSampleIndex(entry);
            // Numbers outside 1 to the sized sample count name no known sample and are not
            // counted.
            if (number >= 1 && number <= m_nSizedSamples) ++out.nKeyFrames;
        }
    }
    out.llBytes = stsz->m_nConstSize != 0 ? static_cast<unsigned long long>(stsz->m_nConstSize) * m_nSizedSamples
                                          : stsz->GetSizeSum(0, static_cast<int>(m_nSizedSamples));

    long long firstMissing = -1;
    // Gathers every kind of loss in one place: the lowest sample number wins as the first missing,
    // and the counts saturate. A first missing of -1 means nothing is missing.
    auto missing = [&](unsigned int sample, unsigned int count, long long bytes) {
        if (count == 0) return;
        if (firstMissing < 0 || sample < firstMissing) firstMissing = sample;
        out.nMissingSamples = count > UINT_MAX - out.nMissingSamples ? UINT_MAX : out.nMissingSamples + count;
        out.llMissingBytes = Add(out.llMissingBytes, bytes);
    };
    const bool constSize = stsz->m_nConstSize != 0;
    const long long fileEnd = m_llFileSize > 0 ? m_llFileSize : -1;
    unsigned int sample = 0;
    for (const ChunkRun& run : m_vRuns) {
        for (unsigned int c = 0; c < run.nChunks && sample < m_nSizedSamples; ++c) {
            long long offset = OffsetOf(m_pTables->m_pSTCO->GetChunkOffset(static_cast<int>(run.nFirstChunk + c)));
            // The last chunk may claim more samples than have sizes; the surplus is cut off.
            unsigned int inChunk = std::min(run.nSamplesPerChunk, m_nSizedSamples - sample);
            // With the file size unknown, samples are only counted, so that those without a chunk
            // still show up after the loop.
            if (fileEnd < 0) {
                sample += inChunk;
                continue;
            }
            // A sample's missing bytes are those past the file's end: all of them for a
            // sample that starts there, however far (positions saturate, sizes do not).
            if (constSize) {
                long long size = stsz->m_nConstSize;
                // Samples wholly in the file: those ending at or before its end.
                long long whole = offset >= fileEnd ? 0 : std::min<long long>(inChunk, (fileEnd - offset) / size);
                if (whole < inChunk) {
                    long long start = Add(offset, Multiply(whole, size));
                    long long present = start < fileEnd ? fileEnd - start : 0;
                    missing(sample + static_cast<unsigned int>(whole), inChunk - static_cast<unsigned int>(whole),
                            Multiply(inChunk - whole, size) - present);
                }
            } else {
                for (unsigned int i = 0; i < inChunk; ++i) {
                    long long size = static_cast<long long>(SizeOf(sample + i));
                    long long end = Add(offset, size);
                    if (end > fileEnd) missing(sample + i, 1, size - (offset < fileEnd ? fileEnd - offset : 0));
                    offset = end;
                }
            }
            sample += inChunk;
        }
    }
    // Samples with a size but no chunk to lie in, and sizes declared but not read.
    if (sample < m_nSizedSamples) {
        unsigned int unplaced = m_nSizedSamples - sample;
        long long bytes = constSize
                              ? Multiply(stsz->m_nConstSize, unplaced)
                              : OffsetOf(stsz->GetSizeSum(static_cast<int>(sample), static_cast<int>(m_nSizedSamples)));
        missing(sample, unplaced, bytes);
    }
    // These have no known size, so they add to the missing samples but not to the missing bytes,
    // and they are numbered after the last sized sample.
    if (stsz->m_nUnreadSizes) missing(m_nSizedSamples, stsz->m_nUnreadSizes, 0);
    if (firstMissing >= 0)
        out.llFirstMissingTime = stts ? stts->GetPTS(static_cast<int>(std::min<long long>(firstMissing, INT_MAX))) : 0;
    return out;
}

// Skips whole runs, then divides to find the chunk. With runs {0, 2, 5} and {2, 8, 2}, sample 13
// passes the first run's 10 samples, and (13 - 10) / 2 picks chunk 1 of the second run. That chunk
// starts at sample 12, so the size of one sample is added to its offset.
int TrackSamples::Get(unsigned int first, SampleFacts* out, int count) {
    if (!m_pTables || !m_pTables->m_pSTSZ || !out || count <= 0) return 0;
    BoxSTTS* stts = m_pTables->m_pSTTS.get();
    int filled = 0;
    unsigned long long runStart = 0;
    for (const ChunkRun& run : m_vRuns) {
        unsigned long long runSamples = static_cast<unsigned long long>(run.nChunks) * run.nSamplesPerChunk;
        // The zero test also guards the division below.
        if (run.nSamplesPerChunk == 0 || first >= runStart + runSamples) {
            runStart += runSamples;
            continue;
        }
        unsigned int chunk = static_cast<unsigned int>((first - runStart) / run.nSamplesPerChunk);
        for (; chunk < run.nChunks && filled < count; ++chunk) {
            unsigned long long chunkStart = runStart + static_cast<unsigned long long>(chunk) * run.nSamplesPerChunk;
            long long offset = OffsetOf(m_pTables->m_pSTCO->GetChunkOffset(static_cast<int>(run.nFirstChunk + chunk)));
            // Straight to the first sample asked for: a chunk may claim billions of samples.
            unsigned int i = first > chunkStart ? static_cast<unsigned int>(first - chunkStart) : 0;
            if (i > 0) {
                BoxSTSZ* stsz = m_pTables->m_pSTSZ.get();
                unsigned long long end = std::min<unsigned long long>(chunkStart + i, m_nSizedSamples);
                offset =
                    Add(offset, stsz->m_nConstSize != 0
                                    ? Multiply(stsz->m_nConstSize, static_cast<long long>(i))
                                    : OffsetOf(stsz->GetSizeSum(static_cast<int>(chunkStart), static_cast<int>(end))));
            }
            for (; i < run.nSamplesPerChunk && filled < count; ++i) {
                unsigned long long sample = chunkStart + i;
                // Sample numbers are 31-bit wherever the tables are asked.
                if (sample >= m_nSizedSamples || sample > INT_MAX) return filled;
                unsigned long long size = SizeOf(static_cast<unsigned int>(sample));
                if (sample >= first) {
                    SampleFacts& facts = out[filled++];
                    facts.llOffset = offset;
                    facts.nSize = static_cast<unsigned int>(size);
                    facts.nDuration =
                        stts ? static_cast<unsigned int>(stts->GetSampleDuration(static_cast<int>(sample))) : 0;
                    facts.llDecodeTime = stts ? stts->GetPTS(static_cast<int>(sample)) : 0;
                    facts.bKeyFrame = IsKeyFrame(static_cast<unsigned int>(sample));
                    // A sample cut off partway counts as missing; one ending exactly at the file's
                    // end does not.
                    facts.bMissing = m_llFileSize > 0 && Add(offset, static_cast<long long>(size)) > m_llFileSize;
                }
                offset = Add(offset, static_cast<long long>(size));
            }
            // Moves on to the next chunk's first sample. Otherwise the next run would subtract its
            // start from a smaller number, and the unsigned result would wrap.
            first = static_cast<unsigned int>(std::max<unsigned long long>(first, chunkStart + run.nSamplesPerChunk));
        }
        runStart += runSamples;
        if (filled >= count) break;
    }
    return filled;
}

// Keeps the list of one set of tables, recognised by pointer. Asking for another set replaces it,
// which invalidates a reference returned earlier.
const Mp4Demux::ListedSamples& Mp4Demux::SamplesOf(BoxSTBL* tables) {
    if (m_pListedSamples && m_pListedSamples->pTables == tables) return *m_pListedSamples;
    m_pListedSamples = std::make_unique<ListedSamples>();
    m_pListedSamples->pTables = tables;
    TrackSamples map(tables, m_llFileSize);
    m_pListedSamples->nSized = map.Summarise().nSamples;
    // In steps, each from where the last ended: one call per sample would sum the sizes
    // before it in its chunk again every time.
    const int kStep = 1 << 16;
    std::vector<SampleFacts> step(kStep);
    std::vector<SampleFacts>& all = m_pListedSamples->vSamples;
    for (;;) {
        const int filled = map.Get(static_cast<unsigned int>(all.size()), step.data(), kStep);
        if (filled <= 0) break;
        all.insert(all.end(), step.begin(), step.begin() + filled);
        // A short step means the tables are exhausted: 150000 placed samples arrive as 65536,
        // 65536 and 18928. The list can end up shorter than the sized count when some samples have
        // no chunk.
        if (filled < kStep || all.size() >= m_pListedSamples->nSized) break;
    }
    return *m_pListedSamples;
}
