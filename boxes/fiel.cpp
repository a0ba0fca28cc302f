/*
 * Takes the field count and field order from the payload's first two bytes.
 */
#include "boxes/fiel.h"

#include "io/bit_reader.h"

bool ReadFiel(const std::vector<unsigned char>& payload, FieldInfo* out) {
    BitReader bits(payload.data(), payload.size());
    FieldInfo fields;
    fields.nFields = bits.Bits(8);
    fields.nDetail = bits.Bits(8);
    // A count of 0 also fails, and failure leaves `out` untouched.
    if (!bits.Ok() || fields.nFields == 0) return false;
    *out = fields;
    return true;
}
