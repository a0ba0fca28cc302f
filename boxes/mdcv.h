// mdcv: the mastering display colour volume box (SMPTE ST 2086). display_primaries
// x(16) y(16) for green, blue and red, white_point x(16) y(16), then
// max_display_mastering_luminance(32) min_display_mastering_luminance(32).
// SmDm is the form QuickTime and VP9 files use: a full box, primaries red, green, blue
// and the white point as 0.16 fixed point, the luminances as 24.8 and 18.14; it is read
// into mdcv's units and order.
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadMdcv(const std::vector<unsigned char>& payload, MasteringDisplay* out);
bool ReadSmdm(const std::vector<unsigned char>& payload, MasteringDisplay* out);
