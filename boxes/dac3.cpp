/*
 * Derives a track's channel count and layout from two bit fields; the mode table also serves the
 * E-AC-3 reader.
 */
#include "boxes/dac3.h"

#include "boxes/channel_layout.h"
#include "io/bit_reader.h"
#include "io/fourcc.h"

int Ac3ChannelsOfMode(unsigned int acmod) {
    static const int kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    return kChannels[acmod & 7];
}

bool BoxDAC3::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) {
    // Three bytes cover the 14 bits read below, so no later check is needed.
    if (payload.size() < 3) return false;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(2 + 5 + 3);  // fscod, bsid, bsmod
    unsigned int acmod = bits.Bits(3);
    unsigned int lfeon = bits.Bits(1);
    // Mode 7 with lfeon set gives 5 + 1 = 6 channels.
    track->m_nConfigChannels = Ac3ChannelsOfMode(acmod) + static_cast<int>(lfeon);
    track->m_stConfigLayout = {FourCC("dac3"), Ac3ChannelMask(acmod, lfeon != 0), track->m_nConfigChannels};
    return true;
}
