#include "boxes/chnl.h"

#include <bitset>

#include "io/bit_reader.h"
#include "io/fourcc.h"

using namespace channel;

namespace {

const unsigned int kExplicitPosition = 126;

// ISO/IEC 23091-3 speaker positions 0 to 26.
const unsigned long long kSpeakerPositions[] = {kFL,  kFR,  kFC,  kLFE, kSL,  kSR, kFLC, kFRC, kBL,
                                                kBR,  kBC,  kSDL, kSDR, kSL,  kSR, kWL,  kWR,  kTFL,
                                                kTFR, kTFC, kTBL, kTBR, kTBC, 0,   0,    kTC,  kLFE2};

}  // namespace

bool ReadChnl(const std::vector<unsigned char>& payload, int channels, ChannelLayout* out) {
    BitReader bits(payload.data(), payload.size());
    unsigned int version = bits.Bits(8);
    bits.Skip(24);  // flags
    unsigned int structure = bits.Bits(8);
    if (!bits.Ok() || version != 0) return false;
    ChannelLayout layout;
    layout.dwSource = FourCC("chnl");
    if (structure & 1) {
        unsigned int defined = bits.Bits(8);
        if (defined == 0) {
            // One position per channel: at least a byte each must be left.
            if (channels < 0 || static_cast<size_t>(channels) > payload.size()) return false;
            unsigned long long mask = 0;
            bool placed = true;
            for (int i = 0; i < channels; ++i) {
                unsigned int position = bits.Bits(8);
                unsigned long long bit = 0;
                if (position == kExplicitPosition)
                    bits.Skip(16 + 8);  // azimuth, elevation: no named place
                else if (position < sizeof(kSpeakerPositions) / sizeof(kSpeakerPositions[0]))
                    bit = kSpeakerPositions[position];
                if (!bit || (mask & bit)) placed = false;
                mask |= bit;
            }
            layout.llMask = placed ? mask : 0;
            layout.nChannels = channels;
        } else {
            unsigned long long omitted = static_cast<unsigned long long>(bits.Bits(32)) << 32 | bits.Bits(32);
            unsigned long long mask = AacChannelMask(static_cast<int>(defined));
            // Omitted channels are counted in the layout's own order, which only for the
            // layouts with all channels present is known here.
            layout.llMask = omitted == 0 ? mask : 0;
            layout.nChannels = omitted == 0 ? static_cast<int>(std::bitset<64>(mask).count()) : channels;
        }
    }
    if (!bits.Ok()) return false;
    *out = layout;
    return true;
}
