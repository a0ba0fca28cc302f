// Folding movie fragments into the movie box's sample tables. After merging, a track
// looks as if its movie box had described every sample from the start: each run of a
// track fragment becomes one chunk, and durations, sizes and sync marks are appended
// sample by sample, and so are composition offsets.
#include <algorithm>
#include <climits>
#include <memory>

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

// How many more samples the track's tables can count: their sample totals are
// signed 32-bit and must not overflow, whatever a fragment claims.
unsigned int SamplesRoom(const BoxSTBL* stbl) {
    long long held = 0;
    if (stbl->m_pSTTS) held = std::max<long long>(held, stbl->m_pSTTS->GetTotalSamples());
    if (stbl->m_pSTSZ) held = std::max<long long>(held, stbl->m_pSTSZ->GetSampleCount());
    return held >= INT_MAX ? 0u : static_cast<unsigned int>(INT_MAX - held);
}

// Samples of a run to merge. A run with per-sample fields has as many as it has rows
// for. One without them costs a few bytes whatever its count: its samples of `size`
// bytes from `start` on are as many as the file can hold, and never fewer than the
// fixed limit, which alone bounds empty samples and files of unknown size.
unsigned int RunSamples(const BoxTRUN& run, const BoxSTBL* stbl, unsigned int size, unsigned long long start,
                        long long fileBytes) {
    unsigned int count = run.m_nSampleCount;
    if (stbl) count = std::min(count, SamplesRoom(stbl));
    if (run.m_pItems) return count;
    unsigned long long bound = kMaxSamplesPerBareRun;
    if (size > 0 && fileBytes > 0 && start < static_cast<unsigned long long>(fileBytes)) {
        // Samples whose first byte lies in the file.
        unsigned long long held = (static_cast<unsigned long long>(fileBytes) - start + size - 1) / size;
        bound = std::max(bound, held);
    }
    return static_cast<unsigned int>(std::min<unsigned long long>(count, bound));
}

const tagTrunItem kNoFields = {0, 0, 0, 0};

// A track without a sync table has had only sync samples. Its first sample that is not
// one starts the table, which lists every sample before it; null when it cannot grow.
BoxSTSS* StartSyncTable(BoxSTBL* stbl, unsigned int samplesBefore) {
    auto stss = std::make_unique<BoxSTSS>();
    if (!stss->AppendRAPs(1, samplesBefore)) return nullptr;
    stbl->m_pSTSS = std::move(stss);
    return stbl->m_pSTSS.get();
}

}  // namespace

void BoxMOOF::MergeFragment(Mp4Context* ctx, BoxMOOV* moov) {
    if (!ctx || !moov || !moov->m_pMVEX) return;
    m_llFileBytes = ctx->m_llFileBytes;
    m_pBudget = ctx;
    m_llTrackDataEnd = -1;
    for (const auto& traf : m_vTRAF) {
        // The first track fragment that cannot be placed ends the merge of this fragment.
        if (!traf->m_pTFHD) return;
        unsigned int trackID = traf->m_pTFHD->m_nTrackID;
        auto found = moov->m_mapTracks.find(static_cast<int>(trackID));
        BoxTRAK* trak = found != moov->m_mapTracks.end() ? found->second.get() : nullptr;
        BoxTREX* trex = moov->m_pMVEX->FindTREX(trackID);
        if (!trak || !trex) return;
        // Defaults or offsets the file does not hold would place and size samples anywhere.
        if (!traf->m_pTFHD->m_bComplete || !trex->m_bComplete || !MergeTrack(trak, traf.get(), trex)) {
            ctx->m_bFragmentCut = true;
            return;
        }
    }
}

bool BoxMOOF::MergeTrack(BoxTRAK* trak, BoxTRAF* traf, BoxTREX* trex) {
    if (!trak || !traf || !trex || !traf->m_pTFHD) return true;
    const BoxTFHD& tfhd = *traf->m_pTFHD;
    const unsigned int tf = tfhd.m_dwFlags;

    // The track fragment's header overrides the track's defaults field by field.
    const unsigned int descIndex = (tf & BoxTFHD::kDescIndex) ? tfhd.m_nDescIndex : trex->m_nDescIndex;
    const unsigned int defaultDuration =
        (tf & BoxTFHD::kDefaultDuration) ? tfhd.m_nDefaultDuration : trex->m_nDefaultDuration;
    const unsigned int defaultSize = (tf & BoxTFHD::kDefaultSize) ? tfhd.m_nDefaultSize : trex->m_nDefaultSize;
    const unsigned int defaultFlags = (tf & BoxTFHD::kDefaultFlags) ? tfhd.m_dwDefaultFlags : trex->m_dwDefaultFlags;
    // Data offsets count from the base data offset. Without one they count from the
    // moof box's first byte for the first track fragment (and for every one that says
    // default-base-is-moof); any later one continues after the data of the one before.
    const unsigned long long moofStart = static_cast<unsigned long long>(m_llFileOffset);
    unsigned long long base = moofStart;
    if (tf & BoxTFHD::kBaseDataOffset)
        base = tfhd.m_llBaseDataOffset;
    else if (!(tf & BoxTFHD::kDefaultBaseIsMoof) && m_llTrackDataEnd >= 0)
        base = static_cast<unsigned long long>(m_llTrackDataEnd);
    // A run without a data offset starts where the run before it ended.
    unsigned long long next = base;

    BoxSTBL* stbl = trak->Tables();
    BoxSTTS* stts = stbl ? stbl->m_pSTTS.get() : nullptr;
    BoxSTSZ* stsz = stbl ? stbl->m_pSTSZ.get() : nullptr;
    BoxSTSS* stss = stbl ? stbl->m_pSTSS.get() : nullptr;
    BoxSTSC* stsc = stbl ? stbl->m_pSTSC.get() : nullptr;
    BoxSTCO* stco = stbl ? stbl->m_pSTCO.get() : nullptr;

    if (stbl)
        stbl->BeginFragment(m_llFileOffset, m_pMFHD ? m_pMFHD->m_nSequenceNumber : 0, traf->m_bHasDecodeTime,
                            traf->m_llDecodeTime);
    bool whole = true;
    for (const auto& run : traf->m_vTRUN) {
        // Without its count or data offset no sample of the run has a place; a run cut
        // among its rows keeps the whole rows it holds, and no run follows it.
        if (!run->m_bHeaderComplete) {
            whole = false;
            break;
        }
        const unsigned int tr = run->m_dwFlags;
        // Offsets wrap like the unsigned values they are.
        const unsigned long long start =
            (tr & BoxTRUN::kDataOffset)
                ? base + static_cast<unsigned long long>(static_cast<long long>(run->m_nDataOffset))
                : next;
        unsigned int count = RunSamples(*run, stbl, defaultSize, start, m_llFileBytes);
        // Many small runs in many fragments must not add up past what the file holds.
        if (m_pBudget) count = m_pBudget->TakeSamples(count);
        unsigned long long end = start;
        if (!stbl && !run->m_pItems) {
            // Nothing to append to: only where the run's data ends matters.
            next = start + static_cast<unsigned long long>(count) * defaultSize;
            if (!run->m_bComplete) {
                whole = false;
                break;
            }
            continue;
        }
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
                // The sound path's packet count follows once per run, not per sample.
                if (i + 1 == count) stts->NoteSoundRows();
            }
            if (i == 0) {
                // Each run opens a chunk of its own, numbered after the chunks the
                // table really has: the last row may stand for many of them.
                if (stco) stco->AppendChunk(start);
                if (stsc) {
                    if (stco)
                        stsc->AppendSampleToChunk(descIndex, count, static_cast<unsigned int>(stco->GetEntryCount()));
                    else
                        stsc->AppendSampleToChunk(descIndex, count);
                }
            }
            end += size;
            if (stsz) {
                const unsigned int number = stsz->GetSampleCount();  // this sample's, 1-based
                stbl->AppendSampleFlags(number - 1, flags);
                if (!(flags & BoxTRUN::kSampleIsNotSync)) {
                    if (stss) stss->AppendRAP(number);
                } else if (!stss) {
                    stss = StartSyncTable(stbl, number - 1);
                }
            }
        }
        if (stbl) stbl->AppendCompositionOffsets(*run, count);
        next = end;
        if (!run->m_bComplete) {
            whole = false;
            break;
        }
    }
    m_llTrackDataEnd = static_cast<long long>(next);
    return whole;
}
