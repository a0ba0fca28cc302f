/*
 * Answers where a sample lies, how long it lasts and what is known about it, from tables that
 * store runs rather than samples. SampleIndex and SoundIndex turn the rows into sorted runs once,
 * in their constructors, and then look samples up by binary search; WalkTables builds nothing and
 * moves a cursor over the raw rows with Start, Step and Land. All three keep pointers into the
 * table buffers, so the tables must outlive them and stay unchanged. Counts come from the file and
 * can exceed the rows held, so they are checked apart from the buffer sizes.
 */
#include "boxes/sample_index.h"

#include <algorithm>
#include <climits>

#include "boxes/ctts.h"
#include "boxes/mp4_context.h"
#include "boxes/sample_groups.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/table_math.h"
#include "io/big_endian.h"
#include "io/mm_buffer.h"

namespace {

// File positions come from the tables and may be anything: sums and products
// saturate instead of overflowing, and such a position simply lies past the file.
long long Add(long long a, long long b) {
    long long sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? LLONG_MAX : sum;
}

long long Multiply(long long a, long long b) {
    long long product = 0;
    return __builtin_mul_overflow(a, b, &product) ? LLONG_MAX : product;
}

// A stored offset of 2^63 or more would turn negative in a signed type and look like a place
// before the file's start; it becomes LLONG_MAX instead, past the end of the file. The ~0 that
// ChunkOffset gives for a chunk that does not exist ends up there too.
long long OffsetOf(unsigned long long stored) {
    return stored > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(stored);
}

}  // namespace

// The sizes and offsets are taken first because the builders below use the sample count.
// BuildFragments has to come after BuildTimeRuns, since it asks DecodeTime for each fragment's
// first sample. Without tables the index stays empty and its queries find no samples.
SampleIndex::SampleIndex(BoxSTBL* tables) {
    if (!tables) return;
    if (BoxSTSZ* stsz = tables->m_pSTSZ.get()) {
        m_bHasSizes = true;
        m_nSamples = stsz->GetSampleCount();
        m_nUnreadSizes = stsz->m_nUnreadSizes;
        m_nCommonSize = stsz->m_nConstSize;
        // With a common size there is no list to point at; SizeOf and SizeSum test the common size
        // before the pointer.
        if (m_nCommonSize == 0 && stsz->m_pTable) {
            // Sizes past the rows the buffer holds count 0, as the table answers them.
            m_pSizes = stsz->m_pTable->m_pData.get();
            m_nSizeRows = static_cast<unsigned int>(std::max(stsz->m_pTable->m_nSize, 0) / 4);
        }
    }
    if (BoxSTCO* stco = tables->m_pSTCO.get(); stco && stco->m_pTable) {
        m_pOffsets = stco->m_pTable->m_pData.get();
        m_nOffsetBytes = stco->m_dwType == FourCC("co64") ? 8 : 4;
        // The declared count and the rows held are kept apart: a chunk between the two exists but
        // has offset 0, one past the declared count does not exist.
        m_nChunks = static_cast<unsigned int>(std::max(stco->GetEntryCount(), 0));
        m_nOffsetRows = static_cast<unsigned int>(std::max(stco->m_pTable->m_nSize, 0)) / m_nOffsetBytes;
    }
    BuildChunkRuns(tables);
    BuildTimeRuns(tables);
    BuildSyncList(tables);
    BuildOffsetRuns(tables);
    BuildFlagRuns(tables);
    BuildGroupRuns(tables);
    BuildFragments(tables);
}

// Turns first-chunk rows into runs that know their first chunk and first sample. With 4 chunks and
// the rows (chunk 1, 10 samples) and (chunk 3, 5 samples), the runs are chunks 0-1 from sample 0
// and chunks 2-3 from sample 20.
void SampleIndex::BuildChunkRuns(BoxSTBL* tables) {
    BoxSTSC* stsc = tables->m_pSTSC.get();
    if (!m_bHasSizes || !stsc || !tables->m_pSTCO) return;
    const unsigned int chunks = static_cast<unsigned int>(std::max(tables->m_pSTCO->GetEntryCount(), 0));
    // Each row covers the chunks up to the next row's first chunk; rows that go back
    // or start past the table cover nothing.
    unsigned int covered = 0;
    unsigned long long samples = 0;
    for (int row = 0; row < stsc->GetEntryCount() && covered < chunks; ++row) {
        tagSTSC current{}, next{};
        stsc->GetRow(row, &current);
        // First chunks count from 1 in the file and from 0 here. A stored 0 is taken as the first
        // chunk, and the maximum keeps a row from covering chunks that an earlier one has.
        unsigned int start = std::max(covered, current.m_nFirstChunk > 0 ? current.m_nFirstChunk - 1 : 0u);
        unsigned int end = chunks;
        // A row reaches up to the next row's first chunk, or to the end of the offsets when there
        // is no next row or it names chunk 0.
        if (stsc->GetRow(row + 1, &next) && next.m_nFirstChunk > 0) end = std::min(end, next.m_nFirstChunk - 1);
        if (end <= start) continue;
        unsigned int perChunk = current.m_nSamplesPerChunk;
        // A packetized table counts in smaller units, so the count is divided down to samples. The
        // result can be 0, which is why lookups must cope with runs that hold no samples.
        if (stsc->m_bPacketized && stsc->m_nPacketDivisor > 0)
            perChunk /= static_cast<unsigned int>(stsc->m_nPacketDivisor);
        // The first sample is capped at UINT_MAX rather than wrapped, so the runs stay in
        // ascending order for the binary searches.
        m_vChunkRuns.push_back({start, end - start, perChunk,
                                static_cast<unsigned int>(std::min<unsigned long long>(samples, UINT_MAX)),
                                current.m_nDescIndex});
        samples += static_cast<unsigned long long>(end - start) * perChunk;
        covered = end;
    }
}

// Adds up counts and durations so that each run knows its first sample and first time. The rows (3
// samples of 100) and (2 samples of 50) give runs at sample 0, time 0 and at sample 3, time 300,
// with a total of 400.
void SampleIndex::BuildTimeRuns(BoxSTBL* tables) {
    BoxSTTS* stts = tables->m_pSTTS.get();
    if (!stts) return;
    if (stts->m_bConstDuration) {
        m_bCommonDuration = true;
        m_nCommonDuration = static_cast<unsigned int>(stts->m_nConstDuration);
        // A positive common duration needs no runs, as DecodeTime multiplies. With a common
        // duration of 0 the rows are still summed for the times, although Duration goes on
        // answering 0.
        if (stts->m_nConstDuration > 0) return;
    }
    if (!stts->m_pTable) return;
    const unsigned char* rows = stts->m_pTable->m_pData.get();
    unsigned long long first = 0;
    long long time = 0;
    for (unsigned int row = 0; row < stts->m_nEntryCount; ++row) {
        const unsigned int count = Be32At(rows + static_cast<size_t>(row) * 8);
        const unsigned int delta = Be32At(rows + static_cast<size_t>(row) * 8 + 4);
        // An empty row would start at the same sample as the next one; leaving it out keeps the
        // first samples strictly ascending.
        if (count == 0) continue;
        m_vTimeRuns.push_back({first, time, count, delta});
        first += count;
        time = WrapAdd(time, static_cast<long long>(static_cast<unsigned long long>(count) * delta));
    }
    // DecodeTime gives this time to samples that lie past the last row.
    m_llTotalTime = time;
}

// Without an stss box the function returns before the all-key-frames flag is cleared. A box that
// is there but empty clears it, and then the track has no key frame at all.
void SampleIndex::BuildSyncList(BoxSTBL* tables) {
    BoxSTSS* stss = tables->m_pSTSS.get();
    if (!stss) return;
    m_bAllKeyFrames = false;
    m_vSyncSamples.reserve(static_cast<size_t>(std::max(stss->GetEntryCount(), 0)));
    for (int entry = 0; entry < stss->GetEntryCount(); ++entry) {
        const long long number = stss->GetSampleIndex(entry);
        // Sample numbers count from 1 in the file, so 0 names no sample, and subtracting 1 from it
        // would wrap.
        if (number < 1) continue;
        m_vSyncSamples.push_back(static_cast<unsigned int>(number - 1));
        if (number <= m_nSamples) ++m_nKeyFrames;
    }
    // IsKeyFrame searches this list by halves, so it must be in order whatever order the file has.
    std::sort(m_vSyncSamples.begin(), m_vSyncSamples.end());
    m_vSyncSamples.erase(std::unique(m_vSyncSamples.begin(), m_vSyncSamples.end()), m_vSyncSamples.end());
}

// Turns the ctts rows into runs with running first samples. The rows (2, 512), (0, 9), (3, 0) give
// runs at samples 0 and 2; the empty row is dropped so that no two runs start at the same sample.
void SampleIndex::BuildOffsetRuns(BoxSTBL* tables) {
    BoxCTTS* ctts = tables->m_pCTTS.get();
    if (!ctts) return;
    unsigned long long first = 0;
    for (const BoxCTTS::Row& row : ctts->Rows()) {
        if (row.m_nCount == 0) continue;
        m_vOffsetRuns.push_back({first, row.m_nCount, row.m_nOffset});
        first += row.m_nCount;
    }
}

void SampleIndex::BuildFlagRuns(BoxSTBL* tables) {
    const std::vector<BoxSTBL::FlagRun>& fragments = tables->FragmentFlags();
    // sdtp speaks for the movie box's samples, the fragments' flags for their own.
    const unsigned long long movieSamples = fragments.empty() ? m_nSamples : fragments.front().nFirstSample;
    if (BoxSDTP* sdtp = tables->m_pSDTP.get()) {
        // Bytes past the movie box's own samples are ignored, so these runs cannot overlap those
        // of the fragments appended below.
        const unsigned long long bytes = std::min<unsigned long long>(sdtp->m_vFlags.size(), movieSamples);
        for (unsigned long long i = 0; i < bytes; ++i) {
            // The shift puts the sdtp byte where the 32-bit sample flags of a fragment hold the
            // same four fields, so SampleFlags answers in one layout: 0x20 becomes 0x02000000.
            const unsigned int flags = static_cast<unsigned int>(sdtp->m_vFlags[i]) << 20;
            // Neighbours with equal flags share a run, so a track whose samples are all alike
            // costs one run instead of one per sample.
            if (!m_vFlagRuns.empty() && m_vFlagRuns.back().dwFlags == flags) {
                ++m_vFlagRuns.back().nCount;
                continue;
            }
            m_vFlagRuns.push_back({i, 1, flags});
        }
    }
    // Appended without sorting: SampleFlags depends on the fragments being listed in ascending
    // sample order.
    for (const BoxSTBL::FlagRun& run : fragments) m_vFlagRuns.push_back({run.nFirstSample, run.nCount, run.dwFlags});
}

// Merges the groupings, each with its own run lengths, into one list in which a run has the same
// groups throughout. With random access on samples 0-4 and roll on samples 3-7 the edges are 0, 3,
// 5 and 8, and the runs are 0-2 with the first, 3-4 with both and 5-7 with the second.
void SampleIndex::BuildGroupRuns(BoxSTBL* tables) {
    // One row of one grouping as the half-open sample range [first, end). The entry points into
    // the description box, so it is good only while that box's list stays as it is.
    struct Span {
        unsigned long long first, end;
        unsigned int type;
        const BoxSGPD::Entry* entry;
    };
    std::vector<Span> spans;
    for (const auto& groups : tables->m_vSBGP) {
        const BoxSGPD* descriptions = nullptr;
        for (const auto& d : tables->m_vSGPD)
            if (d->m_dwGroupingType == groups->m_dwGroupingType) {
                // The first description box of the grouping type is the one used; with none the
                // rows make no spans.
                descriptions = d.get();
                break;
            }
        unsigned long long first = 0;
        for (const BoxSBGP::Row& row : groups->m_vRows) {
            const unsigned long long end = first + row.nCount;
            // 0 is no group; a description the file does not hold describes nothing.
            if (row.nCount > 0 && row.nDescription > 0 && descriptions &&
                row.nDescription <= descriptions->m_vEntries.size())
                spans.push_back(
                    {first, end, groups->m_dwGroupingType, &descriptions->m_vEntries[row.nDescription - 1]});
            // Rows that make no span still move on, because the place of every later row is the
            // sum of the counts before it.
            first = end;
        }
    }
    if (spans.empty()) return;
    std::vector<unsigned long long> edges;
    edges.reserve(spans.size() * 2);
    for (const Span& span : spans) {
        edges.push_back(span.first);
        edges.push_back(span.end);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    // Ordered by first sample so that one pass can open the spans as the edges reach them.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    // Each piece between two edges is wholly in or out of every span.
    size_t started = 0;
    std::vector<const Span*> open;
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
        const unsigned long long first = edges[e], end = edges[e + 1];
        while (started < spans.size() && spans[started].first <= first) open.push_back(&spans[started++]);
        // Ends are exclusive, so a span that ends at this edge is closed before the piece is
        // described.
        open.erase(std::remove_if(open.begin(), open.end(), [first](const Span* s) { return s->end <= first; }),
                   open.end());
        if (open.empty()) continue;
        Groups groups;
        // When two open spans set the same field the later one in the list wins. Roll and pre-roll
        // share nRollDistance, so a sample in both keeps a single distance.
        for (const Span* span : open) {
            if (span->type == kGroupRandomAccess) {
                groups.bRandomAccess = true;
                groups.bLeadingKnown = span->entry->bLeadingKnown;
                groups.nLeading = span->entry->nLeading;
            } else if (span->type == kGroupSync) {
                groups.bSync = true;
                groups.nNalType = span->entry->nNalType;
            } else if (span->type == kGroupRoll) {
                groups.bRoll = true;
                groups.nRollDistance = span->entry->nRollDistance;
            } else {
                groups.bPreRoll = true;
                groups.nRollDistance = span->entry->nRollDistance;
            }
        }
        const unsigned long long count = std::min<unsigned long long>(end - first, UINT_MAX);
        m_vGroupRuns.push_back({first, static_cast<unsigned int>(count), groups});
    }
}

// Puts the decode time a fragment states beside the time summed from the sample durations before
// it, so that the two can be compared.
void SampleIndex::BuildFragments(BoxSTBL* tables) {
    m_vFragments.reserve(tables->Fragments().size());
    for (const BoxSTBL::FragmentStart& start : tables->Fragments()) {
        Fragment out;
        out.nFirstSample = start.nFirstSample;
        out.nSamples = start.nSamples;
        out.llMoofOffset = start.llMoofOffset;
        out.nSequence = start.nSequence;
        out.bHasDecodeTime = start.bHasDecodeTime;
        out.llDecodeTime = start.llDecodeTime;
        out.llSummedTime = DecodeTime(start.nFirstSample);
        m_vFragments.push_back(out);
    }
}

// Finds the first run that ends after the sample. A run without samples ends where it starts, so
// the search passes over it. Samples past the table or in no chunk give 0.
unsigned int SampleIndex::DescriptionIndex(unsigned int sample) const {
    auto run = std::partition_point(m_vChunkRuns.begin(), m_vChunkRuns.end(), [&](const ChunkRun& r) {
        return r.nFirstSample + static_cast<unsigned long long>(r.nChunks) * r.nSamplesPerChunk <= sample;
    });
    return run == m_vChunkRuns.end() || sample >= m_nSamples ? 0 : run->nDescIndex;
}

// Adds up the samples of every run that uses the description, though the runs need not be
// neighbours. If 0-19 and 30-39 use it, the answer is first 0 and count 30. With no samples the
// first stays UINT_MAX and the count is 0.
void SampleIndex::DescriptionSpan(unsigned int index, unsigned int* first, unsigned int* count) const {
    *first = UINT_MAX;
    unsigned long long samples = 0;
    for (const ChunkRun& run : m_vChunkRuns) {
        // Leaving out runs that start past the last sample also keeps the subtraction below from
        // wrapping.
        if (run.nDescIndex != index || run.nFirstSample >= m_nSamples) continue;
        const unsigned long long inRun = static_cast<unsigned long long>(run.nChunks) * run.nSamplesPerChunk;
        const unsigned long long held = std::min<unsigned long long>(inRun, m_nSamples - run.nFirstSample);
        if (held == 0) continue;
        *first = std::min(*first, run.nFirstSample);
        samples += held;
    }
    *count = static_cast<unsigned int>(std::min<unsigned long long>(samples, UINT_MAX));
}

// The run before the first one that starts after the sample is the only one that can hold it. Its
// count is checked as well, because there may be gaps between runs; a sample in a gap has flags 0.
unsigned int SampleIndex::SampleFlags(unsigned int sample) const {
    auto after = std::upper_bound(m_vFlagRuns.begin(), m_vFlagRuns.end(), sample,
                                  [](unsigned int s, const FlagRun& run) { return s < run.llFirstSample; });
    if (after == m_vFlagRuns.begin()) return 0;
    const FlagRun& run = *(after - 1);
    return sample - run.llFirstSample < run.nCount ? run.dwFlags : 0;
}

// The same search as in SampleFlags; samples between or past the runs get default groups, which
// stand for membership of none.
SampleIndex::Groups SampleIndex::GroupsOf(unsigned int sample) const {
    auto after = std::upper_bound(m_vGroupRuns.begin(), m_vGroupRuns.end(), sample,
                                  [](unsigned int s, const GroupRun& run) { return s < run.llFirstSample; });
    if (after == m_vGroupRuns.begin()) return Groups();
    const GroupRun& run = *(after - 1);
    return sample - run.llFirstSample < run.nCount ? run.stGroups : Groups();
}

// Membership of the pre-roll group alone does not count here, while random access, sync and roll
// do.
bool SampleIndex::IsRecoveryPoint(unsigned int sample) const {
    if (IsKeyFrame(sample)) return true;
    const Groups groups = GroupsOf(sample);
    return groups.bRandomAccess || groups.bSync || groups.bRoll;
}

// Walks back from the run at the sample to the nearest one in a random-access or sync group and
// gives its last sample that is not after the one asked for. For a run of samples 10-14, sample 12
// gives 12 and sample 20 gives 14. Roll groups are passed over, unlike in IsRecoveryPoint, and -1
// means none was found.
long long SampleIndex::GroupRecoveryAtOrBefore(unsigned int sample) const {
    auto after = std::upper_bound(m_vGroupRuns.begin(), m_vGroupRuns.end(), sample,
                                  [](unsigned int s, const GroupRun& run) { return s < run.llFirstSample; });
    while (after != m_vGroupRuns.begin()) {
        const GroupRun& run = *--after;
        if (run.stGroups.bRandomAccess || run.stGroups.bSync)
            return static_cast<long long>(std::min<unsigned long long>(run.llFirstSample + run.nCount - 1, sample));
    }
    return -1;
}

// A common size is answered for any number, even past the last sample, so callers have to check
// the range themselves.
unsigned int SampleIndex::SizeOf(unsigned int sample) const {
    if (m_nCommonSize != 0) return m_nCommonSize;
    if (!m_pSizes || sample >= m_nSamples || sample >= m_nSizeRows) return 0;
    return Be32At(m_pSizes + static_cast<size_t>(sample) * 4);
}

// Sums the range [first, end). Listed sizes are read one by one, so the cost grows with the range;
// a common size is one multiplication.
unsigned long long SampleIndex::SizeSum(unsigned int first, unsigned int end) const {
    if (end <= first) return 0;
    if (m_nCommonSize != 0) return static_cast<unsigned long long>(end - first) * m_nCommonSize;
    if (!m_pSizes) return 0;
    // The cut can bring the end below the first sample; the loop then does not run and the sum is
    // 0.
    end = std::min({end, m_nSamples, m_nSizeRows});
    unsigned long long sum = 0;
    for (unsigned int i = first; i < end; ++i) sum += Be32At(m_pSizes + static_cast<size_t>(i) * 4);
    return sum;
}

unsigned long long SampleIndex::ChunkOffset(unsigned int chunk) const {
    if (!m_pOffsets || chunk >= m_nChunks) return ~0ULL;
    if (chunk >= m_nOffsetRows) return 0;  // counted but not held: the table reads 0
    const unsigned char* p = m_pOffsets + static_cast<size_t>(chunk) * m_nOffsetBytes;
    return m_nOffsetBytes == 8 ? Be64At(p) : Be32At(p);
}

// Takes the run's first time plus the samples into it times their duration. With runs of 3 samples
// of 100 and 2 of 50, sample 4 gives 300 + 1 * 50 = 350, and sample 9, past the rows, gives the
// total of 400.
long long SampleIndex::DecodeTime(unsigned int sample) const {
    if (m_bCommonDuration && m_nCommonDuration > 0)
        return static_cast<long long>(sample) * static_cast<int>(m_nCommonDuration);
    auto after = std::upper_bound(m_vTimeRuns.begin(), m_vTimeRuns.end(), sample,
                                  [](unsigned int s, const TimeRun& run) { return s < run.llFirstSample; });
    if (after == m_vTimeRuns.begin()) return m_llTotalTime;  // no runs
    const TimeRun& run = *(after - 1);
    if (sample - run.llFirstSample >= run.nCount) return m_llTotalTime;
    return WrapAdd(run.llFirstTime, WrapMul(static_cast<long long>(sample - run.llFirstSample), run.nDelta));
}

unsigned int SampleIndex::Duration(unsigned int sample) const {
    // This holds for a common duration of 0 too, where DecodeTime goes by the runs instead.
    if (m_bCommonDuration) return m_nCommonDuration;
    auto after = std::upper_bound(m_vTimeRuns.begin(), m_vTimeRuns.end(), sample,
                                  [](unsigned int s, const TimeRun& run) { return s < run.llFirstSample; });
    if (after == m_vTimeRuns.begin()) return 0;
    const TimeRun& run = *(after - 1);
    return sample - run.llFirstSample < run.nCount ? run.nDelta : 0;
}

bool SampleIndex::IsKeyFrame(unsigned int sample) const {
    return m_bAllKeyFrames || std::binary_search(m_vSyncSamples.begin(), m_vSyncSamples.end(), sample);
}

// Samples past the ctts rows, or in a track without them, have offset 0 and are shown at their
// decode time.
int SampleIndex::CompositionOffset(unsigned int sample) const {
    auto after = std::upper_bound(m_vOffsetRuns.begin(), m_vOffsetRuns.end(), sample,
                                  [](unsigned int s, const OffsetRun& run) { return s < run.llFirstSample; });
    if (after == m_vOffsetRuns.begin()) return 0;
    const OffsetRun& run = *(after - 1);
    return sample - run.llFirstSample < run.nCount ? run.nOffset : 0;
}

// Gives the number of runs when no later run has samples; the caller must test for that before
// using it as an index.
size_t SampleIndex::RunWithSamples(size_t run) const {
    while (run < m_vChunkRuns.size() && m_vChunkRuns[run].nSamplesPerChunk == 0) ++run;
    return run;
}

// Places the cursor on a sample without walking to it. With runs of chunks 0-1 holding 10 samples
// each and chunks 2-3 holding 5, sample 27 lies 7 into the second run: chunk 1 of that run, 2
// samples in, so its offset is that of chunk 3 plus two sizes.
bool SampleIndex::Seek(Cursor& cursor, unsigned int sample) const {
    // Reset first, so that a failed seek leaves a cursor that Next refuses.
    cursor = Cursor();
    // Sample numbers are 31-bit wherever the tables are asked.
    if (sample >= m_nSamples || sample > INT_MAX) return false;
    // The first run that ends after the sample; runs without samples end where they start.
    auto run = std::partition_point(m_vChunkRuns.begin(), m_vChunkRuns.end(), [&](const ChunkRun& r) {
        return r.nFirstSample + static_cast<unsigned long long>(r.nChunks) * r.nSamplesPerChunk <= sample;
    });
    if (run == m_vChunkRuns.end()) return false;
    // The run found ends after the sample, so it has samples and the divisions below cannot be by
    // 0.
    const unsigned long long into = sample - run->nFirstSample;
    cursor.nRun = static_cast<size_t>(run - m_vChunkRuns.begin());
    cursor.nChunk = static_cast<unsigned int>(into / run->nSamplesPerChunk);
    cursor.nInChunk = static_cast<unsigned int>(into % run->nSamplesPerChunk);
    cursor.nSample = sample;
    // Straight to the sample: a chunk may claim billions of samples.
    const unsigned int chunkStart = sample - cursor.nInChunk;
    long long offset = OffsetOf(ChunkOffset(run->nFirstChunk + cursor.nChunk));
    if (cursor.nInChunk > 0)
        offset = Add(offset, m_nCommonSize != 0 ? Multiply(m_nCommonSize, cursor.nInChunk)
                                                : OffsetOf(SizeSum(chunkStart, sample)));
    cursor.llOffset = offset;
    cursor.bValid = true;
    return true;
}

// Moves to the next sample by adding sizes within a chunk and reading the offset table at each new
// one. It returns false at the last sample or when no run with samples is left, and the cursor is
// then invalid.
bool SampleIndex::Next(Cursor& cursor) const {
    if (!cursor.bValid) return false;
    // This needs the size of the sample being left, so it must come before the sample number
    // changes.
    cursor.llOffset = Add(cursor.llOffset, static_cast<long long>(SizeOf(cursor.nSample)));
    const unsigned long long sample = static_cast<unsigned long long>(cursor.nSample) + 1;
    if (sample >= m_nSamples || sample > INT_MAX) {
        cursor.bValid = false;
        return false;
    }
    cursor.nSample = static_cast<unsigned int>(sample);
    const ChunkRun* run = &m_vChunkRuns[cursor.nRun];
    if (++cursor.nInChunk < run->nSamplesPerChunk) return true;
    cursor.nInChunk = 0;
    if (++cursor.nChunk >= run->nChunks) {
        cursor.nChunk = 0;
        // Runs without samples are stepped over, or the cursor would stand in a chunk that holds
        // nothing.
        cursor.nRun = RunWithSamples(cursor.nRun + 1);
        if (cursor.nRun >= m_vChunkRuns.size()) {
            cursor.bValid = false;
            return false;
        }
        run = &m_vChunkRuns[cursor.nRun];
    }
    // A new chunk may lie anywhere in the file, so the offset summed so far is replaced, not
    // continued.
    cursor.llOffset = OffsetOf(ChunkOffset(run->nFirstChunk + cursor.nChunk));
    return true;
}

// Counts samples and bytes, and what a file of the given size lacks of them. It goes through the
// chunks in sample order, then adds the samples no chunk holds and the sizes that were not read.
// Without a size table it returns the defaults.
TrackCompleteness SampleIndex::Summarise(long long fileSize) const {
    TrackCompleteness out;
    if (!m_bHasSizes) return out;
    out.nSamples = m_nSamples;
    out.bAllKeyFrames = m_bAllKeyFrames;
    out.nKeyFrames = m_bAllKeyFrames ? m_nSamples : m_nKeyFrames;
    out.llBytes = SizeSum(0, m_nSamples);

    long long firstMissing = -1;
    auto missing = [&](unsigned int sample, unsigned int count, long long bytes) {
        if (count == 0) return;
        // The lowest sample is kept rather than the first reported, so the result does not depend
        // on the order of the calls.
        if (firstMissing < 0 || sample < firstMissing) firstMissing = sample;
        out.nMissingSamples = count > UINT_MAX - out.nMissingSamples ? UINT_MAX : out.nMissingSamples + count;
        out.llMissingBytes = Add(out.llMissingBytes, bytes);
    };
    const bool commonSize = m_nCommonSize != 0;
    // With an unknown file size the chunks are only counted through, and just unplaced samples and
    // unread sizes can be missing.
    const long long fileEnd = fileSize > 0 ? fileSize : -1;
    unsigned int sample = 0;
    for (const ChunkRun& run : m_vChunkRuns) {
        for (unsigned int c = 0; c < run.nChunks && sample < m_nSamples; ++c) {
            long long offset = OffsetOf(ChunkOffset(run.nFirstChunk + c));
            unsigned int inChunk = std::min(run.nSamplesPerChunk, m_nSamples - sample);
            if (fileEnd < 0) {
                sample += inChunk;
                continue;
            }
            // A sample's missing bytes are those past the file's end: all of them for a
            // sample that starts there, however far (positions saturate, sizes do not).
            if (commonSize) {
                // Worked out per chunk, since a chunk may claim billions of samples. At offset 100
                // with 5 samples of 10 bytes and a file of 125 bytes, 2 are whole, the third
                // starts at 120 with 5 bytes present, and 3 samples are missing 30 - 5 = 25 bytes.
                long long size = m_nCommonSize;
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
                    // A sample of 10 bytes at 120 in a file of 125 lacks 5. An empty sample counts
                    // as missing without any bytes when it lies beyond the end, but not when it
                    // lies right at it.
                    if (end > fileEnd) missing(sample + i, 1, size - (offset < fileEnd ? fileEnd - offset : 0));
                    offset = end;
                }
            }
            sample += inChunk;
        }
    }
    // Samples with a size but no chunk to lie in, and sizes declared but not read.
    if (sample < m_nSamples) {
        unsigned int unplaced = m_nSamples - sample;
        long long bytes = commonSize ? Multiply(m_nCommonSize, unplaced) : OffsetOf(SizeSum(sample, m_nSamples));
        missing(sample, unplaced, bytes);
    }
    // The unread sizes are numbered after the last known sample, and as their sizes are unknown
    // they add no bytes.
    if (m_nUnreadSizes) missing(m_nSamples, m_nUnreadSizes, 0);
    if (firstMissing >= 0)
        out.llFirstMissingTime = DecodeTime(static_cast<unsigned int>(std::min<long long>(firstMissing, INT_MAX)));
    return out;
}

// Fills up to `count` facts from sample `first` on and returns how many it filled. That is fewer
// when the samples or the chunks run out, and 0 when the seek fails.
int SampleIndex::Get(unsigned int first, SampleFacts* out, int count, long long fileSize) const {
    if (!m_bHasSizes || !out || count <= 0) return 0;
    Cursor cursor;
    int filled = 0;
    for (bool more = Seek(cursor, first); more && filled < count; more = Next(cursor)) {
        SampleFacts& facts = out[filled++];
        facts.llOffset = cursor.llOffset;
        facts.nSize = SizeOf(cursor.nSample);
        facts.nDuration = Duration(cursor.nSample);
        facts.llDecodeTime = DecodeTime(cursor.nSample);
        facts.bKeyFrame = IsKeyFrame(cursor.nSample);
        // A sample that ends exactly at the file's end is complete. With an unknown file size none
        // is marked as missing.
        facts.bMissing = fileSize > 0 && Add(cursor.llOffset, static_cast<long long>(facts.nSize)) > fileSize;
    }
    return filled;
}

namespace {

// The sound path's positions are ints, so it counts no further than an int can.
const size_t kMaxSoundRows = INT_MAX;

}  // namespace

// Each table is taken only when it is there and was read for the sound path. A track with a common
// sample size keeps a sized count of 0 and so gets no time runs. The runs come last because they
// are cut to the sample and offset counts set here.
SoundIndex::SoundIndex(BoxSTBL* tables) {
    if (!tables) return;
    if (BoxSTTS* stts = tables->m_pSTTS.get()) {
        m_pTimes = stts;
        m_nTimeRows = stts->SoundRowCount();
    }
    if (BoxSTSZ* stsz = tables->m_pSTSZ.get(); stsz && stsz->m_bSoundSizes && stsz->m_nConstSize == 0) {
        m_nSized = std::min<size_t>(stsz->GetSampleCount(), kMaxSoundRows);
        if (stsz->m_pTable) {
            // Sizes past the rows the buffer holds count 0, as the table answers them.
            m_pSizes = stsz->m_pTable->m_pData.get();
            m_nSizeRows = static_cast<size_t>(std::max(stsz->m_pTable->m_nSize, 0) / 4);
        }
    }
    if (BoxSTCO* stco = tables->m_pSTCO.get(); stco && stco->m_bSoundOffsets && stco->m_pTable) {
        m_nOffsets = std::min<size_t>(static_cast<size_t>(std::max(stco->GetEntryCount(), 0)), kMaxSoundRows);
        m_pOffsets = stco->m_pTable->m_pData.get();
        m_nOffsetBytes = stco->m_dwType == FourCC("co64") ? 8 : 4;
        m_nOffsetRows = static_cast<size_t>(std::max(stco->m_pTable->m_nSize, 0)) / m_nOffsetBytes;
    }
    BuildTimeRuns();
    BuildChunkRuns(tables);
}

void SoundIndex::TimeRow(unsigned int row, unsigned int* count, unsigned int* delta) const {
    // There is no null check here: rows are asked for only below the row count, which is set
    // together with the pointer.
    m_pTimes->SoundRow(row, count, delta);
}

// A row is entered at most once per sample: row r, entered at sample s, lasts until the
// samples of the rows up to it are used, and at least that one sample (row 0 none when it
// has none). Past the rows, samples last nothing.
void SoundIndex::BuildTimeRuns() {
    if (m_nSized == 0) return;
    const unsigned long long samples = m_nSized;
    // `firstCheck` is the earliest sample at which the row may be left, `rowEnd` the sum of the
    // counts so far. The rows (2, 10), (0, 7), (3, 5) over 6 samples give runs at sample 0, time
    // 0; sample 2, time 20, lasting 7 although that row is empty; sample 3, time 27; and a tail at
    // sample 5, time 37, lasting 0.
    unsigned long long start = 0, firstCheck = 0, rowEnd = 0, time = 0;
    unsigned int count = 0, delta = 0;
    if (m_nTimeRows > 0) {
        TimeRow(0, &count, &delta);
        rowEnd = count;
    }
    for (unsigned int row = 0; row < m_nTimeRows && start < samples; ++row) {
        TimeRow(row, &count, &delta);
        const unsigned long long end = std::min(std::max(firstCheck, rowEnd), samples);
        if (end > start) {
            m_vTimeRuns.push_back({start, time, delta});
            time += (end - start) * delta;
            start = end;
        }
        // From here on a row keeps at least the sample it is entered at; the 0 before the loop is
        // what lets an empty row 0 be skipped.
        firstCheck = start + 1;
        if (row + 1 < m_nTimeRows) {
            unsigned int nextCount = 0, nextDelta = 0;
            TimeRow(row + 1, &nextCount, &nextDelta);
            rowEnd += nextCount;
        }
    }
    // The tail makes the runs cover every sized sample, even when there are no rows at all, and
    // TimeRunOf depends on that.
    if (start < samples) m_vTimeRuns.push_back({start, time, 0});
}

// Lays the stsc rows over the chunks in order, however the rows number them. Runs with equal
// samples per chunk are merged, and chunks past the offset table are cut off.
void SoundIndex::BuildChunkRuns(BoxSTBL* tables) {
    BoxSTSC* stsc = tables->m_pSTSC.get();
    if (!stsc || !stsc->m_bSoundRows || !stsc->m_pTable) return;
    const int rows = stsc->GetEntryCount();
    const unsigned char* table = stsc->m_pTable->m_pData.get();
    auto firstChunkOf = [&](int row) { return Be32At(table + static_cast<size_t>(row) * 12); };
    const long long offsets = static_cast<long long>(m_nOffsets);
    long long chunk = 0;
    unsigned int first = 0;
    unsigned long long placed = 0;  // samples, unwrapped
    auto place = [&](long long covers, unsigned int perChunk) {
        // The last row can claim more chunks than there are offsets left, so the number is cut; 0
        // or less places nothing.
        const long long n = std::min(covers, offsets - chunk);
        if (n <= 0) return;
        if (!m_vChunkRuns.empty() && m_vChunkRuns.back().nSamplesPerChunk == perChunk) {
            m_vChunkRuns.back().nChunks += static_cast<unsigned int>(n);
        } else {
            m_vChunkRuns.push_back({static_cast<unsigned int>(chunk), static_cast<unsigned int>(n), perChunk, first});
        }
        placed += static_cast<unsigned long long>(n) * perChunk;
        // Past INT_MAX the 32-bit first samples may wrap, and then the runs are no longer in order
        // for FirstChunkHolding.
        if (perChunk > static_cast<unsigned int>(INT_MAX) || placed > static_cast<unsigned long long>(INT_MAX))
            m_bChunksAscend = false;
        first += static_cast<unsigned int>(static_cast<unsigned long long>(n) * perChunk);  // wraps as the field does
        chunk += n;
    };
    // The rows' first-chunk numbers only measure how many chunks each row covers.
    for (int row = 0; row < rows && chunk < offsets; ++row) {
        // With first chunks 1 and 3 and 5 offsets, the first row covers 3 - 1 = 2 chunks and the
        // last one 5 - 3 + 1 = 3. A row that does not go forward covers none.
        const long long start = firstChunkOf(row);
        const long long covers =
            row + 1 < rows ? static_cast<long long>(firstChunkOf(row + 1)) - start : offsets - start + 1;
        if (covers <= 0) continue;
        const unsigned int stored = Be32At(table + static_cast<size_t>(row) * 12 + 4);
        // The last row read from the box stands for the chunks after its first one as
        // rows appended after it would.
        if (row + 1 == stsc->m_nStoredRows && stsc->m_nLastRowChunksTo > 0) {
            place(1, stsc->SoundSamplesPerChunk(row, stored));
            place(covers - 1, stsc->SoundSamplesPerChunk(stsc->m_nStoredRows, stored));
        } else {
            place(covers, stsc->SoundSamplesPerChunk(row, stored));
        }
    }
    // This counts the chunks the rows reach, which can be fewer than the offsets.
    m_nChunks = static_cast<size_t>(chunk);
}

unsigned int SoundIndex::SizeOf(size_t sample) const {
    if (sample >= m_nSized || sample >= m_nSizeRows) return 0;
    return Be32At(m_pSizes + sample * 4);
}

// Needs at least one run, so it must not be called on a track without sized samples. A sample past
// the end gets the last run.
const SoundIndex::TimeRun& SoundIndex::TimeRunOf(size_t sample) const {
    auto after = std::upper_bound(m_vTimeRuns.begin(), m_vTimeRuns.end(), sample,
                                  [](size_t s, const TimeRun& run) { return s < run.llFirstSample; });
    return *(after - 1);  // the first run starts at sample 0
}

unsigned long long SoundIndex::TimeOf(size_t sample) const {
    const TimeRun& run = TimeRunOf(sample);
    return run.llFirstTime + (sample - run.llFirstSample) * run.nDelta;
}

unsigned int SoundIndex::DurationOf(size_t sample) const { return TimeRunOf(sample).nDelta; }

// Finds the last run that starts at or before the time and divides within it. In a run from sample
// 3 at time 27 with durations of 5, time 33 gives 3 + 6 / 5 = 4. An index without runs gives 0.
size_t SoundIndex::LastSampleAtOrBefore(unsigned long long time) const {
    if (m_vTimeRuns.empty()) return 0;
    // Times never fall from one sample to the next.
    auto after = std::upper_bound(m_vTimeRuns.begin(), m_vTimeRuns.end(), time,
                                  [](unsigned long long t, const TimeRun& run) { return t < run.llFirstTime; });
    if (after == m_vTimeRuns.begin()) return 0;
    const TimeRun& run = *(after - 1);
    const unsigned long long end = after == m_vTimeRuns.end() ? m_nSized : after->llFirstSample;
    // Samples that last nothing share one time, so the last of them is the answer; this also
    // avoids a division by 0.
    if (run.nDelta == 0) return static_cast<size_t>(end - 1);
    const unsigned long long k = (time - run.llFirstTime) / run.nDelta;
    // The cut keeps the result inside the run and below the sized count.
    return static_cast<size_t>(std::min(run.llFirstSample + k, end - 1));
}

unsigned long long SoundIndex::OffsetOf(size_t chunk) const {
    if (chunk >= m_nOffsets) return ~0ULL;
    if (chunk >= m_nOffsetRows) return 0;  // counted but not held: the table reads 0
    const unsigned char* p = m_pOffsets + chunk * m_nOffsetBytes;
    return m_nOffsetBytes == 8 ? Be64At(p) : Be32At(p);
}

SoundIndex::Chunk SoundIndex::ChunkAt(size_t chunk) const {
    // An index past the last run fits no chunk, which makes the call below search.
    size_t run = m_vChunkRuns.size();
    return ChunkAt(chunk, &run);
}

// `runOf` remembers the run between calls. A caller that goes through the chunks in order finds it
// there or in the next run, and any other caller pays for a binary search. The chunk must be one
// the rows cover, or there may be no run to read.
SoundIndex::Chunk SoundIndex::ChunkAt(size_t chunk, size_t* runOf) const {
    auto holds = [&](size_t r) {
        return r < m_vChunkRuns.size() && m_vChunkRuns[r].nFirstChunk <= chunk &&
               chunk - m_vChunkRuns[r].nFirstChunk < m_vChunkRuns[r].nChunks;
    };
    if (!holds(*runOf)) {
        if (holds(*runOf + 1)) {
            ++*runOf;
        } else {
            auto after = std::upper_bound(m_vChunkRuns.begin(), m_vChunkRuns.end(), chunk,
                                          [](size_t c, const ChunkRun& r) { return c < r.nFirstChunk; });
            *runOf = static_cast<size_t>(after - m_vChunkRuns.begin()) - 1;
        }
    }
    const ChunkRun& run = m_vChunkRuns[*runOf];
    Chunk out;
    // Cut to 32 bits on purpose, to wrap in the same way as the first samples of the runs.
    out.nFirstSample =
        run.nFirstSample +
        static_cast<unsigned int>(static_cast<unsigned long long>(chunk - run.nFirstChunk) * run.nSamplesPerChunk);
    // A chunk without samples ends one before it starts.
    out.nLastSample = out.nFirstSample + run.nSamplesPerChunk - 1;
    out.llOffset = OffsetOf(chunk);
    return out;
}

// In a run from chunk 2 and sample 20 with 5 samples a chunk, sample 27 gives chunk 2 + 7 / 5 = 3.
// Chunk 0 is the answer whenever the search cannot be used or no chunk holds the sample, so 0 does
// not prove that the sample is there.
size_t SoundIndex::FirstChunkHolding(long long sample) const {
    if (!m_bChunksAscend || sample < 0) return 0;
    auto after = std::upper_bound(m_vChunkRuns.begin(), m_vChunkRuns.end(), sample,
                                  [](long long s, const ChunkRun& run) { return s < run.nFirstSample; });
    if (after == m_vChunkRuns.begin()) return 0;
    const ChunkRun& run = *(after - 1);
    if (run.nSamplesPerChunk == 0) return 0;
    const long long chunks = (sample - run.nFirstSample) / run.nSamplesPerChunk;
    if (chunks >= run.nChunks) return 0;
    return static_cast<size_t>(run.nFirstChunk + chunks);
}

// The size, offset, time and chunk boxes must all be there, as none is checked for null. Their
// inner tables may be absent; the row counts that guard them then stay at their defaults.
WalkTables::WalkTables(BoxSTBL* tables) {
    BoxSTSZ* stsz = tables->m_pSTSZ.get();
    m_nCommonSize = stsz->m_nConstSize;
    if (m_nCommonSize == 0 && stsz->m_pTable) {
        m_pSizes = stsz->m_pTable->m_pData.get();
        // Sizes past the rows the buffer holds count 0, as the table answers them.
        m_nListedSizes =
            std::min(stsz->m_nSampleCount, static_cast<unsigned int>(std::max(stsz->m_pTable->m_nSize, 0) / 4));
    }
    BoxSTCO* stco = tables->m_pSTCO.get();
    m_llChunks = std::max(stco->GetEntryCount(), 0);
    if (stco->m_pTable) {
        m_pOffsets = stco->m_pTable->m_pData.get();
        m_nOffsetBytes = stco->m_dwType == FourCC("co64") ? 8 : 4;
        m_nOffsetRows = static_cast<unsigned int>(std::max(stco->m_pTable->m_nSize, 0)) / m_nOffsetBytes;
    }
    BoxSTTS* stts = tables->m_pSTTS.get();
    m_pTimes = stts;
    m_bCommonDuration = stts->m_bConstDuration != 0;
    m_nCommonDuration = static_cast<unsigned int>(stts->m_nConstDuration);
    if (stts->m_pTable) {
        m_pTimeRows = stts->m_pTable->m_pData.get();
        m_nTimeRows = stts->m_nEntryCount;
    }
    BoxSTSC* stsc = tables->m_pSTSC.get();
    if (stsc->m_pTable) {
        m_pChunkRows = stsc->m_pTable->m_pData.get();
        m_nChunkRows = std::max(stsc->m_nEntryCount, 0);
    }
    // A divisor below 1 is not taken over, so SamplesPerChunkOf cannot divide by it.
    if (stsc->m_bPacketized && stsc->m_nPacketDivisor >= 1) m_nPacketDivisor = stsc->m_nPacketDivisor;
}

// Takes a 64-bit number because the cursor counts in that width; samples outside the list have
// size 0.
unsigned int WalkTables::SizeOf(long long sample) const {
    if (m_nCommonSize != 0) return m_nCommonSize;
    if (sample < 0 || sample >= m_nListedSizes) return 0;
    return Be32At(m_pSizes + static_cast<size_t>(sample) * 4);
}

// -1 for a chunk past the table: there is no such chunk. A stored offset of 2^63 or more
// is no negative one: it lies past the file, as every offset beyond the file's end does.
long long WalkTables::ChunkOffset(long long chunk) const {
    if (chunk < 0 || chunk >= m_llChunks) return -1;
    if (chunk >= m_nOffsetRows) return 0;  // counted but not held: the table reads 0
    const unsigned char* p = m_pOffsets + static_cast<size_t>(chunk) * m_nOffsetBytes;
    return OffsetOf(m_nOffsetBytes == 8 ? Be64At(p) : Be32At(p));
}

long long WalkTables::FirstChunkOf(int row) const {
    // Turns the file's numbering from 1 into one from 0. A stored 0 wraps and becomes -1 in the
    // cast, a chunk for which ChunkOffset also answers -1.
    return static_cast<int>(Be32At(m_pChunkRows + static_cast<size_t>(row) * 12) - 1u);
}

int WalkTables::SamplesPerChunkOf(int row) const {
    // A count of 2^31 or more turns negative here, and EnterChunkRow then treats it like a row
    // without samples.
    const int samples = static_cast<int>(Be32At(m_pChunkRows + static_cast<size_t>(row) * 12 + 4));
    return m_nPacketDivisor > 0 ? samples / m_nPacketDivisor : samples;
}

// The row is entered at the chunk the cursor stands on; the next row when the chunk
// count reaches its first chunk.
void WalkTables::EnterChunkRow(SampleCursor& cursor, int row) const {
    cursor.nChunkRow = row;
    cursor.nSamplesPerChunk = m_nChunkRows > 0 ? SamplesPerChunkOf(row) : 0;  // without rows one endless chunk
    // LLONG_MAX stands for a chunk that never ends: a row without samples would otherwise count
    // down from 0 and pass the test for 0 in Step.
    cursor.llChunkLeft = cursor.nSamplesPerChunk > 0 ? cursor.nSamplesPerChunk : LLONG_MAX;
    cursor.llRunChunksLeft = LLONG_MAX;
    if (row + 1 < m_nChunkRows && cursor.nSamplesPerChunk > 0) {
        const long long next = FirstChunkOf(row + 1);
        // With the cursor on chunk 0 and the next row starting at chunk 2, 2 chunks are left. A
        // next row that does not lie ahead leaves the count endless, so this row stays in force
        // for the rest of the track.
        if (next > cursor.llChunk) cursor.llRunChunksLeft = next - cursor.llChunk;
    }
}

void WalkTables::EnterTimeRow(SampleCursor& cursor, unsigned int row) const {
    // Rows with count 0 are skipped, because the countdown in Step takes 1 away before it compares
    // with 0.
    for (; row < m_nTimeRows; ++row) {
        const unsigned int count = Be32At(m_pTimeRows + static_cast<size_t>(row) * 8);
        if (count == 0) continue;
        cursor.nTimeRow = row;
        cursor.nDelta = Be32At(m_pTimeRows + static_cast<size_t>(row) * 8 + 4);
        cursor.llTimeLeft = count;
        return;
    }
    cursor.nTimeRow = m_nTimeRows;
    cursor.nDelta = 0;  // past the rows samples last nothing
    cursor.llTimeLeft = ULLONG_MAX;
}

// Puts the cursor on sample 0. The chunk must be set before EnterChunkRow, which measures the
// distance to the next row from it. The first offset is that of chunk 0, whichever chunk the first
// row names.
void WalkTables::Start(SampleCursor& cursor, int total) const {
    cursor = SampleCursor();
    cursor.nTotal = total;
    cursor.llChunk = m_nChunkRows > 0 ? FirstChunkOf(0) : 0;
    EnterChunkRow(cursor, 0);
    EnterTimeRow(cursor, 0);
    cursor.llOffset = ChunkOffset(0);
    cursor.nSize = static_cast<int>(SizeOf(0));
    cursor.nDuration = static_cast<int>(m_bCommonDuration ? m_nCommonDuration : cursor.nDelta);
}

// Moves one sample on by counting down what is left of the chunk, the chunk row and the time row,
// so that no search is needed. It returns false at the end or when the next sample has no place.
// Time, offset and counters have moved by then, but the sample number, size and duration are still
// those of the last sample.
bool WalkTables::Step(SampleCursor& cursor) const {
    // The chunk rows' count stops at the largest sample number.
    if (cursor.llStepSample < INT_MAX) {
        ++cursor.llStepSample;
        if (--cursor.llChunkLeft == 0) {
            ++cursor.llChunk;
            // Only a finite count can reach 0, and EnterChunkRow sets one only when there is a
            // further row, so the next row exists.
            if (--cursor.llRunChunksLeft == 0) {
                cursor.llRowFirstSample = cursor.llStepSample;
                EnterChunkRow(cursor, cursor.nChunkRow + 1);
            } else {
                cursor.llChunkLeft = cursor.nSamplesPerChunk;
            }
        }
        if (--cursor.llTimeLeft == 0) {
            // The first sample of the row is noted because Land needs it to work out how much of
            // the row was used.
            cursor.llTimeRowFirst = cursor.llStepSample;
            EnterTimeRow(cursor, cursor.nTimeRow + 1);
        }
    }
    // Durations and sizes are the tables' unsigned 32-bit values.
    cursor.llTime = WrapAdd(cursor.llTime, static_cast<unsigned int>(cursor.nDuration));
    if (cursor.llChunk == cursor.llSampleChunk) {
        // The next sample follows directly; a chunk that does not exist stays so.
        if (cursor.llOffset >= 0) cursor.llOffset = Add(cursor.llOffset, static_cast<unsigned int>(cursor.nSize));
    } else {
        cursor.llOffset = ChunkOffset(cursor.llChunk);
    }
    if (cursor.llOffset <= 0) return false;  // no such chunk
    // The test uses the counter, not nSample, which has not been moved yet.
    if (cursor.llStepSample >= cursor.nTotal) return false;
    cursor.nSize = static_cast<int>(SizeOf(cursor.llStepSample));
    cursor.nDuration = static_cast<int>(m_bCommonDuration ? m_nCommonDuration : cursor.nDelta);
    cursor.llSampleChunk = cursor.llChunk;
    cursor.nSample = static_cast<int>(cursor.llStepSample);
    return true;
}

// Moves the cursor to any sample and returns its time. Chunk and time rows are searched from those
// in force when the sample lies at or after their start, otherwise from the first row. With 10
// samples in each of chunks 0-1 and 5 from chunk 2 on, sample 27 lands in chunk 3, whose first
// sample is 25, with 3 samples left.
long long WalkTables::Land(SampleCursor& cursor, int sample) const {
    cursor.llTime = m_pTimes->GetPTS(sample);
    // The chunk row that holds the sample, from the row in force when it lies ahead.
    if (sample < cursor.llRowFirstSample) {
        cursor.llChunk = m_nChunkRows > 0 ? FirstChunkOf(0) : 0;
        cursor.llRowFirstSample = 0;
        EnterChunkRow(cursor, 0);
    } else {
        // Back to the start of the row in force.
        cursor.llChunk =
            cursor.llChunk - (cursor.nSamplesPerChunk > 0
                                  ? (cursor.llStepSample - cursor.llRowFirstSample) / cursor.nSamplesPerChunk
                                  : 0);
        // Entering the row again restores its full chunk count, which was measured from its start;
        // the chunk must be set back first.
        EnterChunkRow(cursor, cursor.nChunkRow);
    }
    for (;;) {
        const long long perChunk = cursor.nSamplesPerChunk;
        // Whole rows are skipped while the sample lies beyond them. An endless row or one without
        // samples holds all that follows and ends the search.
        if (perChunk <= 0 || cursor.llRunChunksLeft == LLONG_MAX ||
            sample - cursor.llRowFirstSample < cursor.llRunChunksLeft * perChunk)
            break;
        cursor.llRowFirstSample += cursor.llRunChunksLeft * perChunk;
        cursor.llChunk += cursor.llRunChunksLeft;
        EnterChunkRow(cursor, cursor.nChunkRow + 1);
    }
    long long chunkFirst = cursor.llRowFirstSample;
    if (cursor.nSamplesPerChunk > 0) {
        const long long chunks = (sample - cursor.llRowFirstSample) / cursor.nSamplesPerChunk;
        cursor.llChunk += chunks;
        if (cursor.llRunChunksLeft != LLONG_MAX) cursor.llRunChunksLeft -= chunks;
        chunkFirst += chunks * cursor.nSamplesPerChunk;
        // Counts the sample landed on as well, because Step takes it off when it leaves it.
        cursor.llChunkLeft = cursor.nSamplesPerChunk - (sample - chunkFirst);
    }
    // The time row that holds it, likewise.
    if (sample < cursor.llTimeRowFirst) {
        cursor.llTimeRowFirst = 0;
        EnterTimeRow(cursor, 0);
    } else if (cursor.nTimeRow < m_nTimeRows) {
        // Adding back the samples used restores the row's full count: standing on the second of 3
        // samples, 2 are left and 1 was used. This needs the old step sample, which is why that is
        // not replaced until further down.
        cursor.llTimeLeft =
            cursor.llTimeLeft + static_cast<unsigned long long>(cursor.llStepSample - cursor.llTimeRowFirst);
    }
    // For rows of 3 and 2 samples and sample 4, the first row is passed because 4 >= 3; the second
    // starts at sample 3 and has 2 - 1 = 1 left.
    while (cursor.nTimeRow < m_nTimeRows &&
           static_cast<unsigned long long>(sample - cursor.llTimeRowFirst) >= cursor.llTimeLeft) {
        cursor.llTimeRowFirst += static_cast<long long>(cursor.llTimeLeft);
        EnterTimeRow(cursor, cursor.nTimeRow + 1);
    }
    if (cursor.nTimeRow < m_nTimeRows)
        cursor.llTimeLeft -= static_cast<unsigned long long>(sample - cursor.llTimeRowFirst);
    cursor.llStepSample = sample;

    cursor.llOffset = ChunkOffset(cursor.llChunk);
    cursor.llSampleChunk = cursor.llChunk;
    cursor.nSample = sample;
    unsigned long long before = 0;
    if (m_nCommonSize != 0) {
        before = static_cast<unsigned long long>(sample - chunkFirst) * m_nCommonSize;
    } else {
        // Goes through the sizes from the chunk's start to the sample, so a large chunk costs
        // time. Samples past the listed sizes would add 0 and are left out.
        for (long long i = std::max(chunkFirst, 0LL); i < std::min<long long>(sample, m_nListedSizes); ++i)
            before += SizeOf(i);
    }
    // A chunk that does not exist keeps its -1; adding sizes would make it look like a real
    // position.
    if (cursor.llOffset >= 0) cursor.llOffset = WrapAdd(cursor.llOffset, static_cast<long long>(before));
    cursor.nSize = static_cast<int>(SizeOf(sample));
    cursor.nDuration = static_cast<int>(m_bCommonDuration ? m_nCommonDuration : cursor.nDelta);
    return cursor.llTime;
}
