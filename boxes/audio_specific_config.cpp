/*
 * Decodes an AudioSpecificConfig bit by bit into AacConfigFacts. ReadAacConfig takes the core
 * fields first, then looks for SBR and PS, either in the object type itself or in a sync extension
 * behind the three general audio flags. The helpers share one BitReader, so their calls must
 * follow the order of the bitstream.
 */
#include "boxes/audio_specific_config.h"

#include "io/bit_reader.h"

namespace {

const unsigned int kEscapeObjectType = 31;
const unsigned int kExplicitFrequency = 15;
const unsigned int kObjectTypeSbr = 5;
const unsigned int kObjectTypePs = 29;
const unsigned int kSyncExtension = 0x2B7;
const unsigned int kPsSyncExtension = 0x548;

unsigned int ObjectType(BitReader& bits) {
    unsigned int type = bits.Bits(5);
    // The escape takes 6 more bits: 31 followed by 10 gives type 42.
    return type == kEscapeObjectType ? 32 + bits.Bits(6) : type;
}

int Frequency(BitReader& bits) {
    static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
    unsigned int index = bits.Bits(4);
    if (index == kExplicitFrequency) return static_cast<int>(bits.Bits(24));
    return index < 13 ? kRates[index] : 0;
}

// AAC Main, LC, SSR, LTP: the object types whose GASpecificConfig is only the three flags.
bool PlainGeneralAudio(unsigned int type) { return type >= 1 && type <= 4; }

}  // namespace

AacConfigFacts ReadAacConfig(const unsigned char* config, size_t size) {
    AacConfigFacts facts;
    if (!config) return facts;
    BitReader bits(config, size);
    unsigned int type = ObjectType(bits);
    int rate = Frequency(bits);
    unsigned int channelConfiguration = bits.Bits(4);
    // One check covers all the reads above, so a config cut short returns the defaults and no
    // half-read field. The bytes 0x12 0x10 give type 2, index 4 (44100 Hz) and 2 channels.
    if (!bits.Ok()) return facts;
    facts.objectType = type;
    facts.channelConfiguration = static_cast<int>(channelConfiguration);
    facts.sampleRate = rate;
    if (channelConfiguration >= 1 && channelConfiguration <= 7)
        facts.channels = channelConfiguration == 7 ? 8 : static_cast<int>(channelConfiguration);

    if (type == kObjectTypeSbr || type == kObjectTypePs) {
        facts.sbr = true;
        facts.ps = type == kObjectTypePs;
        int extensionRate = Frequency(bits);
        if (bits.Ok()) facts.extensionRate = extensionRate;
        return facts;
    }
    // A program config element (channel configuration 0) is not walked: no extension
    // is looked for behind it.
    if (!PlainGeneralAudio(type) || channelConfiguration == 0) return facts;
    bits.Skip(1);                     // frameLengthFlag
    if (bits.Bits(1)) bits.Skip(14);  // dependsOnCoreCoder: coreCoderDelay
    if (bits.Bits(1)) bits.Skip(1);   // extensionFlag: extensionFlag3
    // The 11 sync bits come before the object type, and the type is read only when they match.
    if (bits.Bits(11) != kSyncExtension || ObjectType(bits) != kObjectTypeSbr) return facts;
    if (bits.Bits(1)) {  // sbrPresentFlag
        int extensionRate = Frequency(bits);
        // Checked before sbr is set: a cut-off extension rate leaves the core facts alone.
        if (!bits.Ok()) return facts;
        facts.sbr = true;
        facts.extensionRate = extensionRate;
        // PS is looked for only behind SBR that is present; a config that ends here keeps its SBR
        // facts.
        if (bits.Bits(11) == kPsSyncExtension && bits.Bits(1) && bits.Ok()) facts.ps = true;
    }
    return facts;
}
