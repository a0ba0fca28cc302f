#include "boxes/channel_layout.h"

#include <bitset>

#include "io/bit_reader.h"

using namespace channel;

namespace {

struct NamedLayout {
    const char* name;
    unsigned long long mask;
};

// ffmpeg's table, first match winning.
const NamedLayout kNamedLayouts[] = {
    {"mono", kFC},
    {"stereo", kFL | kFR},
    {"2.1", kFL | kFR | kLFE},
    {"3.0", kFL | kFR | kFC},
    {"3.0(back)", kFL | kFR | kBC},
    {"4.0", kFL | kFR | kFC | kBC},
    {"quad", kFL | kFR | kBL | kBR},
    {"quad(side)", kFL | kFR | kSL | kSR},
    {"3.1", kFL | kFR | kFC | kLFE},
    {"5.0", kFL | kFR | kFC | kBL | kBR},
    {"5.0(side)", kFL | kFR | kFC | kSL | kSR},
    {"4.1", kFL | kFR | kFC | kLFE | kBC},
    {"5.1", kFL | kFR | kFC | kLFE | kBL | kBR},
    {"5.1(side)", kFL | kFR | kFC | kLFE | kSL | kSR},
    {"6.0", kFL | kFR | kFC | kBC | kSL | kSR},
    {"6.0(front)", kFL | kFR | kFLC | kFRC | kSL | kSR},
    {"hexagonal", kFL | kFR | kFC | kBL | kBR | kBC},
    {"6.1", kFL | kFR | kFC | kLFE | kBC | kSL | kSR},
    {"6.1(back)", kFL | kFR | kFC | kLFE | kBL | kBR | kBC},
    {"6.1(front)", kFL | kFR | kLFE | kFLC | kFRC | kSL | kSR},
    {"7.0", kFL | kFR | kFC | kBL | kBR | kSL | kSR},
    {"7.0(front)", kFL | kFR | kFC | kFLC | kFRC | kSL | kSR},
    {"7.1", kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR},
    {"7.1(wide)", kFL | kFR | kFC | kLFE | kBL | kBR | kFLC | kFRC},
    {"7.1(wide-side)", kFL | kFR | kFC | kLFE | kFLC | kFRC | kSL | kSR},
    {"octagonal", kFL | kFR | kFC | kBL | kBR | kBC | kSL | kSR},
    {"downmix", kDL | kDR},
};

// ffmpeg's short names and the position names people read, by bit.
struct Position {
    int bit;
    const char* ffmpeg;
    const char* person;
};
const Position kPositions[] = {
    {0, "FL", "L"},     {1, "FR", "R"},     {2, "FC", "C"},     {3, "LFE", "LFE"},  {4, "BL", "Lb"},
    {5, "BR", "Rb"},    {6, "FLC", "Lc"},   {7, "FRC", "Rc"},   {8, "BC", "Cb"},    {9, "SL", "Ls"},
    {10, "SR", "Rs"},   {11, "TC", "Tc"},   {12, "TFL", "Tfl"}, {13, "TFC", "Tfc"}, {14, "TFR", "Tfr"},
    {15, "TBL", "Tbl"}, {16, "TBC", "Tbc"}, {17, "TBR", "Tbr"}, {29, "DL", "Lt"},   {30, "DR", "Rt"},
    {31, "WL", "Lw"},   {32, "WR", "Rw"},   {33, "SDL", "Lsd"}, {34, "SDR", "Rsd"}, {35, "LFE2", "LFE2"},
};

std::string Join(unsigned long long mask, bool forPeople, const char* separator) {
    std::string out;
    for (const Position& position : kPositions) {
        if (!(mask & 1ULL << position.bit)) continue;
        if (!out.empty()) out += separator;
        out += forPeople ? position.person : position.ffmpeg;
    }
    return out;
}

}  // namespace

std::string ChannelLayoutName(unsigned long long mask) {
    if (mask == 0) return {};
    for (const NamedLayout& layout : kNamedLayouts)
        if (layout.mask == mask) return layout.name;
    return std::to_string(std::bitset<64>(mask).count()) + " channels (" + Join(mask, false, "+") + ")";
}

std::string ChannelPositions(unsigned long long mask) { return Join(mask, true, " "); }

unsigned long long AacChannelMask(int configuration) {
    switch (configuration) {
        case 1: return kFC;
        case 2: return kFL | kFR;
        case 3: return kFL | kFR | kFC;
        case 4: return kFL | kFR | kFC | kBC;
        case 5: return kFL | kFR | kFC | kBL | kBR;
        case 6: return kFL | kFR | kFC | kLFE | kBL | kBR;
        // Front-wide by the standard, but encoders write 7 for 7.1 and decoders (ffmpeg's
        // among them) play it so.
        case 7: return kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR;
        case 9: return kFL | kFR | kBC;
        case 10: return kFL | kFR | kSL | kSR;
        case 11: return kFL | kFR | kFC | kLFE | kBC | kBL | kBR;
        case 12: return kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR;
        default: return 0;  // 0: the layout is in the stream (a program config element)
    }
}

unsigned long long Ac3ChannelMask(unsigned int acmod, bool lfe) {
    static const unsigned long long kModes[8] = {kFL | kFR,  // 1+1, two mono channels
                                                 kFC,
                                                 kFL | kFR,
                                                 kFL | kFR | kFC,
                                                 kFL | kFR | kBC,
                                                 kFL | kFR | kFC | kBC,
                                                 kFL | kFR | kSL | kSR,
                                                 kFL | kFR | kFC | kSL | kSR};
    return kModes[acmod & 7] | (lfe ? kLFE : 0);
}

unsigned long long Eac3LocationMask(unsigned int chanLoc) {
    // Lc/Rc, Lrs/Rrs, Cs, Ts, Lsd/Rsd, Lw/Rw, Vhl/Vhr, Vhc, LFE2.
    static const unsigned long long kLocations[9] = {kFLC | kFRC, kBL | kBR,   kBC,  kTC,  kSDL | kSDR,
                                                     kWL | kWR,   kTFL | kTFR, kTFC, kLFE2};
    unsigned long long mask = 0;
    for (int bit = 0; bit < 9; ++bit)
        if (chanLoc & (1u << (8 - bit))) mask |= kLocations[bit];
    return mask;
}

unsigned long long OpusChannelMask(unsigned int family, unsigned int channels) {
    // Family 0 is mono or stereo; family 1 follows the Vorbis channel order.
    static const unsigned long long kVorbis[9] = {0,
                                                  kFC,
                                                  kFL | kFR,
                                                  kFL | kFR | kFC,
                                                  kFL | kFR | kBL | kBR,
                                                  kFL | kFR | kFC | kBL | kBR,
                                                  kFL | kFR | kFC | kLFE | kBL | kBR,
                                                  kFL | kFR | kFC | kLFE | kBC | kSL | kSR,
                                                  kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR};
    if ((family == 0 && channels <= 2) || (family == 1 && channels <= 8)) return kVorbis[channels];
    return 0;
}

unsigned long long AlacChannelMask(int channels) {
    // Apple Lossless: C L R, C L R Cs, C L R Ls Rs, + LFE, C L R Ls Rs Cs LFE, C Lc Rc L R Ls Rs LFE.
    static const unsigned long long kLayouts[9] = {0,
                                                   kFC,
                                                   kFL | kFR,
                                                   kFL | kFR | kFC,
                                                   kFL | kFR | kFC | kBC,
                                                   kFL | kFR | kFC | kSL | kSR,
                                                   kFL | kFR | kFC | kLFE | kSL | kSR,
                                                   kFL | kFR | kFC | kLFE | kBC | kSL | kSR,
                                                   kFL | kFR | kFC | kLFE | kSL | kSR | kFLC | kFRC};
    return channels >= 0 && channels <= 8 ? kLayouts[channels] : 0;
}

unsigned long long FlacChannelMask(int channels) {
    // FLAC follows WAVE's order for 1 to 8 channels.
    static const unsigned long long kLayouts[9] = {0,
                                                   kFC,
                                                   kFL | kFR,
                                                   kFL | kFR | kFC,
                                                   kFL | kFR | kBL | kBR,
                                                   kFL | kFR | kFC | kBL | kBR,
                                                   kFL | kFR | kFC | kLFE | kBL | kBR,
                                                   kFL | kFR | kFC | kLFE | kBC | kSL | kSR,
                                                   kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR};
    return channels >= 0 && channels <= 8 ? kLayouts[channels] : 0;
}

unsigned long long AacProgramConfigMask(const unsigned char* config, size_t size) {
    BitReader bits(config, size);
    unsigned int objectType = bits.Bits(5);
    if (objectType < 1 || objectType > 4) return 0;
    if (bits.Bits(4) == 15) bits.Skip(24);  // an explicit sampling frequency
    if (bits.Bits(4) != 0) return 0;        // a channel configuration: no element follows
    bits.Skip(3);                           // frameLengthFlag, dependsOnCoreCoder, extensionFlag

    // program_config_element: tag(4) object type(2) frequency index(4), the element counts,
    // the mixdowns, then one is_cpe(1) tag(4) per front, side and back element, one tag(4)
    // per LFE element.
    bits.Skip(4 + 2 + 4);
    unsigned int front = bits.Bits(4), side = bits.Bits(4), back = bits.Bits(4), lfe = bits.Bits(2);
    bits.Skip(3 + 4);                // association data and coupling element counts
    if (bits.Bits(1)) bits.Skip(4);  // mono mixdown
    if (bits.Bits(1)) bits.Skip(4);  // stereo mixdown
    if (bits.Bits(1)) bits.Skip(3);  // matrix mixdown
    unsigned long long mask = 0;
    bool placed = true;
    auto place = [&](unsigned long long position) {
        if (mask & position) placed = false;
        mask |= position;
    };
    // Front elements run from the centre outwards: the last pair is left and right.
    unsigned int frontPairs = 0;
    std::bitset<16> frontIsPair;
    for (unsigned int i = 0; i < front; ++i) {
        frontIsPair[i] = bits.Bits(1) != 0;
        bits.Skip(4);
        frontPairs += frontIsPair[i] ? 1 : 0;
    }
    for (unsigned int i = 0, pairs = 0; i < front; ++i) {
        if (!frontIsPair[i])
            place(kFC);
        else
            place(++pairs == frontPairs ? kFL | kFR : kFLC | kFRC);
    }
    // A single side or back element sits behind the listener, as people read such files.
    for (unsigned int i = 0; i < side; ++i) {
        bool pair = bits.Bits(1) != 0;
        bits.Skip(4);
        place(pair ? kSL | kSR : kBC);
    }
    for (unsigned int i = 0; i < back; ++i) {
        bool pair = bits.Bits(1) != 0;
        bits.Skip(4);
        place(pair ? kBL | kBR : kBC);
    }
    for (unsigned int i = 0; i < lfe; ++i) {
        bits.Skip(4);
        place(i == 0 ? kLFE : kLFE2);
    }
    return bits.Ok() && placed ? mask : 0;
}
