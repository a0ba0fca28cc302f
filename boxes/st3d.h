// st3d: the stereoscopic 3D video box (spherical video V2). A full box: version(8)
// flags(24) stereo_mode(8): 0 mono, 1 top-bottom, 2 left-right, 3 stereo-custom.
// sv3d: its proj child holds a prhd and one projection box (equi, cbmp, mshp).
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadSt3d(const std::vector<unsigned char>& payload, SphericalVideo* out);
// The projection named by the first projection box inside sv3d/proj; the payload is sv3d's.
bool ReadSv3d(const std::vector<unsigned char>& payload, SphericalVideo* out);
