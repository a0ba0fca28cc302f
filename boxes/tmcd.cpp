#include "boxes/tmcd.h"

namespace {

// Format, reserved (6), data reference index, reserved (4), flags, timescale, frame
// duration, frame count and one reserved byte.
const long long kTimecodeEntryBytes = 4 + 6 + 2 + 4 + 4 + 4 + 4 + 1 + 1;

}  // namespace

int TimecodeSampleEntry::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track || size < kTimecodeEntryBytes) {
        reader->Skip(size);
        return 1;
    }
    reader->Skip(4 + 6 + 2 + 4);  // format, reserved, data reference index, reserved
    TimecodeEntry& entry = track->m_stTimecode;
    entry.nFlags = reader->GetBe32();
    entry.nTimescale = reader->GetBe32();
    entry.nFrameDuration = reader->GetBe32();
    entry.nFrames = reader->GetByte();
    reader->Skip(1);
    entry.bPresent = true;
    reader->Skip(size - kTimecodeEntryBytes);
    return 1;
}
