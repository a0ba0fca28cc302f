// mehd: the duration of the whole fragmented movie, inside mvex. Kept, not used.
#pragma once

#include "boxes/box_base.h"

class BoxMEHD : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    unsigned char m_nVersion = 0;
    unsigned int m_dwFlags = 0;
    unsigned long long m_llFragmentDuration = 0;
};
