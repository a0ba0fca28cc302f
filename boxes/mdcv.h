// mdcv: the mastering display colour volume box (SMPTE ST 2086). display_primaries
// x(16) y(16) for green, blue and red, white_point x(16) y(16), then
// max_display_mastering_luminance(32) min_display_mastering_luminance(32).
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadMdcv(const std::vector<unsigned char>& payload, MasteringDisplay* out);
