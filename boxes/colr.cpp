/*
 * Turns a colour payload into a description chosen by its leading four-byte type: index fields, a
 * profile's byte count, or refusal for other types.
 */
#include "boxes/colr.h"

#include "io/bit_reader.h"
#include "io/fourcc.h"

// The profile size comes from payloadSize, not payload.size(), so payload may hold only the start
// of the box.
bool ReadColr(const std::vector<unsigned char>& payload, long long payloadSize, ColourDescription* out) {
    if (payload.size() < 4) return false;
    ColourDescription colour;
    colour.dwType = FourCCBytes(payload[0], payload[1], payload[2], payload[3]);
    BitReader bits(payload.data() + 4, payload.size() - 4);
    if (colour.dwType == FourCC("nclx") || colour.dwType == FourCC("nclc")) {
        colour.nPrimaries = static_cast<int>(bits.Bits(16));
        colour.nTransfer = static_cast<int>(bits.Bits(16));
        colour.nMatrix = static_cast<int>(bits.Bits(16));
        // nclc ends after the indexes: asking for the flag there would refuse a complete 10-byte
        // payload.
        if (colour.dwType == FourCC("nclx")) colour.nFullRange = static_cast<int>(bits.Bits(1));
        if (!bits.Ok()) return false;
    } else if (colour.dwType == FourCC("prof") || colour.dwType == FourCC("rICC")) {
        // The profile itself is not kept: its size is what is shown.
        colour.nIccBytes =
            payloadSize > 4 && payloadSize - 4 <= 0xFFFFFFFFLL ? static_cast<unsigned int>(payloadSize - 4) : 0;
    } else {
        return false;
    }
    *out = colour;
    return true;
}
