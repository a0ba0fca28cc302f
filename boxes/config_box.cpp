#include "boxes/config_box.h"

#include "boxes/extra_data.h"

int ConfigBox::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    BoxPayload payload(reader, size);
    std::vector<unsigned char> config =
        payload.BlockUpTo(context ? context->KeepBytes(payload.Left()) : payload.Left());
    // What arrived is all there is: a payload cut short by the stream is checked as such.
    if (track && Accept(config, track)) StoreExtraDataBytes(track, config);
    return 1;
}
