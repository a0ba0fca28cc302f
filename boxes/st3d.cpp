#include "boxes/st3d.h"

#include <cstddef>

#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

unsigned int TypeAt(const unsigned char* p) { return FourCCBytes(p[0], p[1], p[2], p[3]); }

// The payload (start, size) of the first child of `type` among the boxes in [begin, end).
bool FindChild(const std::vector<unsigned char>& data, size_t begin, size_t end, unsigned int type, size_t* start,
               size_t* size) {
    for (size_t at = begin; at + 8 <= end;) {
        size_t boxSize = Be32At(&data[at]);
        if (boxSize < 8 || boxSize > end - at) return false;
        if (TypeAt(&data[at + 4]) == type) {
            *start = at + 8;
            *size = boxSize - 8;
            return true;
        }
        at += boxSize;
    }
    return false;
}

}  // namespace

bool ReadSt3d(const std::vector<unsigned char>& payload, SphericalVideo* out) {
    if (payload.size() < 5) return false;
    out->nStereoMode = payload[4];
    return true;
}

bool ReadSv3d(const std::vector<unsigned char>& payload, SphericalVideo* out) {
    out->bSpherical = true;
    size_t proj = 0, projSize = 0;
    if (!FindChild(payload, 0, payload.size(), FourCC("proj"), &proj, &projSize)) return true;
    for (unsigned int type : {FourCC("equi"), FourCC("cbmp"), FourCC("mshp")}) {
        size_t start = 0, size = 0;
        if (FindChild(payload, proj, proj + projSize, type, &start, &size)) {
            out->dwProjection = type;
            break;
        }
    }
    return true;
}
