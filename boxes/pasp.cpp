/*
 * Decodes both spacings into a local copy, so `out` changes only when both were read and neither
 * is 0.
 */
#include "boxes/pasp.h"

#include "io/bit_reader.h"

bool ReadPasp(const std::vector<unsigned char>& payload, PixelAspect* out) {
    BitReader bits(payload.data(), payload.size());
    PixelAspect aspect;
    aspect.nHorizontal = bits.Bits(32);
    aspect.nVertical = bits.Bits(32);
    if (!bits.Ok() || aspect.nHorizontal == 0 || aspect.nVertical == 0) return false;
    *out = aspect;
    return true;
}
