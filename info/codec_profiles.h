// What a codec configuration record says about its stream: profile, level, tier, bit
// depth and chroma format (avcC with its first sequence parameter set, hvcC, av1C,
// vpcC) or the audio object type and core parameters (an AAC AudioSpecificConfig).
#pragma once

#include <string>

struct CodecProfile {
    unsigned int dwConfig = 0;  // the layout understood: avcC, hvcC, av1C, vpcC, esds; 0 none
    int nProfile = -1;
    int nLevel = -1;
    int nTier = -1;
    int nConstraints = -1;
    int nBitDepthLuma = -1;
    int nBitDepthChroma = -1;
    int nChromaFormat = -1;  // 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int nSampleRate = -1;
    int nChannelConfig = -1;
    bool bSbr = false;
    bool bPs = false;
    std::string szProfile;  // "High", "Main 10", "LC" ...
    std::string szLevel;    // "3.1" ...
};

// The record's layout from the sample entry's format: avc1/avc3 avcC, hvc1/hev1 hvcC,
// av01 av1C, vp08/vp09 vpcC, mp4a esds; 0 for formats whose record says nothing here.
unsigned int ConfigLayoutOf(unsigned int sampleEntry);

// Parses `size` bytes laid out as `config`; false (and an empty profile) when they
// cannot be understood. Never reads outside [data, data + size).
bool ParseCodecProfile(unsigned int config, const unsigned char* data, long long size, CodecProfile* out);
