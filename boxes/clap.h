// clap: the clean aperture box. cleanApertureWidthN(32) WidthD(32) HeightN(32)
// HeightD(32) horizOffN(32, signed) horizOffD(32) vertOffN(32, signed) vertOffD(32).
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

// False when cut short or when a denominator is 0.
bool ReadClap(const std::vector<unsigned char>& payload, CleanAperture* out);
