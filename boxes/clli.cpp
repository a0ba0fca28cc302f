#include "boxes/clli.h"

#include "io/bit_reader.h"

bool ReadClli(const std::vector<unsigned char>& payload, ContentLightLevel* out) {
    BitReader bits(payload.data(), payload.size());
    ContentLightLevel light;
    light.nMaxContentLight = bits.Bits(16);
    light.nMaxFrameAverageLight = bits.Bits(16);
    if (!bits.Ok()) return false;
    light.bPresent = true;
    *out = light;
    return true;
}
