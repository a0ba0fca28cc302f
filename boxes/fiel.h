// fiel: QuickTime's field handling box. fields(8): 1 progressive, 2 interlaced;
// detail(8): the order of two fields (1 top only, 6 bottom only, 9 top first, 14
// bottom first).
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadFiel(const std::vector<unsigned char>& payload, FieldInfo* out);
