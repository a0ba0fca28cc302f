// Track header: creates the track record and makes it the current track; its
// presentation fields reach the record with the whole track (BuildTrack).
#pragma once

#include "boxes/box_base.h"

class BoxTKHD : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    int GetTrackID() const { return static_cast<int>(m_nTrackID); }

    unsigned long long m_llCreationTime = 0;
    unsigned long long m_llModificationTime = 0;
    unsigned long long m_llDuration = 0;
    unsigned int m_nFlags = 1;
    unsigned int m_nTrackID = 1;
    unsigned int m_nVolume = 0;  // 8.8
    int m_arMatrix[9] = {};      // a b u c d v x y w: u, v, w 2.30, the others 16.16
    unsigned int m_nWidth = 0;   // 16.16
    unsigned int m_nHeight = 0;  // 16.16
};
