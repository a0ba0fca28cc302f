#include "boxes/config_box.h"

#include "boxes/extra_data.h"

int ConfigBox::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    std::vector<unsigned char> payload = ReadConfigPayload(reader, size);
    // What arrived is all there is: a payload cut short by the stream is checked as such.
    if (track && Accept(payload, track)) StoreExtraDataBytes(track, payload);
    return 1;
}
