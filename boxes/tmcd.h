// The sample entry of a timecode track (tmcd): after the usual reserved bytes and data
// reference index, 4 reserved bytes, flags, the timescale, the frame duration and the
// number of frames per second the count rolls over at.
#pragma once

#include "boxes/stsd.h"

class TimecodeSampleEntry : public BoxSTSD::BaseSampleEntry {
public:
    // Called with the reader at the entry's format field; keeps the timecode entry for
    // the track record. Never fails its parent.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
};
