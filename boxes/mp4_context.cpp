/*
 * Keeps the track records, the index of their IDs and the sample budget that readers share.
 * AddTrack appends and indexes a record but does not select it; SetCurrentTrack does that. Lookups
 * by ID go through FindFirstTrack, so among duplicates the earliest record wins.
 */
#include "boxes/mp4_context.h"

#include <algorithm>
#include <cstring>

Mp4Context::TRACK::TRACK() = default;

Mp4Context::TRACK::~TRACK() {
    for (int slot = 0; slot < 4; ++slot) {
        delete[] m_pExtraData[slot];
        m_pExtraData[slot] = nullptr;
        m_nExtraDataSize[slot] = 0;
    }
}

unsigned char* Mp4Context::TRACK::MalocExtraData(int slot, int size) {
    if (slot < 0 || slot > 3 || size < 0) return nullptr;
    delete[] m_pExtraData[slot];
    m_pExtraData[slot] = nullptr;
    m_nExtraDataSize[slot] = 0;
    // Rounds up to a multiple of 16 with at least one spare zeroed byte: size 15 gives 16, size 16
    // gives 32.
    size_t bytes = (static_cast<size_t>(size) + 16) & ~static_cast<size_t>(15);
    m_pExtraData[slot] = new unsigned char[bytes]();
    return m_pExtraData[slot];
}

Mp4Context::Mp4Context() { std::memset(m_szMeta, 0, sizeof(m_szMeta)); }

Mp4Context::~Mp4Context() { Clear(); }

// Drops the tracks, their index and the texts; the budgets, duration and brands stay.
void Mp4Context::Clear() {
    for (TRACK* track : m_vTracks) delete track;
    m_vTracks.clear();
    m_mapFirstTrack.clear();
    std::memset(m_szMeta, 0, sizeof(m_szMeta));
}

unsigned int Mp4Context::TakeSamples(unsigned long long wanted) {
    const unsigned long long left = static_cast<unsigned long long>(std::max(m_llSampleBudget, 0LL));
    const unsigned long long granted = std::min<unsigned long long>({wanted, left, UINT_MAX});
    // LLONG_MAX stands for no limit and is not drawn down. Otherwise, with 100 left and 150
    // wanted, 100 are granted and 0 remain.
    if (m_llSampleBudget != LLONG_MAX) m_llSampleBudget -= static_cast<long long>(granted);
    return static_cast<unsigned int>(granted);
}

unsigned int Mp4Context::SamplesLeft(unsigned int declared) const {
    return static_cast<unsigned int>(std::min<long long>(declared, std::max(m_llSampleBudget, 0LL)));
}

// Measured against the whole file budget, which TakeSamples leaves alone, so the answer does not
// shrink as tracks take samples.
unsigned int Mp4Context::RowsTheFileHolds(unsigned int declared) const {
    return static_cast<unsigned int>(std::min<long long>(declared, std::max(m_llFileSampleBudget, 0LL)));
}

Mp4Context::TRACK* Mp4Context::AddTrack(int trackID) {
    TRACK* track = new TRACK();
    track->m_nTrackID = static_cast<unsigned int>(trackID);
    m_vTracks.push_back(track);
    m_mapFirstTrack.emplace(track->m_nTrackID, static_cast<int>(m_vTracks.size()) - 1);  // keeps the first
    return track;
}

int Mp4Context::FindFirstTrack(unsigned int trackID) const {
    auto it = m_mapFirstTrack.find(trackID);
    // The index is trusted only while the record still carries that ID; otherwise scan.
    if (it != m_mapFirstTrack.end() && it->second < GetTrackCount() && m_vTracks[it->second]->m_nTrackID == trackID)
        return it->second;
    // Reached when the ID is unknown or a record's ID changed after AddTrack indexed it.
    for (size_t i = 0; i < m_vTracks.size(); ++i)
        if (m_vTracks[i]->m_nTrackID == trackID) return static_cast<int>(i);
    return -1;
}

Mp4Context::TRACK* Mp4Context::GetTrack(int trackID) {
    int index = FindFirstTrack(static_cast<unsigned int>(trackID));
    return index < 0 ? nullptr : m_vTracks[index];
}

void Mp4Context::SetCurrentTrack(int trackID) {
    int index = FindFirstTrack(static_cast<unsigned int>(trackID));
    // An unknown ID leaves the earlier selection in place.
    if (index >= 0) m_nCurTrack = index;
}

Mp4Context::TRACK* Mp4Context::GetCurrentTrack() {
    // Covers the initial -1 and an index past the end once Clear has emptied the list.
    if (m_nCurTrack < 0 || m_nCurTrack >= GetTrackCount()) return nullptr;
    return m_vTracks[m_nCurTrack];
}
