// clli: the content light level box (CTA-861.3). max_content_light_level(16)
// max_pic_average_light_level(16), in cd/m². CoLL, QuickTime's and VP9's form, is a full
// box of the same two fields.
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadClli(const std::vector<unsigned char>& payload, ContentLightLevel* out);
bool ReadColl(const std::vector<unsigned char>& payload, ContentLightLevel* out);
