/*
 * Reads mastering display colour data from two box layouts into one struct. ReadMdcv stores the
 * integers as they come, while ReadSmdm passes its fixed-point values through Rescaled, so both
 * end in the same units and order. Each fills a local struct and checks the reader once after the
 * last field, so a failed read leaves the caller's struct unchanged.
 */
#include "boxes/mdcv.h"

#include <climits>
#include <cstdint>

#include "io/bit_reader.h"

bool ReadMdcv(const std::vector<unsigned char>& payload, MasteringDisplay* out) {
    BitReader bits(payload.data(), payload.size());
    MasteringDisplay display;
    for (auto& primary : display.arPrimaries) {
        primary[0] = bits.Bits(16);
        primary[1] = bits.Bits(16);
    }
    display.arWhitePoint[0] = bits.Bits(16);
    display.arWhitePoint[1] = bits.Bits(16);
    display.nMaxLuminance = bits.Bits(32);
    display.nMinLuminance = bits.Bits(32);
    if (!bits.Ok()) return false;
    display.bPresent = true;
    *out = display;
    return true;
}

namespace {

// A fixed-point value of `fractionBits` in units of 1/`unit`, rounded.
unsigned int Rescaled(uint32_t value, int fractionBits, unsigned long long unit) {
    // Adding half of the divisor before the shift rounds to nearest. The product is formed in 64
    // bits, where a 32-bit value times 50000 fits. For 0.16 input 32768 (one half) and unit 50000
    // the result is 25000.
    const unsigned long long scaled = (value * unit + (1ull << (fractionBits - 1))) >> fractionBits;
    // A 24.8 luminance near its top exceeds 32 bits once multiplied by 10000, so it is capped
    // instead of wrapping.
    return scaled > UINT32_MAX ? UINT32_MAX : static_cast<unsigned int>(scaled);
}

}  // namespace

bool ReadSmdm(const std::vector<unsigned char>& payload, MasteringDisplay* out) {
    BitReader bits(payload.data(), payload.size());
    bits.Skip(32);  // version, flags
    const unsigned long long kChromaUnits = 50000, kLuminanceUnits = 10000;
    MasteringDisplay display;
    // Red, green, blue in the box; green, blue, red in mdcv's order.
    for (int i : {2, 0, 1}) {
        display.arPrimaries[i][0] = Rescaled(bits.Bits(16), 16, kChromaUnits);
        display.arPrimaries[i][1] = Rescaled(bits.Bits(16), 16, kChromaUnits);
    }
    display.arWhitePoint[0] = Rescaled(bits.Bits(16), 16, kChromaUnits);
    display.arWhitePoint[1] = Rescaled(bits.Bits(16), 16, kChromaUnits);
    // 1000.0 is stored as 256000 in 24.8 and becomes 10000000.
    display.nMaxLuminance = Rescaled(bits.Bits(32), 8, kLuminanceUnits);
    display.nMinLuminance = Rescaled(bits.Bits(32), 14, kLuminanceUnits);
    if (!bits.Ok()) return false;
    display.bPresent = true;
    *out = display;
    return true;
}
