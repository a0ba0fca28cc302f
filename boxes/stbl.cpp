#include "boxes/stbl.h"

#include <algorithm>

#include "boxes/child_slot.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stsd.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/stz2.h"
#include "boxes/table_math.h"

namespace {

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
}

int BoxSTBL::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader || size < 0) return 0;
    int ok = ReadChildren(reader, size, ctx);
    TakeSampleBudget(ctx);
    CompleteChunkRows(ctx);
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
        case FourCC("stsz"): return Status(ReplaceAndRead(m_pSTSZ, reader, payload, context));
        case FourCC("stz2"):
            return Status(
                ReadInto(m_pSTSZ, std::unique_ptr<BoxSTSZ>(std::make_unique<BoxSTZ2>()), reader, payload, context));
        case FourCC("stss"): return Status(ReplaceAndRead(m_pSTSS, reader, payload, context));
        case FourCC("stco"):
        case FourCC("co64"):
            return Status(ReadInto(m_pSTCO, std::make_unique<BoxSTCO>(type), reader, payload, context));
        default: return kChildSkipped;  // ctts among them
    }
}

// The sound path wants one chunk row per chunk from the last row on: the last row
// stands for every chunk after it, so it is repeated once per remaining chunk.
void BoxSTBL::CompleteChunkRows(Mp4Context* ctx) {
    Mp4Context::TRACK* track = ctx ? ctx->GetCurrentTrack() : nullptr;
    if (!track || !m_pSTSC || track->m_vSTSC.empty() || track->m_vSTCO.empty()) return;
    tagSTSC last;
    if (!m_pSTSC->GetRow(m_pSTSC->GetEntryCount() - 1, &last)) return;
    // Bounded by the chunk-offset entries, which the box's bytes bound.
    m_pSTSC->AppendChunksUpTo(last.m_nDescIndex, last.m_nSamplesPerChunk, track->m_vSTCO.size());
}

// -1 for a chunk past the table: there is no such chunk. A stored offset of 2^63 or more
// is no negative one: it lies past the file, as every offset beyond the file's end does.
long long BoxSTBL::ChunkOffset(int chunk) {
    if (chunk < 0 || chunk >= m_pSTCO->GetEntryCount()) return -1;
    const unsigned long long stored = m_pSTCO->GetChunkOffset(chunk);
    return stored > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(stored);
}

int BoxSTBL::ReadyToDemux(SAMPLE*) {
    // The description reader is not wired in yet: its slot stands for "has a description".
    if (!m_pSTSD || !m_pSTTS || !m_pSTSC || !m_pSTSZ || !m_pSTCO) return 0;
    m_llCurTime = 0;
    m_llCurOffset = ChunkOffset(0);
    m_nCurDuration = m_pSTTS->GetSampleDuration(0);
    m_nCurSize = m_pSTSZ->GetSampleSize(0);
    m_nCurSample = 0;
    m_nCurChunk = 0;
    m_nTotalSamples = m_pSTTS->GetTotalSamples();
    return m_pSTSC->ReadyToDemux();
}

int BoxSTBL::GetSampleInfo(SAMPLE* sample) {
    sample->m_nDuration = m_nCurDuration;
    sample->m_nSize = m_nCurSize;
    sample->m_llOffset = m_llCurOffset;
    sample->m_llTime = m_llCurTime;
    // A track without samples, or without a chunk for its first one, or seeked past
    // its end, stands on a position that holds no sample.
    return m_nCurSample >= 0 && m_nCurSample < m_nTotalSamples && m_llCurOffset >= 0 ? 1 : 0;
}

int BoxSTBL::Next() {
    if (!m_pSTTS || !m_pSTSC || !m_pSTSZ || !m_pSTCO) return 0;
    if (m_pSTSC->NextSample() == 0) return 0;
    int sample = m_pSTSC->GetCurSampleIndex();
    int chunk = m_pSTSC->GetCurChunkIndex();
    // Durations and sizes are the tables' unsigned 32-bit values.
    m_llCurTime = WrapAdd(m_llCurTime, static_cast<unsigned int>(m_nCurDuration));
    if (chunk == m_nCurChunk) {
        // The next sample follows directly; a chunk that does not exist stays so.
        if (m_llCurOffset >= 0) m_llCurOffset = SaturatingAdd(m_llCurOffset, static_cast<unsigned int>(m_nCurSize));
    } else {
        m_llCurOffset = ChunkOffset(chunk);
    }
    if (m_llCurOffset <= 0) return 0;  // no such chunk
    if (sample >= m_nTotalSamples) return 0;
    m_nCurSize = m_pSTSZ->GetSampleSize(sample);
    m_nCurDuration = m_pSTTS->GetSampleDuration(sample);
    m_nCurChunk = chunk;
    m_nCurSample = sample;
    return 1;
}

long long BoxSTBL::Seek(long long time) {
    // Seeking needs every table that places a sample.
    if (!m_pSTTS || !m_pSTSC || !m_pSTSZ || !m_pSTCO) return m_llCurTime;
    int sample = m_pSTTS->GetSampleIndexBefore(time);
    if (sample < 0) sample = 0;  // a time before the first sample
    if (m_pSTSS && m_pSTSS->GetEntryCount() > 0) {
        sample = m_pSTSS->GetSampleIndexBeforeThis(sample);  // the key frame at or before it
        if (sample < 0) sample = 0;
    }
    m_llCurTime = m_pSTTS->GetPTS(sample);

    m_pSTSC->Seek(sample);
    int chunk = m_pSTSC->GetCurChunkIndex();
    m_llCurOffset = ChunkOffset(chunk);
    m_nCurChunk = chunk;
    m_nCurSample = sample;
    long long before = static_cast<long long>(m_pSTSZ->GetSizeSum(m_pSTSC->GetFirstSampleInCurChunk(), sample));
    if (m_llCurOffset >= 0) m_llCurOffset = WrapAdd(m_llCurOffset, before);

    m_nCurSize = m_pSTSZ->GetSampleSize(sample);
    m_nCurDuration = m_pSTTS->GetSampleDuration(sample);
    return m_llCurTime;
}
