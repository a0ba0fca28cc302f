// File type box: its brands decide the file mode of the context.
#pragma once

#include "boxes/box_base.h"

class BoxFTYP : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
