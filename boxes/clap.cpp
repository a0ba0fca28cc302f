/*
 * Reads eight 32-bit fields in their stored order into a local record and copies it out only once
 * they pass the check, so a refused payload leaves the caller's record untouched.
 */
#include "boxes/clap.h"

#include "io/bit_reader.h"

bool ReadClap(const std::vector<unsigned char>& payload, CleanAperture* out) {
    BitReader bits(payload.data(), payload.size());
    CleanAperture aperture;
    aperture.nWidthN = bits.Bits(32);
    aperture.nWidthD = bits.Bits(32);
    aperture.nHeightN = bits.Bits(32);
    aperture.nHeightD = bits.Bits(32);
    aperture.nHorizOffN = static_cast<int>(bits.Bits(32));
    aperture.nHorizOffD = bits.Bits(32);
    aperture.nVertOffN = static_cast<int>(bits.Bits(32));
    aperture.nVertOffD = bits.Bits(32);
    // Each of the four fractions needs a nonzero denominator; numerators may be zero.
    if (!bits.Ok() || !aperture.nWidthD || !aperture.nHeightD || !aperture.nHorizOffD || !aperture.nVertOffD)
        return false;
    aperture.bPresent = true;
    *out = aperture;
    return true;
}
