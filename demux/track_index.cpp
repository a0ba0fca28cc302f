// The sound form of a track's sample tables, taken once from the tables the readers
// left the track; a track without tables has no samples.
#include "boxes/mp4_context.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"

void Mp4Context::TRACK::Init() {
    if (m_pSound) return;
    static const SoundIndex kNoSamples;
    m_pSound = m_pSoundTables ? &m_pSoundTables->Sound() : &kNoSamples;
}

bool Mp4Context::TRACK::IsInChunk(int sample, int chunk) const {
    if (!m_pSound || chunk < 0 || static_cast<size_t>(chunk) >= m_pSound->ChunkCount()) return false;
    const SoundIndex::Chunk row = m_pSound->ChunkAt(static_cast<size_t>(chunk));
    return static_cast<int>(row.nFirstSample) <= sample && sample <= static_cast<int>(row.nLastSample);
}
