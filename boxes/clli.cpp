/*
 * Reads two light levels, from a bare payload or, in the full-box form, after dropping its first 4
 * bytes; one field reader serves both.
 */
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

bool ReadColl(const std::vector<unsigned char>& payload, ContentLightLevel* out) {
    // Under 4 bytes, begin() + 4 would lie past the end.
    if (payload.size() < 4) return false;
    return ReadClli(std::vector<unsigned char>(payload.begin() + 4, payload.end()), out);
}
