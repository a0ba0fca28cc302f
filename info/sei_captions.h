// Closed captions carried inside H.264 and HEVC pictures: SEI messages of type 4
// (user_data_registered_itu_t_t35) with the ATSC A/53 form, country 0xB5, provider 0x31,
// "GA94" and user_data_type_code 3, whose cc_data holds CEA-608 byte pairs (cc_type 0
// and 1) and CEA-708 DTVCC packets (cc_type 2 and 3). They are found, not decoded.
#pragma once

#include <cstddef>

struct SeiCaptions {
    unsigned int nCea608Pairs = 0;  // valid pairs (cc_valid set)
    unsigned int nCea708Pairs = 0;
    bool bFound = false;  // a GA94 cc_data structure, even one without valid pairs
};

// Adds what one sample holds. The sample is NAL units, each after a big-endian length
// of `lengthSize` bytes (1, 2 or 4); `hevc` chooses the NAL header form. The walk stops
// at the first coded slice (SEI comes before it) and at a unit the bytes cut.
void CountSeiCaptions(const unsigned char* sample, size_t size, int lengthSize, bool hevc, SeiCaptions* out);
