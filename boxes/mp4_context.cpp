#include "boxes/mp4_context.h"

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
    size_t bytes = (static_cast<size_t>(size) + 16) & ~static_cast<size_t>(15);
    m_pExtraData[slot] = new unsigned char[bytes]();
    return m_pExtraData[slot];
}

Mp4Context::Mp4Context() { std::memset(m_szMeta, 0, sizeof(m_szMeta)); }

Mp4Context::~Mp4Context() { Clear(); }

void Mp4Context::Clear() {
    for (TRACK* track : m_vTracks) delete track;
    m_vTracks.clear();
    std::memset(m_szMeta, 0, sizeof(m_szMeta));
}

Mp4Context::TRACK* Mp4Context::AddTrack(int trackID) {
    TRACK* track = new TRACK();
    track->m_nTrackID = static_cast<unsigned int>(trackID);
    m_vTracks.push_back(track);
    return track;
}

Mp4Context::TRACK* Mp4Context::GetTrack(int trackID) {
    for (TRACK* track : m_vTracks)
        if (track->m_nTrackID == static_cast<unsigned int>(trackID)) return track;
    return nullptr;
}

void Mp4Context::SetCurrentTrack(int trackID) {
    for (size_t i = 0; i < m_vTracks.size(); ++i) {
        if (m_vTracks[i]->m_nTrackID == static_cast<unsigned int>(trackID)) {
            m_nCurTrack = static_cast<int>(i);
            return;
        }
    }
}

Mp4Context::TRACK* Mp4Context::GetCurrentTrack() {
    if (m_nCurTrack < 0 || m_nCurTrack >= GetTrackCount()) return nullptr;
    return m_vTracks[m_nCurTrack];
}
