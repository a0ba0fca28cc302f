/*
 * Unpacks one configuration record into a local copy, with the caller's box type beside it, and
 * hands it over only when all fields were there.
 */
#include "boxes/dvcc.h"

#include "io/bit_reader.h"

bool ReadDolbyVision(unsigned int type, const std::vector<unsigned char>& payload, DolbyVisionConfig* out) {
    BitReader bits(payload.data(), payload.size());
    DolbyVisionConfig config;
    config.dwType = type;
    config.nVersionMajor = bits.Bits(8);
    config.nVersionMinor = bits.Bits(8);
    // Fields cross byte bounds: 0x10 0x35 gives profile 8, level 6, and flags 1, 0, 1.
    config.nProfile = bits.Bits(7);
    config.nLevel = bits.Bits(6);
    config.bRpu = bits.Bits(1) != 0;
    config.bEnhancementLayer = bits.Bits(1) != 0;
    config.bBaseLayer = bits.Bits(1) != 0;
    config.nCompatibilityId = bits.Bits(4);
    if (!bits.Ok()) return false;
    *out = config;
    return true;
}
