// pasp: the pixel aspect ratio box. hSpacing(32) vSpacing(32): a pixel is hSpacing wide
// for vSpacing high.
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

// False when cut short or when either spacing is 0 (no ratio at all).
bool ReadPasp(const std::vector<unsigned char>& payload, PixelAspect* out);
