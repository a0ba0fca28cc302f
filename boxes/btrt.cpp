/*
 * Fills a local record with three 32-bit fields and copies it to the caller only if the reader
 * stayed good.
 */
#include "boxes/btrt.h"

#include "io/bit_reader.h"

bool ReadBtrt(const std::vector<unsigned char>& payload, BitRateBox* out) {
    BitReader bits(payload.data(), payload.size());
    BitRateBox rate;
    rate.nBufferSize = bits.Bits(32);
    rate.nMaxBitRate = bits.Bits(32);
    rate.nAvgBitRate = bits.Bits(32);
    if (!bits.Ok()) return false;
    rate.bPresent = true;
    *out = rate;
    return true;
}
