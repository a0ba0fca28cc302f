#include "boxes/sample_descriptions.h"

#include <algorithm>
#include <iterator>

#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

// Configuration boxes a host hands to its decoder.
bool IsConfigBox(unsigned int type) {
    static constexpr unsigned int kConfigs[] = {FourCC("avcC"), FourCC("hvcC"), FourCC("av1C"), FourCC("vpcC"),
                                                FourCC("esds"), FourCC("dOps"), FourCC("dfLa"), FourCC("alac"),
                                                FourCC("dac3"), FourCC("dec3"), FourCC("dac4"), FourCC("vvcC"),
                                                FourCC("SMI "), FourCC("glbl"), FourCC("mhaC")};
    return std::find(std::begin(kConfigs), std::end(kConfigs), type) != std::end(kConfigs);
}

// Looks through the boxes of [p, end) for a configuration box, and one level into a
// QuickTime `wave` atom.
bool FindConfig(const unsigned char* p, const unsigned char* end, SampleDescription* out, int depth) {
    while (end - p >= 8) {
        unsigned long long size = Be32At(p);
        const unsigned int type = FourCCBytes(p[4], p[5], p[6], p[7]);
        if (size == 0) size = static_cast<unsigned long long>(end - p);
        if (size < 8 || size > static_cast<unsigned long long>(end - p)) return false;
        if (IsConfigBox(type)) {
            out->dwConfig = type;
            out->vConfig.assign(p + 8, p + size);
            return true;
        }
        if (type == FourCC("wave") && depth == 0 && FindConfig(p + 8, p + size, out, 1)) return true;
        p += size;
    }
    return false;
}

}  // namespace

SampleDescription ParseSampleDescription(unsigned int handler, const unsigned char* bytes, size_t size) {
    SampleDescription out;
    if (size < 4) return out;
    out.dwFormat = FourCCBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    // The fixed fields after the format: reserved and data reference index, then the
    // picture or sound description.
    size_t fixed = 4 + 8;
    if (handler == FourCC("vide")) {
        fixed = 4 + 78;
    } else if (handler == FourCC("soun") && size >= 4 + 10) {
        const unsigned int version = Be16At(bytes + 12);
        fixed = 4 + 28 + (version == 1 ? 16 : version == 2 ? 36 : 0);
    }
    if (size > fixed) FindConfig(bytes + fixed, bytes + size, &out, 0);
    return out;
}
