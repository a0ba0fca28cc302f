#include "boxes/avcc.h"

#include "boxes/extra_data.h"

int BoxAVCC::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    // The record's own fields (version, profile, compatibility, level) are the
    // decoder's business; the whole payload is the configuration.
    long long stored = track ? StoreExtraData(track, reader, size) : 0;
    reader->Skip(size - stored);
    return 1;
}
