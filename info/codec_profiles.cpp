#include "info/codec_profiles.h"

#include <vector>

#include "boxes/audio_specific_config.h"
#include "io/bit_reader.h"
#include "io/fourcc.h"
#include "io/nal_payload.h"

namespace {

std::string TenthsLevel(int level) {
    if (level < 0) return {};
    return level % 10 ? std::to_string(level / 10) + "." + std::to_string(level % 10) : std::to_string(level / 10);
}

bool HasChromaFields(int profile) {
    switch (profile) {
        // clang-format off
        case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
        case 139: case 134: case 135: return true;
        // clang-format on
        default: return false;
    }
}

std::string AvcProfileName(int profile, int constraints) {
    bool set1 = constraints & 0x40, set3 = constraints & 0x10;
    switch (profile) {
        case 66: return set1 ? "Constrained Baseline" : "Baseline";
        case 77: return "Main";
        case 88: return "Extended";
        case 100: return "High";
        case 110: return set3 ? "High 10 Intra" : "High 10";
        case 122: return set3 ? "High 4:2:2 Intra" : "High 4:2:2";
        case 244: return set3 ? "High 4:4:4 Intra" : "High 4:4:4 Predictive";
        case 44: return "CAVLC 4:4:4";
        default: return {};
    }
}

// avcC: version, profile, compatibility, level, length size, then the parameter sets;
// bit depth and chroma format come from the first sequence parameter set.
bool ParseAvc(const unsigned char* data, size_t size, CodecProfile* out) {
    if (size < 7 || data[0] != 1) return false;
    out->nProfile = data[1];
    out->nConstraints = data[2];
    out->nLevel = data[3];
    out->szProfile = AvcProfileName(out->nProfile, out->nConstraints);
    // Level 1b: level 11 in the constrained profiles with constraint_set3.
    bool oneB = out->nLevel == 11 && (out->nConstraints & 0x10) && (out->nProfile == 66 || out->nProfile == 77);
    out->szLevel = oneB ? "1b" : TenthsLevel(out->nLevel);
    out->nChromaFormat = 1;
    out->nBitDepthLuma = out->nBitDepthChroma = 8;

    unsigned int spsCount = data[5] & 0x1F;
    size_t spsLength = static_cast<size_t>(data[6]) << 8 | (size > 7 ? data[7] : 0);
    if (spsCount == 0 || size < 8 || spsLength < 4 || spsLength > size - 8) return true;
    std::vector<unsigned char> sps = NalPayload(data + 8 + 1, spsLength - 1);  // after the NAL header
    BitReader bits(sps.data(), sps.size());
    int profile = static_cast<int>(bits.Bits(8));
    bits.Bits(16);          // constraints, level
    bits.UnsignedGolomb();  // sequence parameter set ID
    if (HasChromaFields(profile)) {
        unsigned int chroma = bits.UnsignedGolomb();
        if (chroma == 3) bits.Skip(1);  // separate colour planes
        unsigned int luma = bits.UnsignedGolomb() + 8, chromaDepth = bits.UnsignedGolomb() + 8;
        if (bits.Ok() && chroma <= 3 && luma <= 16 && chromaDepth <= 16) {
            out->nChromaFormat = static_cast<int>(chroma);
            out->nBitDepthLuma = static_cast<int>(luma);
            out->nBitDepthChroma = static_cast<int>(chromaDepth);
        }
    }
    return true;
}

// hvcC: version, profile space/tier/profile, 32 compatibility flags, 48 constraint
// flags, level, then spatial segmentation, parallelism, chroma format and bit depths.
bool ParseHevc(const unsigned char* data, size_t size, CodecProfile* out) {
    if (size < 23 || data[0] != 1) return false;
    out->nTier = data[1] >> 5 & 1;
    out->nProfile = data[1] & 0x1F;
    out->nLevel = data[12];
    out->nChromaFormat = data[16] & 3;
    out->nBitDepthLuma = (data[17] & 7) + 8;
    out->nBitDepthChroma = (data[18] & 7) + 8;
    // clang-format off
    static const char* const kNames[] = {"", "Main", "Main 10", "Main Still Picture", "Rext", "High Throughput",
                                         "Multiview Main", "Scalable Main", "3D Main", "Screen Extended"};
    // clang-format on
    if (out->nProfile < static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) out->szProfile = kNames[out->nProfile];
    // general_level_idc is 30 times the level.
    out->szLevel = TenthsLevel(out->nLevel / 3);
    return true;
}

// av1C: marker and version, profile and level, then tier, depth and subsampling bits.
bool ParseAv1(const unsigned char* data, size_t size, CodecProfile* out) {
    if (size < 4 || data[0] != 0x81) return false;
    out->nProfile = data[1] >> 5;
    out->nLevel = data[1] & 0x1F;
    out->nTier = data[2] >> 7;
    bool high = data[2] & 0x40, twelve = data[2] & 0x20, mono = data[2] & 0x10;
    bool subX = data[2] & 0x08, subY = data[2] & 0x04;
    out->nBitDepthLuma = out->nBitDepthChroma = high ? (twelve ? 12 : 10) : 8;
    out->nChromaFormat = mono ? 0 : subX && subY ? 1 : subX ? 2 : 3;
    static const char* const kNames[] = {"Main", "High", "Professional"};
    if (out->nProfile < 3) out->szProfile = kNames[out->nProfile];
    // seq_level_idx: major level 2 + idx / 4, minor idx % 4; 31 means no level.
    if (out->nLevel < 24) out->szLevel = std::to_string(2 + out->nLevel / 4) + "." + std::to_string(out->nLevel % 4);
    return true;
}

// vpcC (version 1): profile, level, then bit depth, chroma subsampling and range in
// one byte. Stored with or without the box's version and flags.
bool ParseVp(const unsigned char* data, size_t size, CodecProfile* out) {
    if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
        data += 4;
        size -= 4;
    }
    if (size < 3) return false;
    out->nProfile = data[0];
    out->nLevel = data[1];
    out->nBitDepthLuma = out->nBitDepthChroma = data[2] >> 4;
    int subsampling = data[2] >> 1 & 7;
    out->nChromaFormat = subsampling <= 1 ? 1 : subsampling == 2 ? 2 : subsampling == 3 ? 3 : -1;
    out->szProfile = "Profile " + std::to_string(out->nProfile);
    out->szLevel = out->nLevel > 0 ? TenthsLevel(out->nLevel) : std::string();
    return true;
}

// AudioSpecificConfig: object type, sampling frequency, channel configuration, and SBR
// and PS signalled explicitly (object types 5, 29) or backward-compatibly (an LC core
// with sync extensions behind it, named as the decoder's output: HE-AAC, HE-AACv2).
bool ParseAac(const unsigned char* data, size_t size, CodecProfile* out) {
    if (size < 2) return false;
    AacConfigFacts aac = ReadAacConfig(data, size);
    if (aac.objectType == 0) return false;
    out->nSampleRate = aac.sampleRate > 0 ? aac.sampleRate : -1;
    out->nChannelConfig = aac.channelConfiguration;
    out->bSbr = aac.sbr;
    out->bPs = aac.ps;
    unsigned int type = aac.objectType;
    out->nProfile = static_cast<int>(type);
    if (type == 2 && aac.sbr) type = aac.ps ? 29 : 5;
    switch (type) {
        case 1: out->szProfile = "Main"; break;
        case 2: out->szProfile = "LC"; break;
        case 3: out->szProfile = "SSR"; break;
        case 4: out->szProfile = "LTP"; break;
        case 5: out->szProfile = "HE-AAC"; break;
        case 29: out->szProfile = "HE-AACv2"; break;
        case 23: out->szProfile = "LD"; break;
        case 39: out->szProfile = "ELD"; break;
        default: break;
    }
    return true;
}

}  // namespace

unsigned int ConfigLayoutOf(unsigned int sampleEntry) {
    if (sampleEntry == FourCC("avc1") || sampleEntry == FourCC("avc3")) return FourCC("avcC");
    if (sampleEntry == FourCC("hvc1") || sampleEntry == FourCC("hev1")) return FourCC("hvcC");
    if (sampleEntry == FourCC("av01")) return FourCC("av1C");
    if (sampleEntry == FourCC("vp08") || sampleEntry == FourCC("vp09")) return FourCC("vpcC");
    if (sampleEntry == FourCC("mp4a")) return FourCC("esds");
    return 0;
}

bool ParseCodecProfile(unsigned int config, const unsigned char* data, long long size, CodecProfile* out) {
    *out = CodecProfile();
    if (!data || size <= 0) return false;
    size_t bytes = static_cast<size_t>(size);
    CodecProfile parsed;
    bool ok = false;
    if (config == FourCC("avcC"))
        ok = ParseAvc(data, bytes, &parsed);
    else if (config == FourCC("hvcC"))
        ok = ParseHevc(data, bytes, &parsed);
    else if (config == FourCC("av1C"))
        ok = ParseAv1(data, bytes, &parsed);
    else if (config == FourCC("vpcC"))
        ok = ParseVp(data, bytes, &parsed);
    else if (config == FourCC("esds"))
        ok = ParseAac(data, bytes, &parsed);
    if (!ok) return false;
    parsed.dwConfig = config;
    *out = parsed;
    return true;
}
