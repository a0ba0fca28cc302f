// btrt: the bit rate box of a sample entry. bufferSizeDB(32) maxBitrate(32)
// avgBitrate(32).
#pragma once

#include <vector>

#include "boxes/picture_facts.h"

bool ReadBtrt(const std::vector<unsigned char>& payload, BitRateBox* out);
