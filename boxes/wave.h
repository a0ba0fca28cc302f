// wave: the QuickTime sound description extension. Its frma and enda atoms may turn a
// 24- or 32-bit PCM codec into its little-endian form; an esds or alac atom inside it
// is the codec configuration, as it would be in the sound entry itself; for QDesign
// Music 2 the whole box is the codec configuration.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "boxes/esds.h"

class BoxWAVE : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    std::unique_ptr<BoxESDS> m_pESDS;
};
