// Folding movie fragments into the movie box's sample tables. After merging, a track
// looks as if its movie box had described every sample from the start: each run of a
// track fragment becomes one chunk, and durations, sizes and sync marks are appended
// sample by sample. Composition offsets are dropped, as everywhere in the walk.
#include <algorithm>
#include <climits>

#include "boxes/limits.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moof.h"
#include "boxes/moov.h"
#include "boxes/mvex.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/trak.h"

namespace {

// The sample tables of a track, or null when any box on the way is missing.
BoxSTBL* TablesOf(BoxTRAK* trak) {
    if (!trak->m_pMDIA || !trak->m_pMDIA->m_pMINF) return nullptr;
    return trak->m_pMDIA->m_pMINF->m_pSTBL;
}

// How many more samples the track's tables can count: their sample totals are
// signed 32-bit and must not overflow, whatever a fragment claims.
unsigned int SamplesRoom(const BoxSTBL* stbl) {
    long long held = 0;
    if (stbl->m_pSTTS) held = std::max<long long>(held, stbl->m_pSTTS->GetTotalSamples());
    if (stbl->m_pSTSZ) held = std::max<long long>(held, stbl->m_pSTSZ->GetSampleCount());
    return held >= INT_MAX ? 0u : static_cast<unsigned int>(INT_MAX - held);
}

// Samples of a run to merge. A run with per-sample fields has as many as it has rows
// for; one without them only its (already limited) count, which is limited again
// here for runs that were not read from a file.
unsigned int RunSamples(const BoxTRUN& run, const BoxSTBL* stbl) {
    unsigned int count = std::min(run.m_nSampleCount, SamplesRoom(stbl));
    if (!run.m_pItems) count = std::min(count, kMaxSamplesPerBareRun);
    return count;
}

const tagTrunItem kNoFields = {0, 0, 0, 0};

}  // namespace

void BoxMOOF::MergeFragment(Mp4Context* ctx, BoxMOOV* moov) {
    if (!ctx || !moov || !moov->m_pMVEX) return;
    for (const auto& traf : m_vTRAF) {
        // The first track fragment that cannot be placed ends the merge of this fragment.
        if (!traf->m_pTFHD) return;
        unsigned int trackID = traf->m_pTFHD->m_nTrackID;
        auto found = moov->m_mapTracks.find(static_cast<int>(trackID));
        BoxTRAK* trak = found != moov->m_mapTracks.end() ? found->second : nullptr;
        BoxTREX* trex = moov->m_pMVEX->FindTREX(trackID);
        if (!trak || !trex) return;
        MergeTrack(trak, traf.get(), trex);
    }
}

void BoxMOOF::MergeTrack(BoxTRAK* trak, BoxTRAF* traf, BoxTREX* trex) {
    if (!trak || !traf || !trex || !traf->m_pTFHD) return;
    const BoxTFHD& tfhd = *traf->m_pTFHD;
    const unsigned int tf = tfhd.m_dwFlags;

    // The track fragment's header overrides the track's defaults field by field.
    const unsigned int descIndex = (tf & BoxTFHD::kDescIndex) ? tfhd.m_nDescIndex : trex->m_nDescIndex;
    const unsigned int defaultDuration =
        (tf & BoxTFHD::kDefaultDuration) ? tfhd.m_nDefaultDuration : trex->m_nDefaultDuration;
    const unsigned int defaultSize = (tf & BoxTFHD::kDefaultSize) ? tfhd.m_nDefaultSize : trex->m_nDefaultSize;
    const unsigned int defaultFlags = (tf & BoxTFHD::kDefaultFlags) ? tfhd.m_dwDefaultFlags : trex->m_dwDefaultFlags;
    // Data offsets count from the base data offset, or without one from the first byte
    // of the moof box (what default-base-is-moof writers rely on). A run without a data
    // offset follows the data of the runs before it in this track fragment.
    const bool hasBase = (tf & BoxTFHD::kBaseDataOffset) != 0;
    const unsigned long long base =
        hasBase ? tfhd.m_llBaseDataOffset : static_cast<unsigned long long>(m_llFileOffset);
    unsigned int dataSum = 0;

    BoxSTBL* stbl = TablesOf(trak);
    if (!stbl) return;
    BoxSTTS* stts = stbl->m_pSTTS;
    BoxSTSZ* stsz = stbl->m_pSTSZ;
    BoxSTSS* stss = stbl->m_pSTSS;
    BoxSTSC* stsc = stbl->m_pSTSC;
    BoxSTCO* stco = stbl->m_pSTCO;

    for (const auto& run : traf->m_vTRUN) {
        const unsigned int tr = run->m_dwFlags;
        const unsigned int count = RunSamples(*run, stbl);
        for (unsigned int i = 0; i < count; ++i) {
            const tagTrunItem& item = run->m_pItems ? run->m_pItems[i] : kNoFields;
            const unsigned int duration = (tr & BoxTRUN::kSampleDuration) ? item.m_nDuration : defaultDuration;
            const unsigned int size = (tr & BoxTRUN::kSampleSize) ? item.m_nSize : defaultSize;
            unsigned int flags = defaultFlags;
            if (tr & BoxTRUN::kSampleFlags)
                flags = item.m_dwFlags;
            else if (i == 0 && (tr & BoxTRUN::kFirstSampleFlags))
                flags = run->m_dwFirstSampleFlags;

            if (stsz) stsz->AppendSize(size);
            if (stts) {
                stts->AppendTime(duration);
                // The sound copy of the time table follows once per run, not per sample.
                if (i + 1 == count) stts->OptimizeAudio();
            }
            if (i == 0) {
                // Each run opens a chunk of its own.
                unsigned long long offset =
                    base + ((tr & BoxTRUN::kDataOffset)
                                ? static_cast<unsigned long long>(static_cast<long long>(run->m_nDataOffset))
                                : dataSum);
                if (stco) stco->AppendChunk(offset);
                if (stsc) stsc->AppendSampleToChunk(descIndex, count);
            }
            dataSum += size;  // wraps like the 32-bit sum it is
            // Without an stss every sample is a sync sample already.
            if (!(flags & BoxTRUN::kSampleIsNotSync) && stss && stsz) stss->AppendRAP(stsz->GetSampleCount());
        }
    }
}
