// colr: the colour information box. colour_type(32), then for nclx
// colour_primaries(16) transfer_characteristics(16) matrix_coefficients(16)
// full_range_flag(1) reserved(7); QuickTime's nclc has the three indexes without the
// range byte; prof and rICC hold an ICC profile.
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

// False when the payload is too short for its type; `out` is then left alone.
bool ReadColr(const std::vector<unsigned char>& payload, long long payloadSize, ColourDescription* out);
