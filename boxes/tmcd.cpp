#include "boxes/tmcd.h"

namespace {

// Format, reserved (6), data reference index, reserved (4), flags, timescale, frame
// duration, frame count and one reserved byte.
const long long kTimecodeEntryBytes = 4 + 6 + 2 + 4 + 4 + 4 + 4 + 1 + 1;

}  // namespace

int TimecodeSampleEntry::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    if (!context || size < kTimecodeEntryBytes) return 1;
    payload.Skip(4 + 6 + 2 + 4);  // format, reserved, data reference index, reserved
    TimecodeEntry& entry = m_stTimecode;
    entry.nFlags = payload.GetBe32();
    entry.nTimescale = payload.GetBe32();
    entry.nFrameDuration = payload.GetBe32();
    entry.nFrames = payload.GetByte();
    entry.bPresent = true;  // one reserved byte follows
    return 1;
}
