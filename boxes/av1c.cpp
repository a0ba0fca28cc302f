/*
 * Accepts only payloads of at least four bytes that begin with 0x81.
 */
#include "boxes/av1c.h"

bool BoxAV1C::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK*) {
    const unsigned char kMarkerAndVersion1 = 0x81;
    return payload.size() >= 4 && payload[0] == kMarkerAndVersion1;
}
