// Channel layouts as one mask of speaker positions, in the bit order of WAVE's channel
// mask and Core Audio's channel bitmap (which agree on the first 18 positions), with the
// further positions where ffmpeg puts them; named as ffmpeg names them ("5.1(side)") and
// listed as positions ("L R C LFE Ls Rs").
#pragma once

#include <cstddef>
#include <string>

namespace channel {
const unsigned long long kFL = 1ULL << 0, kFR = 1ULL << 1, kFC = 1ULL << 2, kLFE = 1ULL << 3, kBL = 1ULL << 4,
                         kBR = 1ULL << 5, kFLC = 1ULL << 6, kFRC = 1ULL << 7, kBC = 1ULL << 8, kSL = 1ULL << 9,
                         kSR = 1ULL << 10, kTC = 1ULL << 11, kTFL = 1ULL << 12, kTFC = 1ULL << 13, kTFR = 1ULL << 14,
                         kTBL = 1ULL << 15, kTBC = 1ULL << 16, kTBR = 1ULL << 17, kDL = 1ULL << 29, kDR = 1ULL << 30,
                         kWL = 1ULL << 31, kWR = 1ULL << 32, kSDL = 1ULL << 33, kSDR = 1ULL << 34, kLFE2 = 1ULL << 35;
}  // namespace channel

// Where a track's layout was read and what it says.
struct ChannelLayout {
    unsigned int dwSource = 0;      // 'chan', 'chnl', 'esds', 'dac3', 'dec3', 'dOps'; 0 none
    unsigned long long llMask = 0;  // 0 when the source names no positions
    int nChannels = 0;              // channels the source describes, placed or not
};

// ffmpeg's name of a layout ("stereo", "5.1(side)"); for other masks "N channels
// (FL+FR+...)"; empty for 0.
std::string ChannelLayoutName(unsigned long long mask);
// The positions in mask order: "L R C LFE Ls Rs"; empty for 0.
std::string ChannelPositions(unsigned long long mask);

// The layout of each codec configuration's channel field; 0 where it names none.
unsigned long long AacChannelMask(int channelConfiguration);  // also ISO/IEC 23091-3 layouts
// The program config element of an AudioSpecificConfig whose channel configuration is 0
// (GA object types 1 to 4 only); 0 without one or when two elements claim one place.
unsigned long long AacProgramConfigMask(const unsigned char* config, size_t size);
unsigned long long Ac3ChannelMask(unsigned int acmod, bool lfe);
// E-AC-3 chan_loc: the 9 location bits of dependent substreams, first bit first.
unsigned long long Eac3LocationMask(unsigned int chanLoc);
unsigned long long OpusChannelMask(unsigned int mappingFamily, unsigned int channels);
// Codecs whose channel order follows from the count alone.
unsigned long long AlacChannelMask(int channels);
unsigned long long FlacChannelMask(int channels);
