// alac: the Apple Lossless configuration atom, in the sound entry or inside its wave
// atom. The decoder wants the atom whole: its size, its type, then its payload. The
// payload is a full box header and the ALAC specific config: frameLength(32)
// compatibleVersion(8) bitDepth(8) pb(8) mb(8) kb(8) numChannels(8) maxRun(16)
// maxFrameBytes(32) avgBitRate(32) sampleRate(32).
#pragma once

#include "boxes/box_base.h"

class BoxALAC : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
