// mfhd: the movie fragment header. Its sequence number is kept, not used.
#pragma once

#include "boxes/box_base.h"

class BoxMFHD : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    unsigned int m_nSequenceNumber = 0;
};
