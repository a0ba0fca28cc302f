// wave: the QuickTime sound description extension. Its frma and enda atoms may turn a
// 24- or 32-bit PCM codec into its little-endian form; for QDesign Music 2 the whole
// box is the codec configuration.
#pragma once

#include "boxes/box_base.h"

class BoxWAVE : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
