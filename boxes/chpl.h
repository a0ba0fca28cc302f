// Nero chapter list (chpl, in the movie's udta): version, flags, 4 reserved bytes when
// the version is 1, an 8-bit count, then per chapter a 64-bit start in 100-ns units and
// a title of 8-bit length.
#pragma once

#include "boxes/box_base.h"

class BoxCHPL : public BoxBase {
public:
    // Replaces the context's Nero chapters; never fails its parent.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
