/*
 * Finds colour, range and sample-shape details in a codec configuration record. ReadVideoSignal
 * picks the path by the record's FourCC: vpcC has them at fixed bytes, av1C needs a walk to its
 * sequence header, and avcC and hvcC need their first SPS. The bit-coded headers give no offsets,
 * so the fields in front must be consumed at their exact widths; one wrong skip shifts what
 * follows. Values are gathered in a local VideoSignal and copied out at the end, so a cut record
 * leaves the caller's as it was.
 */
#include "info/video_signal.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "io/big_endian.h"
#include "io/bit_reader.h"
#include "io/fourcc.h"
#include "io/nal_payload.h"

namespace {

const unsigned int kHevcSps = 33;
const unsigned int kExtendedSar = 255;
// Bounds the standards set on the lists an SPS holds.
const unsigned int kMaxPocCycle = 255;
const unsigned int kMaxShortTermSets = 64;
const unsigned int kMaxDeltaPocs = 16;
const unsigned int kMaxLongTermPics = 32;

// aspect_ratio_info, overscan_info and video_signal_type, the VUI's first fields.
void ReadVui(BitReader& bits, VideoSignal* out) {
    // Indexed by aspect_ratio_idc: 2 gives 12:11 and 0 (unspecified) gives 0:0. Codes 17 to 254
    // match neither branch below and leave the defaults of VideoSignal.
    static const unsigned int kSar[17][2] = {{0, 0},   {1, 1},    {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                             {24, 11}, {20, 11},  {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                             {64, 33}, {160, 99}, {4, 3},   {3, 2},   {2, 1}};
    VideoSignal signal;
    if (bits.Bits(1)) {
        unsigned int idc = bits.Bits(8);
        if (idc == kExtendedSar) {
            signal.nSarWidth = bits.Bits(16);
            signal.nSarHeight = bits.Bits(16);
        } else if (idc < 17) {
            signal.nSarWidth = kSar[idc][0];
            signal.nSarHeight = kSar[idc][1];
        }
    }
    if (bits.Bits(1)) bits.Skip(1);  // overscan_appropriate
    if (bits.Bits(1)) {
        bits.Skip(3);  // video_format
        int fullRange = static_cast<int>(bits.Bits(1));
        signal.nFullRange = fullRange;
        if (bits.Bits(1)) {
            signal.nPrimaries = static_cast<int>(bits.Bits(8));
            signal.nTransfer = static_cast<int>(bits.Bits(8));
            signal.nMatrix = static_cast<int>(bits.Bits(8));
        }
    }
    if (bits.Ok()) *out = signal;
}

// Deltas are coded only until one brings next to 0; the remaining entries then take no bits. From
// last = 8, a delta of -8 gives (8 - 8 + 256) % 256 = 0, and the loop runs on without reading.
// Reading a delta for each entry regardless would lose the bit position.
void SkipAvcScalingList(BitReader& bits, int size) {
    int last = 8, next = 8;
    for (int j = 0; j < size && bits.Ok(); ++j) {
        if (next != 0) next = (last + bits.SignedGolomb() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// Returns true once the fields up to the VUI flag have been read. An SPS without a VUI, or with
// one that ends early, also gives true and leaves out untouched.
bool ReadAvcSps(const std::vector<unsigned char>& sps, VideoSignal* out) {
    BitReader bits(sps.data(), sps.size());
    bits.Skip(8);  // NAL header
    unsigned int profile = bits.Bits(8);
    bits.Skip(8 + 8);       // constraint flags, level
    bits.UnsignedGolomb();  // seq_parameter_set_id
    static const unsigned int kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    // Only these profiles code the chroma format, bit depths and scaling lists here; for the
    // others the next bits are already log2_max_frame_num_minus4.
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        unsigned int chroma = bits.UnsignedGolomb();
        if (chroma == 3) bits.Skip(1);  // separate_colour_plane_flag
        bits.UnsignedGolomb();          // bit_depth_luma_minus8
        bits.UnsignedGolomb();          // bit_depth_chroma_minus8
        bits.Skip(1);                   // qpprime_y_zero_transform_bypass_flag
        if (bits.Bits(1)) {
            // The first six lists are 4x4 with 16 entries, the rest 8x8 with 64; 4:4:4 (chroma 3)
            // has six of the latter instead of two. Each list has its own presence bit.
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && bits.Ok(); ++i)
                if (bits.Bits(1)) SkipAvcScalingList(bits, i < 6 ? 16 : 64);
        }
    }
    bits.UnsignedGolomb();  // log2_max_frame_num_minus4
    // Type 2 has no fields of its own, so it needs no branch.
    unsigned int pocType = bits.UnsignedGolomb();
    if (pocType == 0) {
        bits.UnsignedGolomb();  // log2_max_pic_order_cnt_lsb_minus4
    } else if (pocType == 1) {
        bits.Skip(1);
        bits.SignedGolomb();
        bits.SignedGolomb();
        unsigned int cycle = bits.UnsignedGolomb();
        // The loop after this does not test Ok, so this bound is what keeps a corrupt count from
        // running it for billions of turns.
        if (cycle > kMaxPocCycle) return false;
        for (unsigned int i = 0; i < cycle; ++i) bits.SignedGolomb();
    }
    bits.UnsignedGolomb();            // max_num_ref_frames
    bits.Skip(1);                     // gaps_in_frame_num_value_allowed_flag
    bits.UnsignedGolomb();            // pic_width_in_mbs_minus1
    bits.UnsignedGolomb();            // pic_height_in_map_units_minus1
    if (!bits.Bits(1)) bits.Skip(1);  // frame_mbs_only_flag, else mb_adaptive_frame_field_flag
    bits.Skip(1);                     // direct_8x8_inference_flag
    if (bits.Bits(1))
        for (int i = 0; i < 4; ++i) bits.UnsignedGolomb();  // frame cropping
    bool vui = bits.Bits(1) != 0;
    if (!bits.Ok()) return false;
    if (vui) ReadVui(bits, out);
    return true;
}

// Skips st_ref_pic_set(index); `deltaPocs` holds NumDeltaPocs of the sets before it.
bool SkipShortTermSet(BitReader& bits, unsigned int index, std::vector<unsigned int>& deltaPocs) {
    unsigned int count = 0;
    // The first set has no set before it to predict from and carries no flag, so the index test
    // must come first; it also keeps deltaPocs[index - 1] in range.
    if (index != 0 && bits.Bits(1)) {  // inter_ref_pic_set_prediction_flag
        bits.Skip(1);                  // delta_rps_sign
        bits.UnsignedGolomb();         // abs_delta_rps_minus1
        // One entry for each picture of the previous set and one for that set itself: a previous
        // count of 3 gives four turns. A used flag of 1 counts the entry with no second bit; after
        // a 0 the second bit decides.
        for (unsigned int j = 0; j <= deltaPocs[index - 1] && bits.Ok(); ++j) {
            bool used = bits.Bits(1) != 0;
            bool useDelta = used || bits.Bits(1) != 0;
            count += useDelta ? 1 : 0;
        }
    } else {
        unsigned int negative = bits.UnsignedGolomb(), positive = bits.UnsignedGolomb();
        // Each number is checked before they are added, so the sum stays at 32 or less and cannot
        // wrap.
        if (negative > kMaxDeltaPocs || positive > kMaxDeltaPocs) return false;
        for (unsigned int j = 0; j < negative + positive; ++j) {
            bits.UnsignedGolomb();  // delta_poc_minus1
            bits.Skip(1);           // used_by_curr_pic_flag
        }
        count = negative + positive;
    }
    // A predicted set can be one larger than its predecessor: 32 before allows 33 here, which is
    // refused. Without the limit, the counts could creep up from set to set.
    if (count > 2 * kMaxDeltaPocs) return false;
    // Pushed once for each set in order, as the next call reads the entry at its index - 1.
    deltaPocs.push_back(count);
    return bits.Ok();
}

void SkipHevcScalingLists(BitReader& bits) {
    for (int sizeId = 0; sizeId < 4; ++sizeId) {
        // The largest size codes only matrices 0 and 3, hence the step of 3; the smaller sizes
        // code all six.
        for (int matrixId = 0; matrixId < 6 && bits.Ok(); matrixId += sizeId == 3 ? 3 : 1) {
            if (!bits.Bits(1)) {
                bits.UnsignedGolomb();  // scaling_list_pred_matrix_id_delta
                continue;
            }
            // Gives 16 for sizeId 0 and 64 for sizeId 1. Sizes 2 and 3 would give 256 and 1024 but
            // are coded as 64 values plus a separate DC value.
            int coefficients = std::min(64, 1 << (4 + (sizeId << 1)));
            if (sizeId > 1) bits.SignedGolomb();  // scaling_list_dc_coef_minus8
            for (int i = 0; i < coefficients && bits.Ok(); ++i) bits.SignedGolomb();
        }
    }
}

bool ReadHevcSps(const std::vector<unsigned char>& sps, VideoSignal* out) {
    BitReader bits(sps.data(), sps.size());
    bits.Skip(16);  // NAL header
    bits.Skip(4);   // sps_video_parameter_set_id
    // Three bits, so at most 7, which keeps the indexes into the eight-entry arrays below in
    // range.
    unsigned int subLayers = bits.Bits(3);
    bits.Skip(1);  // temporal_id_nesting_flag
    // profile_tier_level: the general profile (88 bits) and level, then each sub-layer's.
    bits.Skip(88 + 8);
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (unsigned int i = 0; i < subLayers; ++i) {
        profilePresent[i] = bits.Bits(1) != 0;
        levelPresent[i] = bits.Bits(1) != 0;
    }
    // With any sub-layers, the flag pairs are padded to eight pairs: for 2 sub-layers, 4 flag bits
    // and 6 skips of 2 make 16 bits. With none, there is no padding.
    if (subLayers > 0)
        for (unsigned int i = subLayers; i < 8; ++i) bits.Skip(2);
    // The flags of all sub-layers come before the first sub-layer's data, so this has to be a
    // second loop.
    for (unsigned int i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) bits.Skip(88);
        if (levelPresent[i]) bits.Skip(8);
    }
    bits.UnsignedGolomb();                         // sps_seq_parameter_set_id
    if (bits.UnsignedGolomb() == 3) bits.Skip(1);  // chroma_format_idc, separate_colour_plane_flag
    bits.UnsignedGolomb();                         // pic_width_in_luma_samples
    bits.UnsignedGolomb();                         // pic_height_in_luma_samples
    if (bits.Bits(1))
        for (int i = 0; i < 4; ++i) bits.UnsignedGolomb();  // conformance window
    bits.UnsignedGolomb();                                  // bit_depth_luma_minus8
    bits.UnsignedGolomb();                                  // bit_depth_chroma_minus8
    // Kept because the long-term entries further down use this width: a coded 4 means 8 bits, and
    // each entry there takes 8 + 1.
    unsigned int pocLsbBits = bits.UnsignedGolomb() + 4;
    if (pocLsbBits > 16) return false;
    bool orderingForAll = bits.Bits(1) != 0;
    // Either a triple for every sub-layer or one for the highest alone: with subLayers 2, three
    // triples or one.
    for (unsigned int i = orderingForAll ? 0 : subLayers; i <= subLayers; ++i)
        for (int j = 0; j < 3; ++j) bits.UnsignedGolomb();
    for (int i = 0; i < 6; ++i) bits.UnsignedGolomb();  // block sizes and transform depths
    // The second bit exists only when the first is set, which the short-circuit of && respects.
    if (bits.Bits(1) && bits.Bits(1)) SkipHevcScalingLists(bits);
    bits.Skip(2);        // amp_enabled_flag, sample_adaptive_offset_enabled_flag
    if (bits.Bits(1)) {  // pcm_enabled_flag
        bits.Skip(4 + 4);
        bits.UnsignedGolomb();
        bits.UnsignedGolomb();
        bits.Skip(1);
    }
    unsigned int sets = bits.UnsignedGolomb();
    if (sets > kMaxShortTermSets) return false;
    std::vector<unsigned int> deltaPocs;
    for (unsigned int i = 0; i < sets; ++i)
        if (!SkipShortTermSet(bits, i, deltaPocs)) return false;
    if (bits.Bits(1)) {  // long_term_ref_pics_present_flag
        unsigned int longTerm = bits.UnsignedGolomb();
        if (longTerm > kMaxLongTermPics) return false;
        for (unsigned int i = 0; i < longTerm; ++i) bits.Skip(static_cast<int>(pocLsbBits) + 1);
    }
    bits.Skip(2);  // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
    bool vui = bits.Bits(1) != 0;
    if (!bits.Ok()) return false;
    if (vui) ReadVui(bits, out);
    return true;
}

// The first SPS of the record, NAL header included; empty without one.
std::vector<unsigned char> FirstSps(unsigned int config, const unsigned char* record, size_t size) {
    if (config == FourCC("avcC")) {
        // Eight bytes reach through the first SPS's length field at offset 6; the low five bits of
        // byte 5 are the SPS count.
        if (size < 8 || (record[5] & 0x1F) == 0) return {};
        size_t length = Be16At(record + 6);
        if (length > size - 8) return {};
        return NalPayload(record + 8, length);
    }
    if (config != FourCC("hvcC") || size < 23) return {};
    // The arrays start after 23 fixed bytes, the last of which is their number. at grows only by
    // amounts already checked against the rest, so size - at cannot wrap.
    size_t at = 23;
    for (unsigned int array = 0; array < record[22]; ++array) {
        if (size - at < 3) return {};
        unsigned int type = record[at] & 0x3F;
        unsigned int count = Be16At(record + at + 1);
        at += 3;
        for (unsigned int i = 0; i < count; ++i) {
            if (size - at < 2) return {};
            size_t length = Be16At(record + at);
            at += 2;
            if (length > size - at) return {};
            // Units of other types are stepped over by their length; an SPS array with no units
            // just leads on to the next array.
            if (type == kHevcSps) return NalPayload(record + at, length);
            at += length;
        }
    }
    return {};
}

// vpcC version 1: version(8) flags(24) profile(8) level(8) bitDepth(4)
// chromaSubsampling(3) videoFullRangeFlag(1) colourPrimaries(8) transferCharacteristics(8)
// matrixCoefficients(8). Version 0 coded colour otherwise and is not read.
bool ReadVpConfig(const unsigned char* record, size_t size, VideoSignal* out) {
    if (size < 10 || record[0] != 1) return false;
    VideoSignal signal;
    // Byte 6 packs depth, subsampling and range, with range in the lowest bit. Depth and
    // subsampling are not taken over, so those fields keep their defaults.
    signal.nFullRange = record[6] & 1;
    signal.nPrimaries = record[7];
    signal.nTransfer = record[8];
    signal.nMatrix = record[9];
    *out = signal;
    return true;
}

// AV1's uvlc(): leading zeros, a one, then as many bits; 32 zeros or more is the largest value.
uint32_t Av1Uvlc(BitReader& bits) {
    int zeros = 0;
    while (!bits.Bits(1) && bits.Ok()) ++zeros;
    // 00101 has two zeros, then the one, then 01: 1 + (4 - 1) = 4. Testing for 32 first also
    // avoids shifting a 32-bit value by its full width, which is undefined.
    return zeros >= 32 ? UINT32_MAX : (bits.Bits(zeros) + ((1u << zeros) - 1));
}

// sequence_header_obu() up to and through color_config() (AV1 bitstream, 5.5).
bool ReadAv1SequenceHeader(const unsigned char* obu, size_t size, VideoSignal* out) {
    BitReader bits(obu, size);
    const unsigned int profile = bits.Bits(3);
    bits.Skip(1);  // still_picture
    const bool reduced = bits.Bits(1) != 0;
    bool frameIds = false;
    if (reduced) {
        bits.Skip(5);  // seq_level_idx[0]
    } else {
        bool decoderModel = false;
        unsigned int bufferDelayBits = 0;
        if (bits.Bits(1)) {                   // timing_info_present_flag
            bits.Skip(32 + 32);               // num_units_in_display_tick, time_scale
            if (bits.Bits(1)) Av1Uvlc(bits);  // equal_picture_interval, num_ticks_per_picture_minus_1
            decoderModel = bits.Bits(1) != 0;
            if (decoderModel) {
                // Between 1 and 32 bits. Each operating point below may hold two delays of this
                // width and one flag: a coded 9 means 10 bits, so 21 are skipped.
                bufferDelayBits = bits.Bits(5) + 1;
                bits.Skip(32 + 5 + 5);  // num_units_in_decoding_tick, the two time lengths
            }
        }
        const bool displayDelay = bits.Bits(1) != 0;
        const unsigned int operatingPoints = bits.Bits(5) + 1;
        for (unsigned int i = 0; i < operatingPoints && bits.Ok(); ++i) {
            bits.Skip(12);                       // operating_point_idc
            // The tier bit is present only for level indexes above 7.
            if (bits.Bits(5) > 7) bits.Skip(1);  // seq_level_idx, seq_tier
            if (decoderModel && bits.Bits(1)) bits.Skip(static_cast<int>(2 * bufferDelayBits) + 1);
            if (displayDelay && bits.Bits(1)) bits.Skip(4);
        }
    }
    // Both widths come before both values, and the initialisers run left to right: a coded 10
    // means the maximum width takes 11 bits.
    const int widthBits = static_cast<int>(bits.Bits(4)) + 1, heightBits = static_cast<int>(bits.Bits(4)) + 1;
    bits.Skip(widthBits + heightBits);  // max_frame_width_minus_1, max_frame_height_minus_1
    if (!reduced) frameIds = bits.Bits(1) != 0;
    if (frameIds) bits.Skip(4 + 3);
    bits.Skip(3);  // use_128x128_superblock, enable_filter_intra, enable_intra_edge_filter
    if (!reduced) {
        bits.Skip(4);  // interintra, masked compound, warped motion, dual filter
        const bool orderHint = bits.Bits(1) != 0;
        if (orderHint) bits.Skip(2);  // enable_jnt_comp, enable_ref_frame_mvs
        // 2 stands for a choice made per frame and holds when the next bit is 1; otherwise the bit
        // after it gives 0 or 1. At 0 the integer-mv bits are absent, so the following line reads
        // nothing.
        unsigned int screenContent = 2;
        if (!bits.Bits(1)) screenContent = bits.Bits(1);       // seq_choose_screen_content_tools
        if (screenContent > 0 && !bits.Bits(1)) bits.Skip(1);  // seq_choose_integer_mv
        if (orderHint) bits.Skip(3);
    }
    bits.Skip(3);  // enable_superres, enable_cdef, enable_restoration
    // color_config()
    VideoSignal signal;
    const bool high = bits.Bits(1) != 0;
    // The extra bit that tells 12 from 10 is read only for profile 2 with the high-depth flag set;
    // elsewhere the flag alone decides between 10 and 8.
    signal.nBitDepth = profile == 2 && high ? (bits.Bits(1) ? 12 : 10) : high ? 10 : 8;
    const bool mono = profile != 1 && bits.Bits(1) != 0;
    if (bits.Bits(1)) {
        signal.nPrimaries = static_cast<int>(bits.Bits(8));
        signal.nTransfer = static_cast<int>(bits.Bits(8));
        signal.nMatrix = static_cast<int>(bits.Bits(8));
    }
    const int kBt709 = 1, kSrgb = 13, kIdentity = 0;
    bool subX = true, subY = true;
    if (mono) {
        signal.nFullRange = static_cast<int>(bits.Bits(1));
    } else if (signal.nPrimaries == kBt709 && signal.nTransfer == kSrgb && signal.nMatrix == kIdentity) {
        // This colour combination implies full range and 4:4:4, and no range bit is coded for it.
        signal.nFullRange = 1;
        subX = subY = false;
    } else {
        signal.nFullRange = static_cast<int>(bits.Bits(1));
        // Profile 0 keeps 4:2:0 and profile 1 is 4:4:4. Profile 2 codes the subsampling bits only
        // at 12 bits and is otherwise 4:2:2; the vertical bit follows only a set horizontal one.
        if (profile == 1) {
            subX = subY = false;
        } else if (profile == 2) {
            if (signal.nBitDepth == 12) {
                subX = bits.Bits(1) != 0;
                subY = subX && bits.Bits(1) != 0;
            } else {
                subY = false;
            }
        }
    }
    // 0 is monochrome, 1 is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4.
    signal.nChromaFormat = mono ? 0 : subX && subY ? 1 : subX ? 2 : 3;
    if (!bits.Ok()) return false;
    *out = signal;
    return true;
}

// LEB128, at most 8 bytes; false past the end.
bool ReadLeb128(const unsigned char* data, size_t size, size_t* at, uint64_t* value) {
    *value = 0;
    // Seven bits a byte, lowest group first, with the top bit set while more follow: 90 03 gives
    // 16 + (3 << 7) = 400. at is left behind the last byte read.
    for (int i = 0; i < 8; ++i) {
        if (*at >= size) return false;
        const unsigned char byte = data[(*at)++];
        *value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) return true;
    }
    return false;
}

// The configOBUs after av1C's four bytes: the first sequence header OBU among them.
bool ReadAv1Config(const unsigned char* record, size_t size, VideoSignal* out) {
    const unsigned int kSequenceHeader = 1;
    if (size < 4 || record[0] != 0x81) return false;
    size_t at = 4;
    while (at < size) {
        const unsigned char header = record[at++];
        // A header of 0x0A gives type 1, a sequence header, with the size bit set and no
        // extension.
        const unsigned int type = header >> 3 & 0x0F;
        if (header & 0x04) ++at;  // obu_extension_header
        uint64_t length = 0;
        if (header & 0x02) {
            if (!ReadLeb128(record, size, &at, &length)) return false;
        } else {
            // Without a size field the OBU runs to the end of the record. The extension step may
            // have put at beyond size, hence the test before subtracting.
            length = at <= size ? size - at : 0;
        }
        // at > size must be tested first, or size - at would wrap and let a bad length through.
        if (at > size || length > size - at) return false;
        if (type == kSequenceHeader) return ReadAv1SequenceHeader(record + at, static_cast<size_t>(length), out);
        at += static_cast<size_t>(length);
    }
    return false;
}

}  // namespace

bool ReadVideoSignal(unsigned int config, const unsigned char* record, size_t size, VideoSignal* out) {
    if (!record) return false;
    if (config == FourCC("vpcC")) return ReadVpConfig(record, size, out);
    if (config == FourCC("av1C")) return ReadAv1Config(record, size, out);
    std::vector<unsigned char> sps = FirstSps(config, record, size);
    if (sps.empty()) return false;
    // FirstSps returns nothing for a FourCC other than avcC and hvcC, so what is not avcC here is
    // hvcC.
    return config == FourCC("avcC") ? ReadAvcSps(sps, out) : ReadHevcSps(sps, out);
}
