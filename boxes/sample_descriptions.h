// Every entry of a sample-description box, beyond the first one the entry readers take:
// its format and the payload of its codec configuration box, so that a track whose
// samples switch to a second description shows what the switch brings.
#pragma once

#include <cstddef>
#include <vector>

struct SampleDescription {
    unsigned int dwFormat = 0;
    unsigned int dwConfig = 0;           // the configuration box's type (avcC, hvcC, av1C, esds ...), 0 none
    std::vector<unsigned char> vConfig;  // its payload as the file holds it
    bool bConfigCut = false;             // longer than the library keeps
};

// Parses one entry from its format field on (`bytes` of them), for a track of `handler`.
SampleDescription ParseSampleDescription(unsigned int handler, const unsigned char* bytes, size_t size);
