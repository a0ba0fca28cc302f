#include "boxes/mdcv.h"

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
