// Media header: the track's media timescale and duration.
#pragma once

#include "boxes/box_base.h"

class BoxMDHD : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    int GetTimescale() const { return m_nTimescale; }

    unsigned long long m_llCreationTime = 0;
    unsigned long long m_llModificationTime = 0;
    unsigned long long m_llDuration = 0;
    int m_nTimescale = 0;
    unsigned int m_wLanguage = 0;  // packed as stored
};
