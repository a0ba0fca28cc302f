#include "boxes/avcc.h"

#include "boxes/extra_data.h"

int BoxAVCC::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    // The record's own fields (version, profile, compatibility, level) are the
    // decoder's business; the whole payload is the configuration.
    if (track) StoreExtraData(track, payload, context->KeepBytes(payload.Left()));
    return 1;
}
