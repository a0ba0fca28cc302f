#include "boxes/hvcc.h"

#include "io/big_endian.h"

namespace {

const size_t kFixedBytes = 22;

}  // namespace

bool BoxHVCC::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK*) {
    if (payload.size() < kFixedBytes + 1) return false;
    size_t at = kFixedBytes;
    unsigned int arrays = payload[at++];
    // A record whose arrays run past the box would hand the decoder cut parameter sets.
    for (unsigned int a = 0; a < arrays; ++a) {
        if (payload.size() - at < 3) return false;
        unsigned int units = Be16At(&payload[at + 1]);
        at += 3;
        for (unsigned int u = 0; u < units; ++u) {
            if (payload.size() - at < 2) return false;
            size_t length = Be16At(&payload[at]);
            at += 2;
            if (length > payload.size() - at) return false;
            at += length;
        }
    }
    return true;
}
