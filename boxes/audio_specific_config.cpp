#include "boxes/audio_specific_config.h"

#include "io/bit_reader.h"

int AacConfigChannels(const unsigned char* config, size_t size) {
    if (!config) return 0;
    BitReader bits(config, size);
    if (bits.Bits(5) == 31) bits.Skip(6);
    if (bits.Bits(4) == 15) bits.Skip(24);
    unsigned int channelConfiguration = bits.Bits(4);
    if (!bits.Ok() || channelConfiguration < 1 || channelConfiguration > 7) return 0;
    return channelConfiguration == 7 ? 8 : static_cast<int>(channelConfiguration);
}
