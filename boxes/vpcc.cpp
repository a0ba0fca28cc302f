/*
 * Accepts a configuration payload only when its declared initialization data fits in the bytes
 * after the size field.
 */
#include "boxes/vpcc.h"

#include "io/big_endian.h"

namespace {

// The full box header and the fields before codecInitializationDataSize.
const size_t kFieldsBeforeInitSizeV0 = 4 + 5;
const size_t kFieldsBeforeInitSizeV1 = 4 + 6;

}  // namespace

bool BoxVPCC::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK*) {
    if (payload.empty()) return false;
    size_t at = payload[0] == 0 ? kFieldsBeforeInitSizeV0 : kFieldsBeforeInitSizeV1;
    // Keeps the subtraction below from wrapping: version 0 needs 11 bytes, other versions 12.
    if (payload.size() < at + 2) return false;
    size_t initBytes = Be16At(&payload[at]);
    return initBytes <= payload.size() - at - 2;
}
