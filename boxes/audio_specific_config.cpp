/*
 * Decodes an AAC configuration bit by bit into a record of facts about the stream. The head shared
 * by all object types is read first; the type then decides whether an extension rate, an ALS
 * configuration or a trailing sync extension is looked for. Values are stored only after the bit
 * reader's Ok has been tested, so a configuration cut short keeps the defaults or what was found
 * before the cut.
 */
#include "boxes/audio_specific_config.h"

#include "io/bit_reader.h"

namespace {

const unsigned int kEscapeObjectType = 31;
const unsigned int kExplicitFrequency = 15;
const unsigned int kObjectTypeSbr = 5;
const unsigned int kObjectTypePs = 29;
const unsigned int kObjectTypeAls = 36;
const unsigned int kAlsId = 0x414C5300;  // "ALS\0"
const unsigned int kSyncExtension = 0x2B7;
const unsigned int kPsSyncExtension = 0x548;

unsigned int ObjectType(BitReader& bits) {
    unsigned int type = bits.Bits(5);
    // The escape makes room for types from 32 up: 31 followed by 4 gives 36, the ALS type.
    return type == kEscapeObjectType ? 32 + bits.Bits(6) : type;
}

int Frequency(BitReader& bits) {
    static const int kRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                   22050, 16000, 12000, 11025, 8000,  7350};
    unsigned int index = bits.Bits(4);
    if (index == kExplicitFrequency) return static_cast<int>(bits.Bits(24));
    // Indexes 13 and 14 have no rate and give 0.
    return index < 13 ? kRates[index] : 0;
}

// AAC Main, LC, SSR, LTP: the object types whose GASpecificConfig is only the three flags.
bool PlainGeneralAudio(unsigned int type) { return type >= 1 && type <= 4; }

// ALSSpecificConfig: "ALS\0", the sampling frequency, the sample count, channels - 1,
// file type (3 bits), resolution (3 bits: 8, 16, 24 or 32 bits), floating point (1 bit).
// Some writers put 24 more bits before it.
void ReadAlsConfig(BitReader bits, AacConfigFacts* facts) {
    // The reader is a copy standing just after the channel configuration. With a table frequency
    // that is bit 11 + 4 + 4 = 19, and the five fill bits reach the byte boundary at 24.
    bits.Skip(5);  // fillBits
    // A second copy looks ahead, so the identifier can be tested without moving the real position.
    BitReader ahead = bits;
    if (ahead.Bits(32) != kAlsId) bits.Skip(24);
    if (bits.Bits(32) != kAlsId) return;
    unsigned int rate = bits.Bits(32);
    bits.Skip(32);  // samples
    int channels = static_cast<int>(bits.Bits(16)) + 1;
    bits.Skip(3);  // file type
    int resolution = static_cast<int>(bits.Bits(3));
    bool floating = bits.Bits(1) != 0;
    // A refused ALS configuration leaves the rate and channels taken from the common head in
    // place.
    if (!bits.Ok() || rate > 0x7FFFFFFF || resolution > 3) return;
    facts->sampleRate = static_cast<int>(rate);
    facts->channels = channels;
    // Resolution 1 gives 8 * 2 = 16 bits; floating point samples count as 32 whatever the
    // resolution says.
    facts->bitsPerSample = floating ? 32 : 8 * (resolution + 1);
}

}  // namespace

AacConfigFacts ReadAacConfig(const unsigned char* config, size_t size) {
    AacConfigFacts facts;
    if (!config) return facts;
    BitReader bits(config, size);
    unsigned int type = ObjectType(bits);
    int rate = Frequency(bits);
    unsigned int channelConfiguration = bits.Bits(4);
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
        if (facts.ps && facts.channels == 1) facts.channels = 2;
        return facts;
    }
    if (type == kObjectTypeAls) {
        ReadAlsConfig(bits, &facts);
        return facts;
    }
    // A program config element (channel configuration 0) is not walked: no extension
    // is looked for behind it.
    if (!PlainGeneralAudio(type) || channelConfiguration == 0) return facts;
    bits.Skip(1);                     // frameLengthFlag
    if (bits.Bits(1)) bits.Skip(14);  // dependsOnCoreCoder: coreCoderDelay
    if (bits.Bits(1)) bits.Skip(1);   // extensionFlag: extensionFlag3
    // The order of the two tests matters: the object type is read only once the 11 sync bits have
    // matched.
    if (bits.Bits(11) != kSyncExtension || ObjectType(bits) != kObjectTypeSbr) return facts;
    if (bits.Bits(1)) {  // sbrPresentFlag
        int extensionRate = Frequency(bits);
        if (!bits.Ok()) return facts;
        facts.sbr = true;
        facts.extensionRate = extensionRate;
        // SBR stays reported when no parametric stereo follows or its bits are cut off.
        if (bits.Bits(11) == kPsSyncExtension && bits.Bits(1) && bits.Ok()) {
            facts.ps = true;
            if (facts.channels == 1) facts.channels = 2;
        }
    }
    return facts;
}
