#include "boxes/chan.h"

#include <bitset>

#include "io/bit_reader.h"
#include "io/fourcc.h"

using namespace channel;

namespace {

const unsigned int kUseDescriptions = 0;
const unsigned int kUseBitmap = 0x10000;
const size_t kDescriptionBytes = 20;
const size_t kFixedBytes = 4 + 12;

// Core Audio's labels 1 to 18 are the bits of its bitmap; a few others have a place too.
unsigned long long LabelMask(unsigned int label) {
    if (label >= 1 && label <= 18) return 1ULL << (label - 1);
    switch (label) {
        case 33: return kBL;  // rear surround left
        case 34: return kBR;
        case 35: return kWL;  // left wide
        case 36: return kWR;
        case 37: return kLFE2;
        case 38: return kDL;  // left total (matrix encoded)
        case 39: return kDR;
        default: return 0;
    }
}

struct TaggedLayout {
    unsigned int tag;  // the layout's number; the low 16 bits of a tag are its channel count
    unsigned long long mask;
};

// The layouts writers use, placed as ffmpeg places them (Core Audio's "surround" pair
// is the side pair, its "rear surround" pair the back pair).
const TaggedLayout kTaggedLayouts[] = {
    {100, kFC},                                            // Mono
    {101, kFL | kFR},                                      // Stereo
    {102, kFL | kFR},                                      // StereoHeadphones
    {103, kDL | kDR},                                      // MatrixStereo
    {108, kFL | kFR | kBL | kBR},                          // Quadraphonic
    {110, kFL | kFR | kFC | kBL | kBR | kBC},              // Hexagonal
    {111, kFL | kFR | kFC | kBL | kBR | kBC | kSL | kSR},  // Octagonal
    {113, kFL | kFR | kFC},                                // MPEG_3_0_A
    {114, kFL | kFR | kFC},                                // MPEG_3_0_B
    {115, kFL | kFR | kFC | kBC},                          // MPEG_4_0_A
    {116, kFL | kFR | kFC | kBC},                          // MPEG_4_0_B
    {117, kFL | kFR | kFC | kSL | kSR},                    // MPEG_5_0_A .. D
    {118, kFL | kFR | kFC | kSL | kSR},
    {119, kFL | kFR | kFC | kSL | kSR},
    {120, kFL | kFR | kFC | kSL | kSR},
    {121, kFL | kFR | kFC | kLFE | kSL | kSR},  // MPEG_5_1_A .. D
    {122, kFL | kFR | kFC | kLFE | kSL | kSR},
    {123, kFL | kFR | kFC | kLFE | kSL | kSR},
    {124, kFL | kFR | kFC | kLFE | kSL | kSR},
    {125, kFL | kFR | kFC | kLFE | kBC | kSL | kSR},          // MPEG_6_1_A
    {126, kFL | kFR | kFC | kLFE | kSL | kSR | kFLC | kFRC},  // MPEG_7_1_A
    {127, kFL | kFR | kFC | kLFE | kSL | kSR | kFLC | kFRC},  // MPEG_7_1_B
    {128, kFL | kFR | kFC | kLFE | kSL | kSR | kBL | kBR},    // MPEG_7_1_C
    {131, kFL | kFR | kBC},                                   // ITU_2_1
    {132, kFL | kFR | kSL | kSR},                             // ITU_2_2
    {133, kFL | kFR | kLFE},                                  // DVD_4
    {134, kFL | kFR | kLFE | kBC},                            // DVD_5
    {135, kFL | kFR | kLFE | kSL | kSR},                      // DVD_6
    {136, kFL | kFR | kFC | kLFE},                            // DVD_10
    {137, kFL | kFR | kFC | kLFE | kBC},                      // DVD_11
    {138, kFL | kFR | kLFE | kSL | kSR},                      // DVD_18
    {141, kFL | kFR | kFC | kBC | kSL | kSR},                 // AAC_6_0
    {142, kFL | kFR | kFC | kLFE | kBC | kSL | kSR},          // AAC_6_1
    {143, kFL | kFR | kFC | kBL | kBR | kSL | kSR},           // AAC_7_0
    {144, kFL | kFR | kFC | kBL | kBR | kBC | kSL | kSR},     // AAC_Octagonal
    {149, kFC | kLFE},                                        // AC3_1_0_1
    {150, kFL | kFR | kFC},                                   // AC3_3_0
    {151, kFL | kFR | kFC | kBC},                             // AC3_3_1
    {152, kFL | kFR | kFC | kLFE},                            // AC3_3_0_1
    {153, kFL | kFR | kLFE | kBC},                            // AC3_2_1_1
    {154, kFL | kFR | kFC | kLFE | kBC},                      // AC3_3_1_1
};

}  // namespace

bool ReadChan(const std::vector<unsigned char>& payload, ChannelLayout* out) {
    if (payload.size() < kFixedBytes) return false;
    BitReader bits(payload.data(), payload.size());
    bits.Skip(32);  // version, flags
    unsigned int tag = bits.Bits(32);
    unsigned int bitmap = bits.Bits(32);
    unsigned int descriptions = bits.Bits(32);

    ChannelLayout layout;
    layout.dwSource = FourCC("chan");
    if (tag == kUseBitmap) {
        layout.llMask = bitmap & 0x3FFFF;
        layout.nChannels = static_cast<int>(std::bitset<32>(layout.llMask).count());
    } else if (tag == kUseDescriptions) {
        // Every description the count names must be there.
        if (descriptions > (payload.size() - kFixedBytes) / kDescriptionBytes) return false;
        unsigned long long mask = 0;
        bool placed = true;
        for (unsigned int i = 0; i < descriptions; ++i) {
            unsigned long long position = LabelMask(bits.Bits(32));
            bits.Skip(32 + 3 * 32);  // flags, coordinates
            // A label met twice or without a place leaves the layout unplaced.
            if (!position || (mask & position)) placed = false;
            mask |= position;
        }
        layout.llMask = placed ? mask : 0;
        layout.nChannels = static_cast<int>(descriptions);
    } else {
        layout.nChannels = static_cast<int>(tag & 0xFFFF);
        for (const TaggedLayout& known : kTaggedLayouts)
            if (known.tag == tag >> 16) layout.llMask = known.mask;
    }
    if (!bits.Ok()) return false;
    *out = layout;
    return true;
}
