// Sample table container.
// placeholder: skips its payload until the sample-table reader replaces it.
#pragma once

#include "boxes/box_base.h"

class BoxSTBL : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
