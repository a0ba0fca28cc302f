// The AAC AudioSpecificConfig (ISO/IEC 14496-3, 1.6.2.1) that an esds carries as its
// decoder-specific information: audioObjectType(5, 31 escapes to 32 + 6 more bits),
// samplingFrequencyIndex(4, 15 is followed by a 24-bit rate), channelConfiguration(4);
// for SBR and PS object types (5, 29) the extension's frequency and the core object
// type follow; for the general audio types GASpecificConfig, after which a sync
// extension (0x2B7, object type 5, sbrPresentFlag) may signal SBR backward-compatibly,
// and behind it a second one (0x548, psPresentFlag) parametric stereo; for ALS (36)
// five fill bits and the ALSSpecificConfig (ISO/IEC 14496-3, 11.2).
#pragma once

#include <cstddef>

struct AacConfigFacts {
    // The first object type (5 and 29 for explicitly signalled SBR and PS); 0 when the
    // configuration is cut short.
    unsigned int objectType = 0;
    int channelConfiguration = 0;  // as coded, 0 to 15
    // The channel count a decoder puts out: that of the channel configuration (1 to 6 as
    // they are, 7 is eight channels), two for a mono core with parametric stereo, the
    // ALS configuration's count; 0 when none is named (0: the layout is in-band) or the
    // configuration is cut short.
    int channels = 0;
    // The core sampling frequency (for ALS the ALS configuration's, which old encoders
    // wrote more faithfully than the explicit frequency before it); 0 when the
    // configuration is cut short or its index is reserved.
    int sampleRate = 0;
    // Bits per decoded sample; only ALS names them, 0 otherwise.
    int bitsPerSample = 0;
    // The output rate of signalled SBR (the extension frequency); 0 without it.
    int extensionRate = 0;
    bool sbr = false;  // SBR signalled, by object type or backward-compatibly
    bool ps = false;   // parametric stereo signalled, the same ways
};

AacConfigFacts ReadAacConfig(const unsigned char* config, size_t size);
