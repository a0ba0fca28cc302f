#include "boxes/chnl.h"

#include <bitset>
#include <vector>

#include "io/bit_reader.h"
#include "io/fourcc.h"

using namespace channel;

namespace {

const unsigned int kExplicitPosition = 126;

// ISO/IEC 23091-3 speaker positions 0 to 26.
const unsigned long long kSpeakerPositions[] = {kFL,  kFR,  kFC,  kLFE, kSL,  kSR, kFLC, kFRC, kBL,
                                                kBR,  kBC,  kSDL, kSDR, kSL,  kSR, kWL,  kWR,  kTFL,
                                                kTFR, kTFC, kTBL, kTBR, kTBC, 0,   0,    kTC,  kLFE2};

// The channels of ISO/IEC 23091-3's defined layouts in their listed order, as the masks
// AacChannelMask gives them; empty where the order is not placed here (7: its front-wide
// pair is played as 7.1's sides).
std::vector<unsigned long long> LayoutOrder(unsigned int defined) {
    switch (defined) {
        case 1: return {kFC};
        case 2: return {kFL, kFR};
        case 3: return {kFC, kFL, kFR};
        case 4: return {kFC, kFL, kFR, kBC};
        case 5: return {kFC, kFL, kFR, kBL, kBR};
        case 6: return {kFC, kFL, kFR, kBL, kBR, kLFE};
        case 9: return {kFL, kFR, kBC};
        case 10: return {kFL, kFR, kSL, kSR};
        case 11: return {kFC, kFL, kFR, kBL, kBR, kBC, kLFE};
        case 12: return {kFC, kFL, kFR, kSL, kSR, kBL, kBR, kLFE};
        default: return {};
    }
}

// A defined layout less the channels its omitted-channels map leaves out (bit 0 the
// layout's first channel); 0 where that cannot be placed.
unsigned long long DefinedLayoutMask(unsigned int defined, unsigned long long omitted) {
    if (omitted == 0) return AacChannelMask(static_cast<int>(defined));
    const std::vector<unsigned long long> order = LayoutOrder(defined);
    if (order.empty() || (omitted >> order.size()) != 0) return 0;
    unsigned long long mask = 0;
    for (size_t i = 0; i < order.size(); ++i)
        if (!(omitted >> i & 1)) mask |= order[i];
    return mask;
}

// `count` speaker positions, each a byte (126: three more follow); 0 where one has no
// named place or two name the same.
unsigned long long ExplicitMask(BitReader& bits, int count) {
    unsigned long long mask = 0;
    bool placed = true;
    for (int i = 0; i < count; ++i) {
        unsigned int position = bits.Bits(8);
        unsigned long long bit = 0;
        if (position == kExplicitPosition)
            bits.Skip(16 + 8);  // azimuth, elevation: no named place
        else if (position < sizeof(kSpeakerPositions) / sizeof(kSpeakerPositions[0]))
            bit = kSpeakerPositions[position];
        if (!bit || (mask & bit)) placed = false;
        mask |= bit;
    }
    return placed ? mask : 0;
}

// Version 1: stream_structure(4) format_ordering(4) base_channel_count(8); with channels
// defined_layout(8), for layout 0 layout_channel_count(8) and its positions, else
// reserved(4) channel_order_definition(3) omitted_channels_present(1) and the map (64).
bool ReadChnlVersion1(BitReader& bits, ChannelLayout* out) {
    const unsigned int structure = bits.Bits(4);
    bits.Skip(4 + 8);  // format_ordering, base_channel_count
    ChannelLayout layout;
    layout.dwSource = FourCC("chnl");
    if (structure & 1) {
        const unsigned int defined = bits.Bits(8);
        if (defined == 0) {
            const int count = static_cast<int>(bits.Bits(8));
            layout.llMask = ExplicitMask(bits, count);
            layout.nChannels = count;
        } else {
            bits.Skip(4 + 3);  // reserved, channel_order_definition
            unsigned long long omitted = 0;
            if (bits.Bits(1)) omitted = static_cast<unsigned long long>(bits.Bits(32)) << 32 | bits.Bits(32);
            layout.llMask = DefinedLayoutMask(defined, omitted);
            layout.nChannels = static_cast<int>(std::bitset<64>(layout.llMask).count());
        }
    }
    if (!bits.Ok()) return false;
    *out = layout;
    return true;
}

}  // namespace

bool ReadChnl(const std::vector<unsigned char>& payload, int channels, ChannelLayout* out) {
    BitReader bits(payload.data(), payload.size());
    unsigned int version = bits.Bits(8);
    bits.Skip(24);  // flags
    if (version == 1) return ReadChnlVersion1(bits, out);
    unsigned int structure = bits.Bits(8);
    if (!bits.Ok() || version != 0) return false;
    ChannelLayout layout;
    layout.dwSource = FourCC("chnl");
    if (structure & 1) {
        unsigned int defined = bits.Bits(8);
        if (defined == 0) {
            // One position per channel: at least a byte each must be left.
            if (channels < 0 || static_cast<size_t>(channels) > payload.size()) return false;
            layout.llMask = ExplicitMask(bits, channels);
            layout.nChannels = channels;
        } else {
            unsigned long long omitted = static_cast<unsigned long long>(bits.Bits(32)) << 32 | bits.Bits(32);
            layout.llMask = DefinedLayoutMask(defined, omitted);
            layout.nChannels = layout.llMask ? static_cast<int>(std::bitset<64>(layout.llMask).count()) : channels;
        }
    }
    if (!bits.Ok()) return false;
    *out = layout;
    return true;
}
