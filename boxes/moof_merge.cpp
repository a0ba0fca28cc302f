// Folding movie fragments into the movie box's sample tables. After merging, a track
// looks as if its movie box had described every sample from the start: each run of a
// track fragment becomes one chunk, and durations, sizes and sync marks are appended
// sample by sample, and so are composition offsets.
#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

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
unsigned int RunSamples(const TrunRun& run, const BoxSTBL* stbl, unsigned int size, unsigned long long start,
                        long long fileBytes) {
    unsigned int count = run.nSampleCount;
    if (stbl) count = std::min(count, SamplesRoom(stbl));
    if (run.HasRows()) return count;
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

// Sums what a track fragment says of its samples' encryption; the first fragment whose
// senc, saiz and runs count different samples is remembered.
void NoteEncryption(const SampleEncryptionBoxes& boxes, unsigned long long runSamples, FragmentEncryption* out) {
    ++out->nFragments;
    out->llAllRunSamples += runSamples;
    out->nWithSenc += boxes.bSenc;
    out->nWithSaiz += boxes.bSaiz;
    out->nWithSaio += boxes.bSaio;
    if (boxes.bSenc) {
        out->llSencSamples += boxes.nSencSamples;
        out->llRunSamples += runSamples;
        out->nFittingIvSizes &= boxes.nFittingIvSizes;
    }
    const bool mismatch =
        (boxes.bSenc && boxes.nSencSamples != runSamples) ||
        (boxes.bSaiz && boxes.bSenc && boxes.nSaizSamples != boxes.nSencSamples) ||
        (boxes.bSaiz && boxes.bSenc && boxes.llSaizBytes != static_cast<unsigned long long>(boxes.llSencBytes));
    if (mismatch && out->nFirstMismatch == 0) out->nFirstMismatch = out->nFragments;
}

FragmentDecodeTime DecodeTimeOf(const BoxTRAF& traf) {
    FragmentDecodeTime time;
    time.bPresent = traf.m_bHasDecodeTime;
    time.llTime = traf.m_llDecodeTime;
    return time;
}

}  // namespace

bool BoxMOOF::BeginMerge(Mp4Context* ctx, BoxMOOV* moov) {
    if (!ctx || !moov || !moov->m_pMVEX) return false;
    m_llFileBytes = ctx->m_llFileBytes;
    m_pBudget = ctx;
    m_llTrackDataEnd = -1;
    return true;
}

void BoxMOOF::NoteTrackEncryption(BoxMOOV* moov, const BoxTFHD* tfhd, const SampleEncryptionBoxes& boxes,
                                  const TrunRun* runs, size_t runCount) {
    if (!tfhd) return;
    auto found = moov->m_mapTracks.find(static_cast<int>(tfhd->m_nTrackID));
    BoxSTBL* stbl = found != moov->m_mapTracks.end() ? found->second->Tables() : nullptr;
    if (!stbl || !moov->m_pMVEX->FindTREX(tfhd->m_nTrackID)) return;
    unsigned long long runSamples = 0;
    for (size_t i = 0; i < runCount; ++i) runSamples += runs[i].nSampleCount;
    NoteEncryption(boxes, runSamples, &stbl->m_stFragmentEncryption);
}

bool BoxMOOF::MergeTrackFragment(Mp4Context* ctx, BoxMOOV* moov, const BoxTFHD* tfhd,
                                 const FragmentDecodeTime& decodeTime, const TrunRun* runs, size_t runCount,
                                 long long trafOffset) {
    // The first track fragment that cannot be placed ends the merge of this fragment.
    if (!tfhd) return false;
    unsigned int trackID = tfhd->m_nTrackID;
    auto found = moov->m_mapTracks.find(static_cast<int>(trackID));
    BoxTRAK* trak = found != moov->m_mapTracks.end() ? found->second.get() : nullptr;
    BoxTREX* trex = moov->m_pMVEX->FindTREX(trackID);
    if (!trak || !trex) return false;
    // Defaults or offsets the file does not hold would place and size samples anywhere.
    const char* lacks = !tfhd->m_bComplete   ? "the tfhd lacks fields its flags name"
                        : !trex->m_bComplete ? "the track's trex lacks fields"
                        : !MergeRuns(trak, *tfhd, decodeTime, runs, runCount, trex)
                            ? "a trun lacks fields its flags name or rows it declares"
                            : nullptr;
    if (lacks) {
        ctx->m_bFragmentCut = true;
        const bool first = ctx->m_Problems.FirstTolerated().Empty();
        ctx->m_Problems.Report(ReadFailure::kFragmentCut,
                               std::string(lacks) + ": the samples from there on are left out");
        if (first) ctx->m_Problems.AttachBox(FourCC("traf"), trafOffset);
        return false;
    }
    return true;
}

void BoxMOOF::MergeFragment(Mp4Context* ctx, BoxMOOV* moov) {
    if (!BeginMerge(ctx, moov)) return;
    m_nSequence = m_pMFHD ? m_pMFHD->m_nSequenceNumber : 0;
    for (ProtectionSystem& system : m_vProtectionSystems)
        if (ctx->m_vProtectionSystems.size() < kMaxProtectionSystems) ctx->m_vProtectionSystems.push_back(system);
    std::vector<TrunRun> runs;
    for (const auto& traf : m_vTRAF) {
        runs.clear();
        for (const auto& run : traf->m_vTRUN) runs.push_back(run->Run());
        NoteTrackEncryption(moov, traf->m_pTFHD.get(), traf->m_stEncryption, runs.data(), runs.size());
        if (!MergeTrackFragment(ctx, moov, traf->m_pTFHD.get(), DecodeTimeOf(*traf), runs.data(), runs.size(), -1))
            return;
    }
}

bool BoxMOOF::MergeRuns(BoxTRAK* trak, const BoxTFHD& tfhd, const FragmentDecodeTime& decodeTime, const TrunRun* runs,
                        size_t runCount, BoxTREX* trex) {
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

    if (stbl) stbl->BeginFragment(m_llFileOffset, m_nSequence, decodeTime.bPresent, decodeTime.llTime);
    bool whole = true;
    for (size_t r = 0; r < runCount; ++r) {
        const TrunRun* run = &runs[r];
        // Without its count or data offset no sample of the run has a place; a run cut
        // among its rows keeps the whole rows it holds, and no run follows it.
        if (!run->bHeaderComplete) {
            whole = false;
            break;
        }
        const unsigned int tr = run->dwFlags;
        // Offsets wrap like the unsigned values they are.
        const unsigned long long start =
            (tr & BoxTRUN::kDataOffset)
                ? base + static_cast<unsigned long long>(static_cast<long long>(run->nDataOffset))
                : next;
        unsigned int count = RunSamples(*run, stbl, defaultSize, start, m_llFileBytes);
        // Many small runs in many fragments must not add up past what the file holds.
        if (m_pBudget) count = m_pBudget->TakeSamples(count);
        unsigned long long end = start;
        if (!stbl && !run->HasRows()) {
            // Nothing to append to: only where the run's data ends matters.
            next = start + static_cast<unsigned long long>(count) * defaultSize;
            if (!run->bComplete) {
                whole = false;
                break;
            }
            continue;
        }
        // Equal durations in a row are appended at once: one time row, one count.
        unsigned int pendingDuration = 0;
        unsigned int pendingTimes = 0;
        for (unsigned int i = 0; i < count; ++i) {
            const tagTrunItem item = run->HasRows() ? run->Item(i) : kNoFields;
            const unsigned int duration = (tr & BoxTRUN::kSampleDuration) ? item.m_nDuration : defaultDuration;
            const unsigned int size = (tr & BoxTRUN::kSampleSize) ? item.m_nSize : defaultSize;
            unsigned int flags = defaultFlags;
            if (tr & BoxTRUN::kSampleFlags)
                flags = item.m_dwFlags;
            else if (i == 0 && (tr & BoxTRUN::kFirstSampleFlags))
                flags = run->dwFirstSampleFlags;

            if (stsz) stsz->AppendSize(size);
            if (stts) {
                if (pendingTimes > 0 && duration != pendingDuration) {
                    stts->AppendTimes(pendingDuration, pendingTimes);
                    pendingTimes = 0;
                }
                pendingDuration = duration;
                ++pendingTimes;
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
        if (stts && pendingTimes > 0) {
            stts->AppendTimes(pendingDuration, pendingTimes);
            // The sound path's packet count follows once per run, not per sample.
            stts->NoteSoundRows();
        }
        if (stbl) stbl->AppendCompositionOffsets(*run, count);
        next = end;
        if (!run->bComplete) {
            whole = false;
            break;
        }
    }
    m_llTrackDataEnd = static_cast<long long>(next);
    return whole;
}
