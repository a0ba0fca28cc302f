/*
 * Holds what the box readers collect while a movie is parsed: track records, metadata and two
 * budgets that bound how much a file may make them store. Records are found by track ID through an
 * index of first occurrences, with a scan as fallback. The current track is kept as a position in
 * the list, so it has to be selected after its record is added.
 */
#include "boxes/mp4_context.h"

#include <algorithm>
#include <cstring>

unsigned char* Mp4Context::TRACK::MalocExtraData(int slot, int size) {
    if (slot < 0 || slot > 3 || size < 0) return nullptr;
    m_pExtraData[slot].reset();
    m_nExtraDataSize[slot] = 0;
    // Rounds up to a multiple of 16 with at least one spare byte: 15 gives 16, but 16 gives 32.
    // The block starts zeroed, and the slot's recorded size stays 0 here.
    size_t bytes = (static_cast<size_t>(size) + 16) & ~static_cast<size_t>(15);
    m_pExtraData[slot] = std::make_unique<unsigned char[]>(bytes);
    return m_pExtraData[slot].get();
}

Mp4Context::Mp4Context() { std::memset(m_szMeta, 0, sizeof(m_szMeta)); }

Mp4Context::~Mp4Context() { Clear(); }

// Pointers to track records dangle after this. Both budgets and the current track index keep their
// values.
void Mp4Context::Clear() {
    m_vTracks.clear();
    m_mapFirstTrack.clear();
    std::memset(m_szMeta, 0, sizeof(m_szMeta));
    std::memset(m_szEncoder, 0, sizeof(m_szEncoder));
    m_vNeroChapters.clear();
    m_stGapless = GaplessInfo();
    m_stMetadata = MetadataFacts();
    m_vProtectionSystems.clear();
    m_bCompressedMovie = false;
}

unsigned int Mp4Context::TakeSamples(unsigned long long wanted) {
    const unsigned long long left = static_cast<unsigned long long>(std::max(m_llSampleBudget, 0LL));
    const unsigned long long granted = std::min<unsigned long long>({wanted, left, UINT_MAX});
    // LLONG_MAX means unlimited and is never drawn down. Otherwise, with 100 left, a request for
    // 250 gets 100 and the next gets 0.
    if (m_llSampleBudget != LLONG_MAX) m_llSampleBudget -= static_cast<long long>(granted);
    return static_cast<unsigned int>(granted);
}

// Only asks; unlike TakeSamples, it spends nothing.
unsigned int Mp4Context::SamplesLeft(unsigned int declared) const {
    return static_cast<unsigned int>(std::min<long long>(declared, std::max(m_llSampleBudget, 0LL)));
}

unsigned int Mp4Context::RowsTheFileHolds(unsigned int declared) const {
    return static_cast<unsigned int>(std::min<long long>(declared, std::max(m_llKeepBudget, 0LL)));
}

void Mp4Context::KeepRows(unsigned long long rows) {
    if (m_llKeepBudget == LLONG_MAX) return;
    const unsigned long long left = static_cast<unsigned long long>(std::max(m_llKeepBudget, 0LL));
    // Charges at most what is left, so the budget stops at 0.
    m_llKeepBudget -= static_cast<long long>(std::min(rows, left));
}

// Draws on the same budget as KeepRows; a negative request is granted 0.
long long Mp4Context::KeepBytes(long long wanted) {
    const long long granted = std::clamp(wanted, 0LL, std::max(m_llKeepBudget, 0LL));
    if (m_llKeepBudget != LLONG_MAX) m_llKeepBudget -= granted;
    return granted;
}

Mp4Context::TRACK* Mp4Context::AddTrack(int trackID) {
    m_vTracks.push_back(std::make_unique<TRACK>());
    // Records are held by pointer, so this one stays put when the list grows.
    TRACK* track = m_vTracks.back().get();
    track->m_nTrackID = static_cast<unsigned int>(trackID);
    m_mapFirstTrack.emplace(track->m_nTrackID, static_cast<int>(m_vTracks.size()) - 1);  // keeps the first
    return track;
}

int Mp4Context::FindFirstTrack(unsigned int trackID) const {
    auto it = m_mapFirstTrack.find(trackID);
    // The index is trusted only while the record still carries that ID; otherwise scan.
    if (it != m_mapFirstTrack.end() && it->second < GetTrackCount() && m_vTracks[it->second]->m_nTrackID == trackID)
        return it->second;
    for (size_t i = 0; i < m_vTracks.size(); ++i)
        if (m_vTracks[i]->m_nTrackID == trackID) return static_cast<int>(i);
    return -1;
}

Mp4Context::TRACK* Mp4Context::GetTrack(int trackID) {
    int index = FindFirstTrack(static_cast<unsigned int>(trackID));
    return index < 0 ? nullptr : m_vTracks[index].get();
}

void Mp4Context::SetCurrentTrack(int trackID) {
    int index = FindFirstTrack(static_cast<unsigned int>(trackID));
    // An unknown ID leaves the previous selection in place.
    if (index >= 0) m_nCurTrack = index;
}

Mp4Context::TRACK* Mp4Context::GetCurrentTrack() {
    if (m_nCurTrack < 0 || m_nCurTrack >= GetTrackCount()) return nullptr;
    return m_vTracks[m_nCurTrack].get();
}
