#include "boxes/dec3.h"

#include "boxes/channel_layout.h"
#include "boxes/dac3.h"
#include "io/bit_reader.h"
#include "io/fourcc.h"

namespace {

// Channels of the chan_loc locations, first bit first: Lc/Rc, Lrs/Rrs, Cs, Ts,
// Lsd/Rsd, Lw/Rw, Vhl/Vhr, Vhc, LFE2.
const int kChannelsOfLocation[9] = {2, 2, 1, 1, 2, 2, 2, 1, 1};

}  // namespace

bool BoxDEC3::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) {
    BitReader bits(payload.data(), payload.size());
    bits.Skip(13);  // data_rate
    unsigned int substreams = bits.Bits(3) + 1;
    int channels = 0;
    unsigned long long mask = 0;
    for (unsigned int i = 0; i < substreams; ++i) {
        bits.Skip(2 + 5 + 1 + 1 + 3);  // fscod, bsid, reserved, asvc, bsmod
        unsigned int acmod = bits.Bits(3);
        unsigned int lfeon = bits.Bits(1);
        bits.Skip(3);
        unsigned int dependents = bits.Bits(4);
        unsigned int locations = dependents > 0 ? bits.Bits(9) : (bits.Skip(1), 0u);
        if (i > 0) continue;
        channels = Ac3ChannelsOfMode(acmod) + static_cast<int>(lfeon);
        mask = Ac3ChannelMask(acmod, lfeon != 0) | Eac3LocationMask(locations);
        for (int bit = 0; bit < 9; ++bit)
            if (locations & (1u << (8 - bit))) channels += kChannelsOfLocation[bit];
    }
    // Every substream the box announces must be there.
    if (!bits.Ok()) return false;
    track->m_nConfigChannels = channels;
    track->m_stConfigLayout = {FourCC("dec3"), mask, channels};
    return true;
}
