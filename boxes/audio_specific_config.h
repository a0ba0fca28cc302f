// The AAC AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1) that an esds carries as its
// decoder-specific information: audioObjectType(5, 31 escapes to 32 + 6 more bits),
// samplingFrequencyIndex(4, 15 is followed by a 24-bit rate), channelConfiguration(4);
// for SBR and PS object types (5, 29) the extension's frequency and the core object
// type follow; for the general audio types GASpecificConfig, after which a sync
// extension (0x2B7, object type 5, sbrPresentFlag) may signal SBR backward-compatibly.
#pragma once

#include <cstddef>

struct AacConfigFacts {
    // The channel count of the channel configuration (1 to 6 as they are, 7 is eight
    // channels); 0 when it names none (0: the layout is in-band) or is cut short.
    int channels = 0;
    // The core sampling frequency; 0 when the configuration is cut short or its index
    // is reserved.
    int sampleRate = 0;
    // The output rate of signalled SBR (the extension frequency); 0 without it.
    int extensionRate = 0;
};

AacConfigFacts ReadAacConfig(const unsigned char* config, size_t size);
