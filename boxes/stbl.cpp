#include "boxes/stbl.h"

#include <algorithm>
#include <array>

#include "boxes/child_slot.h"
#include "boxes/ctts.h"
#include "boxes/sample_groups.h"
#include "boxes/sample_index.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stsd.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/stz2.h"
#include "boxes/table_math.h"
#include "boxes/time_units.h"
#include "boxes/trun.h"

namespace {

// A table the readers took as a sound track's.
bool SoundTable(const Mp4Context::TRACK* track) { return track && track->m_dwHandler == FourCC("soun"); }

// Reads a child into its slot, replacing (and releasing) an earlier box there.
template <class Box>
int ReadInto(std::unique_ptr<Box>& slot, std::unique_ptr<Box> box, mmStreamReader* reader, long long payload,
             Mp4Context* context) {
    slot = std::move(box);
    return slot->ReadData(reader, payload, context);
}

}  // namespace

BoxSTBL::BoxSTBL() = default;
BoxSTBL::~BoxSTBL() = default;

void BoxSTBL::Clear() {
    m_pSTSD.reset();
    m_pSTTS.reset();
    m_pSTSC.reset();
    m_pSTSZ.reset();
    m_pSTCO.reset();
    m_pSTSS.reset();
    m_pCTTS.reset();
    m_pSDTP.reset();
    m_pCSLG.reset();
    m_vSBGP.clear();
    m_vSGPD.clear();
    m_vFragments.clear();
    m_vFragmentFlags.clear();
    m_pSoundIndex.reset();
    m_pIndex.reset();
}

const SampleIndex& BoxSTBL::Index() {
    if (!m_pIndex) m_pIndex = std::make_unique<SampleIndex>(this);
    return *m_pIndex;
}

int BoxSTBL::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size < 0) return ReportNoFields(ctx, size, "a sample table");
    m_presented.valid = false;
    int ok = ReadChildren(reader, size, ctx);
    TakeSampleBudget(ctx);
    NoteChunksAfterLastRow(ctx);
    // The sound path reads the tables of the last sample table read for a sound track.
    if (Mp4Context::TRACK* track = ctx ? ctx->GetCurrentTrack() : nullptr; SoundTable(track))
        track->m_pSoundTables = this;
    return ok;
}

// A listed size costs four bytes of the box, but a time row or a common size may claim
// billions of samples in a few bytes, and the walk would deliver every one.
void BoxSTBL::TakeSampleBudget(Mp4Context* ctx) {
    if (!ctx) return;
    const unsigned long long timed =
        m_pSTTS ? static_cast<unsigned long long>(std::max(m_pSTTS->m_nTotalSamples, 0)) : 0;
    const unsigned long long sized = m_pSTSZ ? m_pSTSZ->m_nSampleCount : 0;
    const unsigned long long claimed = std::max(timed, sized);
    const unsigned int granted = ctx->TakeSamples(claimed);
    if (granted == claimed) return;
    Mp4Context::TRACK* track = ctx->GetCurrentTrack();
    if (m_pSTTS && timed > granted) {
        m_pSTTS->m_nTotalSamples = static_cast<int>(granted);
        if (track) track->m_nSampleCount = static_cast<int>(granted);
    }
    if (m_pSTSZ && m_pSTSZ->m_nConstSize != 0 && sized > granted) {
        m_pSTSZ->m_nSampleCount = granted;
        if (track && track->m_nConstSampleSize != 0) track->m_nConstSampleCount = static_cast<int>(granted);
    }
}

BoxBase::ChildResult BoxSTBL::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    switch (type) {
        case FourCC("stsd"): return Status(ReplaceAndRead(m_pSTSD, reader, payload, context));
        case FourCC("stts"): return Status(ReplaceAndRead(m_pSTTS, reader, payload, context));
        case FourCC("stsc"): return Status(ReplaceAndRead(m_pSTSC, reader, payload, context));
        case FourCC("stsz"):
        case FourCC("stz2"): {
            std::unique_ptr<BoxSTSZ> sizes = type == FourCC("stsz")
                                                 ? std::make_unique<BoxSTSZ>()
                                                 : std::unique_ptr<BoxSTSZ>(std::make_unique<BoxSTZ2>());
            // The frame rule for PCM-like sound weighs the sizes against the time rows.
            sizes->m_pSoundTimes = m_pSTTS.get();
            const int read = ReadInto(m_pSTSZ, std::move(sizes), reader, payload, context);
            m_pSTSZ->m_pSoundTimes = nullptr;  // a later time table may replace it
            return Status(read);
        }
        case FourCC("stss"): return Status(ReplaceAndRead(m_pSTSS, reader, payload, context));
        case FourCC("ctts"): return Status(ReplaceAndRead(m_pCTTS, reader, payload, context));
        case FourCC("sdtp"): return Status(ReplaceAndRead(m_pSDTP, reader, payload, context));
        case FourCC("cslg"): return Status(ReplaceAndRead(m_pCSLG, reader, payload, context));
        case FourCC("sbgp"): {
            auto groups = std::make_unique<BoxSBGP>();
            const int read = groups->ReadData(reader, payload, context);
            if (read && IsReadGroupingType(groups->m_dwGroupingType)) m_vSBGP.push_back(std::move(groups));
            return Status(read);
        }
        case FourCC("sgpd"): {
            auto descriptions = std::make_unique<BoxSGPD>();
            const int read = descriptions->ReadData(reader, payload, context);
            if (read && IsReadGroupingType(descriptions->m_dwGroupingType)) m_vSGPD.push_back(std::move(descriptions));
            return Status(read);
        }
        case FourCC("stco"):
        case FourCC("co64"):
            return Status(ReadInto(m_pSTCO, std::make_unique<BoxSTCO>(type), reader, payload, context));
        case FourCC("senc"):
        case FourCC("saiz"):
        case FourCC("saio"): ReadEncryptionBox(type, reader, payload, context); return kChildRead;
        default: return kChildSkipped;
    }
}

// A sound track's last chunk row stands for every chunk after it; the sound path once
// counted those chunks as rows appended after the box's own, and divides their packets so.
void BoxSTBL::NoteChunksAfterLastRow(Mp4Context* ctx) {
    Mp4Context::TRACK* track = ctx ? ctx->GetCurrentTrack() : nullptr;
    if (!track || !m_pSTSC || !m_pSTCO) return;
    if (!m_pSTSC->m_bSoundRows || m_pSTSC->GetEntryCount() <= 0) return;
    if (!m_pSTCO->m_bSoundOffsets || m_pSTCO->GetEntryCount() <= 0) return;
    m_pSTSC->NoteChunksAfterLastRow(static_cast<unsigned int>(m_pSTCO->GetEntryCount()));
}

const SoundIndex& BoxSTBL::Sound() {
    if (!m_pSoundIndex) m_pSoundIndex = std::make_unique<SoundIndex>(this);
    return *m_pSoundIndex;
}

bool BoxSTBL::HasWalkTables() const {
    // The description reader is not wired in yet: its slot stands for "has a description".
    return m_pSTSD && m_pSTTS && m_pSTSC && m_pSTSZ && m_pSTCO;
}

int BoxSTBL::KeyFrameAtOrBefore(int sample) {
    if (!m_pSTSS || m_pSTSS->GetEntryCount() <= 0) return sample;  // every sample is one
    const int key = std::max(m_pSTSS->GetSampleIndexBeforeThis(sample), 0);
    // Open GOPs: a recovery point the sample groups name is as good a start as a key frame.
    if (m_vSBGP.empty() || sample < 0) return key;
    return static_cast<int>(
        std::max<long long>(key, Index().GroupRecoveryAtOrBefore(static_cast<unsigned int>(sample))));
}

int BoxSTBL::SeekSample(long long time) {
    int sample = m_pSTTS->GetSampleIndexBefore(time);
    if (sample < 0) sample = 0;  // a time before the first sample
    return KeyFrameAtOrBefore(sample);
}

bool BoxSTBL::HasCompositionOffsets() const { return m_pCTTS && m_pCTTS->GetSampleCount() > 0; }

int BoxSTBL::PresentedSeekSample(long long time, int walkSamples) {
    if (!HasCompositionOffsets()) return SeekSample(time);
    const int last = std::min(m_pSTTS->GetTotalSamples(), walkSamples) - 1;
    if (last < 0) return SeekSample(time);
    long long lowest = m_pCTTS->MinOffset();
    long long highest = m_pCTTS->MaxOffset();
    if (m_pCTTS->GetSampleCount() <= last) {
        // Samples the offsets do not reach are presented at their decode time.
        lowest = std::min(lowest, 0LL);
        highest = std::max(highest, 0LL);
    }
    // Edits that replay the media enter it at the same media time again and again.
    if (m_presented.valid && m_presented.time == time && m_presented.last == last) return m_presented.sample;
    auto decodedAt = [this, last](long long t) { return std::clamp(m_pSTTS->GetSampleIndexBefore(t), 0, last); };
    // A sample presented by `time` is decoded by time - lowest; one decoded by
    // time - highest is presented by then. Only the key frames between can be the answer.
    const int latest = KeyFrameAtOrBefore(decodedAt(SubTicks(time, lowest)));
    int chosen = KeyFrameAtOrBefore(decodedAt(SubTicks(time, highest)));
    // The answer is the last of them presented by `time`. Offsets of real files differ by
    // a few pictures, so one or two key frames lie between; of offsets spread wider only
    // the last kKeysLooked key frames are looked at (else every seek could cost the whole
    // track), and without one presented by then the first of them stays the answer.
    constexpr int kKeysLooked = 64;
    std::array<int, kKeysLooked> keys{};
    int count = 0;
    for (int key = latest; key > chosen && count < kKeysLooked; key = KeyFrameAtOrBefore(key - 1)) keys[count++] = key;
    // In decode order, which keeps the time table's cursor going forward.
    for (int k = count - 1; k >= 0; --k) {
        if (AddTicks(m_pSTTS->GetPTS(keys[k]), m_pCTTS->GetOffset(keys[k])) <= time) chosen = keys[k];
    }
    m_presented = {true, time, last, chosen};
    return chosen;
}

void BoxSTBL::AppendCompositionOffsets(const BoxTRUN& run, unsigned int count) {
    AppendCompositionOffsets(run.Run(), count);
}

void BoxSTBL::AppendCompositionOffsets(const TrunRun& run, unsigned int count) {
    const bool carried = (run.dwFlags & BoxTRUN::kSampleCompositionOffset) && run.HasRows();
    if (!m_pSTTS || (!carried && !m_pCTTS)) return;
    if (!m_pCTTS) m_pCTTS = std::make_unique<BoxCTTS>();
    m_presented.valid = false;
    // Samples before the run that had no offsets are presented at their decode time.
    m_pCTTS->CoverSamples(static_cast<long long>(m_pSTTS->GetTotalSamples()) - count);
    // Version 0 offsets are read signed as well, as for ctts.
    for (unsigned int i = 0; i < count; ++i)
        m_pCTTS->AppendOffset(carried ? static_cast<int>(run.Item(i).m_nCompositionOffset) : 0);
}

void BoxSTBL::BeginFragment(long long moofOffset, unsigned int sequence, bool hasDecodeTime,
                            unsigned long long decodeTime) {
    FragmentStart start;
    start.nFirstSample = m_pSTSZ ? m_pSTSZ->GetSampleCount() : 0;
    start.llMoofOffset = moofOffset;
    start.nSequence = sequence;
    start.bHasDecodeTime = hasDecodeTime;
    start.llDecodeTime = decodeTime;
    m_vFragments.push_back(start);
}

void BoxSTBL::AppendSampleFlags(unsigned int sample, unsigned int flags) {
    if (!m_vFragments.empty()) ++m_vFragments.back().nSamples;
    if (!m_vFragmentFlags.empty()) {
        FlagRun& last = m_vFragmentFlags.back();
        if (last.dwFlags == flags && last.nFirstSample + last.nCount == sample && last.nCount != UINT_MAX) {
            ++last.nCount;
            return;
        }
    }
    m_vFragmentFlags.push_back({sample, 1, flags});
}

void BoxSTBL::ReadEncryptionBox(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) {
    if (payload < 0) return;
    ReadEncryptionChild(type, reader, payload, context && context->m_nInflatedDepth > 0, &m_stEncryption);
}
