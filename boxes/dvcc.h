// dvcC, dvvC, dvwC: the Dolby Vision configuration boxes (one record, by profile range).
// dv_version_major(8) dv_version_minor(8) dv_profile(7) dv_level(6) rpu_present_flag(1)
// el_present_flag(1) bl_present_flag(1) dv_bl_signal_compatibility_id(4), then reserved.
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadDolbyVision(unsigned int type, const std::vector<unsigned char>& payload, DolbyVisionConfig* out);
