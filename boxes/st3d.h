// st3d: the stereoscopic 3D video box (spherical video V2). A full box: version(8)
// flags(24) stereo_mode(8): 0 mono, 1 top-bottom, 2 left-right, 3 stereo-custom.
// sv3d: its proj child holds a prhd and one projection box (equi, cbmp, mshp).
// Spherical video V1 came before them: XML in a uuid box of the track.
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadSt3d(const std::vector<unsigned char>& payload, SphericalVideo* out);
// The projection named by the first projection box inside sv3d/proj; the payload is sv3d's.
bool ReadSv3d(const std::vector<unsigned char>& payload, SphericalVideo* out);

// The uuid of the V1 box, ffcc8263-f855-4a93-8814-587a02521fdd.
extern const unsigned char kSphericalXmlUuid[16];
// The GSpherical elements of V1's XML (the uuid box's payload after its extended type).
bool ReadSphericalXml(const std::vector<unsigned char>& payload, SphericalXml* out);
