// The movie and track header boxes as a muxer writes them (version 0, times 0, rate and
// volume 1.0, a zero matrix), for tests that need a plain header rather than test one.
#pragma once

#include <cstdint>

#include "support/box_writer.h"

namespace boxtest {

inline Bytes MvhdBox(uint32_t timescale, uint32_t duration, uint32_t nextTrackID) {
    Bytes b;
    b.FullBox("mvhd", 0, 0, [&](Bytes& m) {
        m.U32(0).U32(0).U32(timescale).U32(duration);  // creation and modification times 0
        m.U32(0x00010000).U16(0x0100).Zeros(10).Zeros(36).Zeros(24).U32(nextTrackID);
    });
    return b;
}

// Flags 7: enabled, in the movie, in the preview. Width and height in pixels.
inline Bytes TkhdBox(uint32_t trackID, uint32_t width = 0, uint32_t height = 0) {
    Bytes b;
    b.FullBox("tkhd", 0, 7, [&](Bytes& h) {
        h.U32(0).U32(0).U32(trackID).U32(0).U32(0);        // times, ID, reserved, duration
        h.Zeros(8).Zeros(4).U16(0x0100).U16(0).Zeros(36);  // reserved, layer and group, volume, matrix
        h.U32(width << 16).U32(height << 16);
    });
    return b;
}

}  // namespace boxtest
