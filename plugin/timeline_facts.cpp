// The time-line entry points (plugin/mp4_timeline.h): each sample's times and marks,
// the sample descriptions and the track fragments, read from the sample index. Nothing
// here moves the handle's delivery positions.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "boxes/mdia.h"
#include "boxes/presentation.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stsd.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"
#include "demux/mp4_demux.h"
#include "plugin/exports.h"
#include "plugin/file_facts.h"
#include "plugin/mp4_timeline.h"
#include "plugin/versioned_record.h"

namespace {

// The handle is an untyped pointer, so the exported functions test it for null before they come
// here.
Mp4Demux* DemuxOf(void* handle) { return static_cast<Mp4Demux*>(handle); }

// Without edits, or when either timescale is missing, the default-built timeline is used, since
// edits can only be mapped with both the movie's and the media's units known.
PresentationTimeline TimelineOf(BoxTRAK& track) {
    const int mediaTimescale = track.m_pMDIA ? track.m_pMDIA->GetTimescale() : 0;
    if (!track.m_bHasEdits || track.m_nMovieTimescale <= 0 || mediaTimescale <= 0) return PresentationTimeline();
    return PresentationTimeline(track.m_vEdits, track.m_nMovieTimescale, mediaTimescale);
}

void FillSample(const SampleIndex& index, const PresentationTimeline& timeline, int timescale, unsigned int sample,
                const SampleFacts& facts, MP4_SAMPLE_FACTS2* out) {
    // Clearing by the host's size, not by this build's, also zeroes fields that a newer header
    // added at the end. cbSize must therefore hold the right stride before this call.
    ClearKeepingSize(out, out->cbSize);  // the host's stride
    out->nSample = sample;
    out->llOffset = facts.llOffset;
    out->nSize = facts.nSize;
    out->nDuration = facts.nDuration;
    out->llDecodeTime = facts.llDecodeTime;
    out->nCompositionOffset = index.CompositionOffset(sample);
    // Composition time is decode time plus offset, in media ticks: 3000 with an offset of 1000
    // gives 4000. Only then does the edit timeline map it to presentation time and say whether the
    // sample is cut.
    const long long composition = AddTicks(facts.llDecodeTime, out->nCompositionOffset);
    const Presentation presented = timeline.Present(composition, facts.nDuration);
    out->llCompositionTime = composition;
    out->llPresentationTicks = presented.llTime;
    out->llPresentationTime = ToHostTime(presented.llTime, timescale);
    // The end is summed in ticks and converted once, so a next sample that starts at that tick
    // gets exactly the same host time. Adding two converted values could leave a gap from
    // rounding.
    out->llPresentationEnd = ToHostTime(AddTicks(presented.llTime, facts.nDuration), timescale);
    out->bDiscard = presented.bDiscard;
    out->bKeyFrame = facts.bKeyFrame;
    out->bRecoveryPoint = index.IsRecoveryPoint(sample);
    out->dwSampleFlags = index.SampleFlags(sample);
    const unsigned int leading = SampleIndex::IsLeading(out->dwSampleFlags);
    // In the file format's is_leading field, 1 and 3 both mark a leading sample, undecodable and
    // decodable after a seek; 0 is unknown and 2 is not leading.
    out->bLeading = leading == 1 || leading == 3;
    out->bMissing = facts.bMissing;
    out->nDescriptionIndex = index.DescriptionIndex(sample);
    const SampleIndex::Groups groups = index.GroupsOf(sample);
    // Without a roll or pre-roll group the distance stays at the zero set by the clearing above.
    if (groups.bRoll || groups.bPreRoll) out->nRollDistance = groups.nRollDistance;
}

}  // namespace

extern "C" {

// Fills up to count records from sample number first and returns how many were filled. Only the
// first record's cbSize is read; it is the stride for the whole array, so the host's records may
// be larger than this build's.
MP4_EXPORT int Mp4GetSamplesEx(void* handle, unsigned int trackID, unsigned int first, MP4_SAMPLE_FACTS2* samples,
                               int count) {
    if (!handle || !samples || count <= 0 || samples->cbSize < sizeof(MP4_SAMPLE_FACTS2)) return 0;
    Mp4Demux* demux = DemuxOf(handle);
    BoxTRAK* track = TrackBoxOf(demux, trackID);
    BoxSTBL* tables = TablesOf(track);
    if (!tables) return 0;
    const unsigned int stride = samples->cbSize;
    const SampleIndex& index = tables->Index();
    const PresentationTimeline timeline = TimelineOf(*track);
    const int timescale = track->m_pMDIA->GetTimescale();
    // Working in steps bounds the scratch buffer whatever count is: 2500 samples are read as 1024,
    // 1024 and 452.
    constexpr int kStep = 1024;
    std::vector<SampleFacts> filled(kStep);
    int done = 0;
    while (done < count) {
        const unsigned int from = first + static_cast<unsigned int>(done);
        // The unsigned sum wraps past its largest value: first 0xFFFFFFFF with one record done
        // gives 0, which would restart at the low numbers.
        if (from < first) break;  // past every number a sample can have
        const int step = index.Get(from, filled.data(), std::min(count - done, kStep), demux->GetFileSize());
        for (int i = 0; i < step; ++i) {
            // The address is computed in bytes from the host's stride, because plain array
            // indexing would use this build's record size.
            auto* out = reinterpret_cast<MP4_SAMPLE_FACTS2*>(reinterpret_cast<unsigned char*>(samples) +
                                                             static_cast<size_t>(done + i) * stride);
            // Must come before FillSample, which clears as many bytes as cbSize says. The host
            // need not set it in later records.
            out->cbSize = stride;
            FillSample(index, timeline, timescale, from + static_cast<unsigned int>(i), filled[i], out);
        }
        // The index has no more samples to give; the records filled so far still count.
        if (step <= 0) break;
        done += step;
    }
    return done;
}

// Descriptions are numbered from 1. A null config or a zero capacity is allowed and skips the
// copy.
MP4_EXPORT int Mp4GetSampleDescription(void* handle, unsigned int trackID, unsigned int index,
                                       MP4_SAMPLE_DESCRIPTION* description, unsigned char* config, int capacity) {
    if (!handle || !description || description->cbSize < sizeof(MP4_SAMPLE_DESCRIPTION)) return 0;
    BoxSTBL* tables = TablesOf(TrackBoxOf(DemuxOf(handle), trackID));
    if (!tables || !tables->m_pSTSD) return 0;
    const std::vector<SampleDescription>& listed = tables->m_pSTSD->Descriptions();
    ClearKeepingSize(description, description->cbSize);
    // Set before the index is checked, so a call with index 0 returns 0 and still tells the host
    // how many descriptions there are.
    description->nDescriptionCount = static_cast<unsigned int>(listed.size());
    if (index < 1 || index > listed.size()) return 0;
    const SampleDescription& entry = listed[index - 1];
    description->nIndex = index;
    description->dwFormat = entry.dwFormat;
    description->dwConfig = entry.dwConfig;
    // This is the full size even if less is copied: a 40-byte configuration with a capacity of 16
    // copies 16 bytes, reports 40 and returns 1, so the host can ask again with a larger buffer.
    description->nConfigSize = static_cast<unsigned int>(entry.vConfig.size());
    tables->Index().DescriptionSpan(index, &description->nFirstSample, &description->nSampleCount);
    if (config && capacity > 0 && !entry.vConfig.empty())
        std::memcpy(config, entry.vConfig.data(), std::min(entry.vConfig.size(), static_cast<size_t>(capacity)));
    return 1;
}

// Unlike sample descriptions, fragments are numbered from 0. With three of them, index 3 returns 0
// but still reports the count of 3.
MP4_EXPORT int Mp4GetTrackFragment(void* handle, unsigned int trackID, unsigned int index,
                                   MP4_TRACK_FRAGMENT* fragment) {
    if (!handle || !fragment || fragment->cbSize < sizeof(MP4_TRACK_FRAGMENT)) return 0;
    BoxSTBL* tables = TablesOf(TrackBoxOf(DemuxOf(handle), trackID));
    if (!tables) return 0;
    const std::vector<SampleIndex::Fragment>& fragments = tables->Index().Fragments();
    ClearKeepingSize(fragment, fragment->cbSize);
    fragment->nFragmentCount = static_cast<unsigned int>(fragments.size());
    if (index >= fragments.size()) return 0;
    const SampleIndex::Fragment& merged = fragments[index];
    fragment->llMoofOffset = merged.llMoofOffset;
    fragment->nSequenceNumber = merged.nSequence;
    fragment->nFirstSample = merged.nFirstSample;
    fragment->nSampleCount = merged.nSamples;
    fragment->bHasDecodeTime = merged.bHasDecodeTime;
    fragment->llDecodeTime = merged.llDecodeTime;
    fragment->llSummedDecodeTime = merged.llSummedTime;
    // The gap is the fragment's stated decode time less the sum of the durations before it: 90000
    // against 87000 gives 3000. The stated time is unsigned, so it is capped before the cast,
    // which could otherwise turn it negative. Without a stated time the gap stays 0, and
    // bHasDecodeTime tells that apart from a true 0.
    if (merged.bHasDecodeTime)
        fragment->llDecodeTimeGap = SubTicks(
            static_cast<long long>(std::min<unsigned long long>(merged.llDecodeTime, LLONG_MAX)), merged.llSummedTime);
    return 1;
}

MP4_EXPORT int Mp4GetLastBlockFacts(void* handle, MP4_BLOCK_FACTS* facts) {
    if (!handle || !facts || facts->cbSize < sizeof(MP4_BLOCK_FACTS)) return 0;
    Mp4Demux* demux = DemuxOf(handle);
    const Mp4Demux::DeliveredBlock& block = demux->LastBlock();
    // Until a valid block exists the host's record is left untouched.
    if (!block.bValid) return 0;
    ClearKeepingSize(facts, facts->cbSize);
    facts->nTrackID = block.nTrackID;
    facts->nFirstSample = block.nFirstSample;
    facts->nSampleCount = block.nSampleCount;
    BoxTRAK* track = TrackBoxOf(demux, block.nTrackID);
    BoxSTBL* tables = TablesOf(track);
    // The block's track and sample range are already set, so this still succeeds; the other fields
    // remain zero.
    if (!tables) return 1;
    // Only the delivered samples are read again: their facts come from the index.
    const SampleIndex& index = tables->Index();
    const PresentationTimeline timeline = TimelineOf(*track);
    const int timescale = track->m_pMDIA->GetTimescale();
    constexpr int kStep = 1024;
    std::vector<SampleFacts> filled(kStep);
    // Durations are summed in media ticks and converted once after the loop, so rounding does not
    // add up over the samples.
    long long ticks = 0;
    bool everyCut = true;
    unsigned int done = 0;
    while (done < block.nSampleCount) {
        const unsigned int from = block.nFirstSample + done;
        const int step =
            index.Get(from, filled.data(), static_cast<int>(std::min<unsigned int>(block.nSampleCount - done, kStep)),
                      demux->GetFileSize());
        // If the index ends early, duration and discard mark cover only the samples read, while
        // nSampleCount keeps the block's own number.
        if (step <= 0) break;
        for (int i = 0; i < step; ++i) {
            const unsigned int sample = from + static_cast<unsigned int>(i);
            const long long composition = AddTicks(filled[i].llDecodeTime, index.CompositionOffset(sample));
            const Presentation presented = timeline.Present(composition, filled[i].nDuration);
            // The block's key frame mark and start time are those of its first sample.
            if (sample == block.nFirstSample) {
                facts->bKeyFrame = filled[i].bKeyFrame;
                facts->llPresentationTime = ToHostTime(presented.llTime, timescale);
            }
            everyCut = everyCut && presented.bDiscard;
            ticks = AddTicks(ticks, filled[i].nDuration);
        }
        done += static_cast<unsigned int>(step);
    }
    // One sample that is shown keeps the whole block. The test of done is needed because everyCut
    // starts true and would otherwise mark a block with no samples read as discarded.
    facts->bDiscard = done > 0 && everyCut;
    facts->llDuration = ToHostTime(ticks, timescale);
    return 1;
}

}  // extern "C"
