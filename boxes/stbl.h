// Sample table container.
// placeholder: skips its payload until the sample-table reader replaces it.
#pragma once

#include "boxes/box_base.h"

class BoxSTBL : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // placeholder walk: no tables, so never ready.
    int ReadyToDemux(BoxBase::SAMPLE*) { return 0; }
    int GetSampleInfo(BoxBase::SAMPLE*) { return 0; }
    int Next() { return 0; }
    long long Seek(long long) { return 0; }
};
