// Compact sample sizes (stz2): one size per sample in 4, 8 or 16 bits. Read into the
// same table as stsz, so everything after reading sees a plain size list.
#pragma once

#include "boxes/stsz.h"

class BoxSTZ2 : public BoxSTSZ {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;
};
