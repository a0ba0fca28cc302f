// Movie header: the movie timescale and duration.
#pragma once

#include "boxes/box_base.h"

class BoxMVHD : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    unsigned long long m_llCreationTime = 0;
    unsigned long long m_llModificationTime = 0;
    unsigned int m_nTimescale = 1;
    unsigned long long m_llDuration = 0;
};
