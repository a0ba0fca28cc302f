// The AAC AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1) that an esds carries as its
// decoder-specific information: audioObjectType(5, 31 escapes to 32 + 6 more bits),
// samplingFrequencyIndex(4, 15 is followed by a 24-bit rate), channelConfiguration(4).
#pragma once

#include <cstddef>

// The channel count of the channel configuration (1 to 6 as they are, 7 is eight
// channels), or 0 when the configuration names none (0: the layout is in-band) or is
// too short to hold it.
int AacConfigChannels(const unsigned char* config, size_t size);
