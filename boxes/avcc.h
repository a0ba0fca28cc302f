// avcC: the AVC decoder configuration record of an H.264 visual sample entry, kept
// whole as the track's codec configuration (extra-data slot 0).
#pragma once

#include "boxes/box_base.h"

class BoxAVCC : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
