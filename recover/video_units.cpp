/*
 * Cuts length-prefixed H.264 and HEVC data into pictures without an index, judging by syntax
 * whether bytes can be video. UnitAt drives this: it takes units from NalAt, stores parameter sets
 * through Keep, tests slices with CheckSlice, and stops where the next picture begins or the bytes
 * no longer fit. LoadConfig fills the same id-keyed tables from a stored configuration, and
 * BuildConfig writes them out again. A slice is accepted once the sets it names are known, and
 * picture order counts build on earlier reference pictures, so data must be passed in stream
 * order.
 */
#include "recover/video_units.h"

#include <cstring>
#include <memory>

#include "io/big_endian.h"
#include "io/bit_reader.h"
#include "io/nal_payload.h"

namespace recover {

namespace {

// A single picture larger than this is taken for a wrong length.
const uint32_t kLargestUnit = 64u << 20;

// H.264 and HEVC units never hold 00 00 00, 00 00 01 or 00 00 02: the encoder escapes
// them, so their presence means the length is wrong.
bool FreeOfStartCodes(const unsigned char* data, size_t size) {
    const unsigned char* p = data;
    const unsigned char* end = data + size;
    while (end - p >= 3) {
        // The search leaves out the last two bytes, so p[1] and p[2] below stay inside the unit.
        const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p - 2));
        if (!zero) return true;
        p = static_cast<const unsigned char*>(zero);
        // 00 00 03 is the escape sequence and is allowed, so just third bytes 0 to 2 count as a
        // wrong length.
        if (p[1] == 0 && p[2] <= 2) return false;
        ++p;
    }
    return true;
}

// Reads past a scaling list without keeping it, because the fields after it can be found in no
// other way. Once next becomes 0 the remaining entries repeat the last value and have no bits in
// the stream, so reading on would lose the position.
void SkipScalingList(BitReader& bits, int count) {
    int last = 8, next = 8;
    for (int i = 0; i < count; ++i) {
        if (next != 0) next = (last + bits.SignedGolomb() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// Reads fields in stream order, and values that are not needed must still be consumed to reach
// later ones. The input starts with the one-byte unit header. Read errors are checked once near
// the end, so info may hold nonsense when this returns false.
bool ParseAvcSps(const Bytes& rbsp, uint32_t* id, SequenceInfo* info) {
    BitReader bits(rbsp.data() + 1, rbsp.size() - 1);
    uint32_t profile = bits.Bits(8);
    bits.Skip(16);
    *id = bits.UnsignedGolomb();
    // These profiles carry chroma format, bit depths and scaling lists; for others the fields are
    // absent and info keeps its defaults.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86 || profile == 118 || profile == 128 || profile == 138 || profile == 139 || profile == 134 ||
        profile == 135) {
        info->nChromaFormat = bits.UnsignedGolomb();
        if (info->nChromaFormat == 3) info->bSeparateColourPlane = bits.Bits(1) != 0;
        info->nBitDepthLuma = bits.UnsignedGolomb() + 8;
        info->nBitDepthChroma = bits.UnsignedGolomb() + 8;
        bits.Skip(1);
        // Up to 8 lists, or 12 for 4:4:4. The first six have 16 entries and the rest 64, and each
        // has its own presence bit.
        if (bits.Bits(1))
            for (int i = 0; i < (info->nChromaFormat == 3 ? 12 : 8); ++i)
                if (bits.Bits(1)) SkipScalingList(bits, i < 6 ? 16 : 64);
    }
    info->nLog2MaxFrameNum = bits.UnsignedGolomb() + 4;
    info->nPocType = bits.UnsignedGolomb();
    // Type 0 sends low bits of the order count in slice headers, so their width matters later.
    // Type 1 has a list of offsets to step over, and type 2 has no fields here.
    if (info->nPocType == 0) {
        info->nLog2MaxPocLsb = bits.UnsignedGolomb() + 4;
    } else if (info->nPocType == 1) {
        bits.Skip(1);
        bits.SignedGolomb();
        bits.SignedGolomb();
        uint32_t cycle = bits.UnsignedGolomb();
        // The standard allows at most 255 entries; a larger number means these bytes are not a
        // parameter set.
        if (cycle > 255) return false;
        for (uint32_t i = 0; i < cycle; ++i) bits.SignedGolomb();
    }
    bits.UnsignedGolomb();  // max_num_ref_frames
    bits.Skip(1);
    uint32_t widthMbs = bits.UnsignedGolomb() + 1;
    uint32_t heightUnits = bits.UnsignedGolomb() + 1;
    info->bFrameMbsOnly = bits.Bits(1) != 0;
    if (!info->bFrameMbsOnly) bits.Skip(1);
    bits.Skip(1);
    uint32_t cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (bits.Bits(1)) {
        cropLeft = bits.UnsignedGolomb();
        cropRight = bits.UnsignedGolomb();
        cropTop = bits.UnsignedGolomb();
        cropBottom = bits.UnsignedGolomb();
    }
    if (bits.Bits(1)) {  // VUI, as far as the timing
        // Aspect ratio 255 means an explicit width and height of 16 bits each follow.
        if (bits.Bits(1) && bits.Bits(8) == 255) bits.Skip(32);
        if (bits.Bits(1)) bits.Skip(1);
        if (bits.Bits(1)) {
            bits.Skip(4);
            if (bits.Bits(1)) bits.Skip(24);
        }
        if (bits.Bits(1)) {
            bits.UnsignedGolomb();
            bits.UnsignedGolomb();
        }
        if (bits.Bits(1)) {
            info->nTicks = bits.Bits(32);
            info->nTimeScale = bits.Bits(32);
        }
    }
    // Checked before the arithmetic below, so the sizes are multiplied from small numbers: 1024
    // macroblocks are 16384 pixels.
    if (!bits.Ok() || widthMbs > 1024 || heightUnits > 1024) return false;
    // When fields are possible, height is counted in pairs of macroblock rows, and vertical
    // cropping doubles its unit too. For 4:2:0 interlaced 1080 lines: 34 units * 2 * 16 = 1088,
    // less a bottom crop of 2 * 4, gives 1080.
    const uint32_t frameFactor = info->bFrameMbsOnly ? 1 : 2;
    const uint32_t cropX = info->nChromaFormat == 1 || info->nChromaFormat == 2 ? 2 : 1;
    const uint32_t cropY = (info->nChromaFormat == 1 ? 2 : 1) * frameFactor;
    info->nPicSizeInUnits = widthMbs * heightUnits * frameFactor;
    info->nWidth = widthMbs * 16 - cropX * (cropLeft + cropRight);
    info->nHeight = heightUnits * frameFactor * 16 - cropY * (cropTop + cropBottom);
    // The subtraction is unsigned, so cropping away slightly more than the picture wraps to a huge
    // size, which fails here.
    return info->nWidth <= widthMbs * 16 && info->nHeight <= heightUnits * frameFactor * 16;
}

bool ParseHevcSps(const Bytes& rbsp, uint32_t* id, SequenceInfo* info) {
    // Two header bytes, one byte of ids and flags, and twelve bytes of profile, tier and level
    // must be there for the copy below.
    if (rbsp.size() < 15) return false;
    BitReader bits(rbsp.data() + 2, rbsp.size() - 2);
    bits.Skip(4);
    uint32_t subLayers = bits.Bits(3);
    bits.Skip(1);
    // These twelve bytes are kept unparsed because BuildConfig puts them into hvcC as they are.
    // The skip after it passes the same 96 bits.
    info->vProfileTierLevel.assign(rbsp.begin() + 3, rbsp.begin() + 15);
    bits.Skip(96);
    // subLayers comes from three bits, so it is at most 7 and fits these arrays.
    bool profilePresent[8] = {}, levelPresent[8] = {};
    for (uint32_t i = 0; i < subLayers; ++i) {
        profilePresent[i] = bits.Bits(1) != 0;
        levelPresent[i] = bits.Bits(1) != 0;
    }
    // When there are sub-layers, the flag pairs are padded up to eight pairs; with none, there is
    // no padding.
    if (subLayers > 0)
        for (uint32_t i = subLayers; i < 8; ++i) bits.Skip(2);
    for (uint32_t i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) bits.Skip(88);
        if (levelPresent[i]) bits.Skip(8);
    }
    *id = bits.UnsignedGolomb();
    info->nChromaFormat = bits.UnsignedGolomb();
    if (info->nChromaFormat == 3) info->bSeparateColourPlane = bits.Bits(1) != 0;
    uint32_t width = bits.UnsignedGolomb(), height = bits.UnsignedGolomb();
    // The window is counted in chroma units: for 4:2:0, height 1088 with a bottom offset of 4
    // gives 1080. A window that would leave nothing is ignored instead of failing the set.
    if (bits.Bits(1)) {
        const uint32_t unitX = info->nChromaFormat == 1 || info->nChromaFormat == 2 ? 2 : 1;
        const uint32_t unitY = info->nChromaFormat == 1 ? 2 : 1;
        uint32_t left = bits.UnsignedGolomb(), right = bits.UnsignedGolomb();
        uint32_t top = bits.UnsignedGolomb(), bottom = bits.UnsignedGolomb();
        if (unitX * (left + right) < width) width -= unitX * (left + right);
        if (unitY * (top + bottom) < height) height -= unitY * (top + bottom);
    }
    info->nBitDepthLuma = bits.UnsignedGolomb() + 8;
    info->nBitDepthChroma = bits.UnsignedGolomb() + 8;
    info->nLog2MaxPocLsb = bits.UnsignedGolomb() + 4;
    info->nWidth = width;
    info->nHeight = height;
    // Range checks do double duty: they turn away random bytes that happen to parse, and they
    // bound the shift by nLog2MaxPocLsb in CheckSlice.
    return bits.Ok() && *id < 16 && width > 0 && width <= 16384 && height > 0 && height <= 16384 &&
           info->nLog2MaxPocLsb <= 16;
}

}  // namespace

// Loads an avcC or hvcC payload: the size of the length prefixes and the stored parameter sets.
// Success depends on what Keep accepted, since it drops sets it cannot parse without reporting.
// After a false return the length size and some sets may already be stored.
bool VideoStream::LoadConfig(const Bytes& config) {
    const unsigned char* p = config.data();
    const unsigned char* end = p + config.size();
    // Hands out the next count bytes and moves on, or returns null without moving when fewer
    // remain.
    auto take = [&](size_t count) {
        const unsigned char* at = p;
        if (static_cast<size_t>(end - p) < count) return static_cast<const unsigned char*>(nullptr);
        p += count;
        return at;
    };
    auto keepUnit = [&](const unsigned char* unit, size_t size) {
        Nal nal;
        // The type comes from the unit's own header byte, so hvcC's per-array type is read past
        // but not used.
        nal.nType = m_eCodec == Codec::kAvc ? unit[0] & 0x1F : (unit[0] >> 1) & 0x3F;
        Keep(nal, unit, size);
    };
    if (m_eCodec == Codec::kAvc) {
        const unsigned char* head = take(6);
        if (!head) return false;
        // The low two bits hold the prefix size minus one, so 3 means four-byte lengths.
        m_nLengthSize = (head[4] & 3u) + 1;
        for (unsigned int set = 0; set < 2; ++set) {
            // The count of sequence sets shares the sixth head byte with reserved bits, while the
            // count of picture sets has a byte of its own after the sequence sets.
            unsigned int count = set == 0 ? head[5] & 0x1Fu : 0;
            if (set == 1) {
                const unsigned char* n = take(1);
                if (!n) return false;
                count = n[0];
            }
            for (unsigned int i = 0; i < count; ++i) {
                const unsigned char* length = take(2);
                const unsigned char* unit = length ? take(Be16At(length)) : nullptr;
                if (!unit || Be16At(length) == 0) return false;
                keepUnit(unit, Be16At(length));
            }
        }
        return HasParameterSets();
    }
    const unsigned char* head = take(23);
    if (!head) return false;
    m_nLengthSize = (head[21] & 3u) + 1;
    for (unsigned int array = 0; array < head[22]; ++array) {
        const unsigned char* type = take(3);
        if (!type) return false;
        for (unsigned int i = 0; i < Be16At(type + 1); ++i) {
            const unsigned char* length = take(2);
            const unsigned char* unit = length ? take(Be16At(length)) : nullptr;
            if (!unit || Be16At(length) < 2) return false;
            keepUnit(unit, Be16At(length));
        }
    }
    return HasParameterSets();
}

// Stores a parameter set under its id, replacing an earlier one with that id; other unit types are
// ignored. The raw bytes are kept for BuildConfig and the parsed fields for CheckSlice, and both
// maps must change together. A set that does not parse leaves the tables as they were.
void VideoStream::Keep(const Nal& nal, const unsigned char* payload, size_t size) {
    const bool avc = m_eCodec == Codec::kAvc;
    const uint32_t spsType = avc ? 7 : 33, ppsType = avc ? 8 : 34;
    if (nal.nType == 32 && !avc && size >= 3) {
        // The VPS id is in the top four bits after the two-byte header.
        m_mapVps[payload[2] >> 4] = Bytes(payload, payload + size);
        return;
    }
    if (nal.nType == spsType) {
        Bytes rbsp = NalPayload(payload, size, 512);
        uint32_t id = 0;
        SequenceInfo info;
        if (!(avc ? ParseAvcSps(rbsp, &id, &info) : ParseHevcSps(rbsp, &id, &info)) || id > 31) return;
        m_mapSps[id] = Bytes(payload, payload + size);
        m_mapSeqInfo[id] = info;
        return;
    }
    if (nal.nType != ppsType) return;
    Bytes rbsp = NalPayload(payload, size, 64);
    BitReader bits(rbsp.data() + (avc ? 1 : 2), rbsp.size() - (avc ? 1 : 2));
    uint32_t id = bits.UnsignedGolomb();
    uint32_t sps = bits.UnsignedGolomb();
    PictureInfo info;
    if (!avc) {
        info.bDependentSlicesEnabled = bits.Bits(1) != 0;
        info.bOutputFlagPresent = bits.Bits(1) != 0;
        info.nExtraSliceHeaderBits = bits.Bits(3);
    }
    // The sequence set named here need not be known yet; CheckSlice looks it up when a slice needs
    // it.
    if (!bits.Ok() || id > 255 || sps > 31) return;
    m_mapPps[id] = Bytes(payload, payload + size);
    m_mapPicInfo[id] = info;
    m_mapPpsToSps[id] = sps;
}

// Decides whether a believable unit starts at data, and classifies it. Empty means these bytes are
// something else or the unit is not complete. nSize includes the length prefix, so a caller can
// step by it.
std::optional<VideoStream::Nal> VideoStream::NalAt(const unsigned char* data, const unsigned char* end) {
    const size_t left = static_cast<size_t>(end - data);
    if (left < m_nLengthSize + 2) return std::nullopt;
    uint32_t length = 0;
    for (uint32_t i = 0; i < m_nLengthSize; ++i) length = length << 8 | data[i];
    // The prefix is subtracted from left, not added to length, so a huge length cannot overflow
    // the test.
    if (length < 2 || length > kLargestUnit || length > left - m_nLengthSize) return std::nullopt;
    const unsigned char* unit = data + m_nLengthSize;
    // The top header bit must be zero. A unit's payload ends with a stop bit or an escape byte, so
    // a last byte of zero means a wrong length.
    if (unit[0] & 0x80 || unit[length - 1] == 0) return std::nullopt;
    Nal nal;
    nal.nSize = m_nLengthSize + length;
    if (m_eCodec == Codec::kAvc) {
        nal.nType = unit[0] & 0x1F;
        nal.nRefIdc = unit[0] >> 5;
        const uint32_t t = nal.nType;
        // Slices, SEI, parameter sets, delimiters and filler; an end of sequence or stream
        // is a header alone, and the extension types do not occur in what is recovered.
        if (t == 0 || t > 12 || t == 10 || t == 11) return std::nullopt;
        // Parameter sets and IDR pictures are always referenced; these never are.
        if ((t == 5 || t == 7 || t == 8) && nal.nRefIdc == 0) return std::nullopt;
        if ((t == 6 || t == 9 || t == 10 || t == 11 || t == 12) && nal.nRefIdc != 0) return std::nullopt;
        if (t == 12 && unit[1] != 0xFF) return std::nullopt;  // filler data is 0xFF bytes
        nal.bVcl = t >= 1 && t <= 5;
        nal.bKey = t == 5;
        // SEI, parameter sets and delimiters come before a picture's slices, so meeting one after
        // a slice means a new access unit has begun.
        nal.bNewUnitStarter = t >= 6 && t <= 9;
        // The number 0 is coded as a single 1 bit, so the top bit after the header tells whether
        // the slice starts at macroblock 0.
        if (nal.bVcl) nal.bFirstSliceOfPicture = (unit[1] & 0x80) != 0;  // first_mb_in_slice is 0
    } else {
        nal.nType = (unit[0] >> 1) & 0x3F;
        const uint32_t layer = (unit[0] & 1u) << 5 | unit[1] >> 3;
        nal.nTemporalId = unit[1] & 7u;
        const uint32_t t = nal.nType;
        if (layer != 0 || nal.nTemporalId == 0 || length < 3) return std::nullopt;
        // The header stores the temporal id plus one, and zero is forbidden, which was tested
        // above.
        --nal.nTemporalId;
        // Type numbers in these ranges are reserved or unspecified, so finding one points to bytes
        // that are not video.
        if ((t >= 10 && t <= 15) || (t >= 22 && t <= 31) || t >= 41) return std::nullopt;
        if ((t == 36 || t == 37) && length != 2) return std::nullopt;  // end of sequence or stream: a header alone
        if (t == 38 && unit[2] != 0xFF) return std::nullopt;
        nal.bVcl = t < 32;
        nal.bKey = t >= 16 && t <= 21;
        // Suffix SEI, type 40, is left out because it follows the slices of its own picture.
        nal.bNewUnitStarter = (t >= 32 && t <= 35) || t == 39;
        if (nal.bVcl) nal.bFirstSliceOfPicture = (unit[2] & 0x80) != 0;
    }
    // Last because it scans the whole unit, while the tests above look at a few bytes and reject
    // quickly.
    if (!FreeOfStartCodes(unit, length)) return std::nullopt;
    return nal;
}

// Tells whether data starts a unit that runs past the end, as the last one does in an interrupted
// recording. With a prefix of 5000 and 1200 bytes after it, the answer is true if the header also
// looks valid. A unit that fits gives false, since that is NalAt's case.
bool VideoStream::StartsCutUnit(const unsigned char* data, const unsigned char* end) const {
    const size_t left = static_cast<size_t>(end - data);
    if (left < m_nLengthSize + 2) return false;  // too little to tell a unit from other bytes
    uint32_t length = 0;
    for (uint32_t i = 0; i < m_nLengthSize; ++i) length = length << 8 | data[i];
    if (length <= left - m_nLengthSize || length > kLargestUnit) return false;
    const unsigned char* unit = data + m_nLengthSize;
    if (unit[0] & 0x80) return false;
    if (m_eCodec == Codec::kAvc) return (unit[0] & 0x1F) >= 1 && (unit[0] & 0x1F) <= 12;
    return (unit[0] & 1) == 0 && (unit[1] >> 3) == 0 && (unit[1] & 7) != 0 && ((unit[0] >> 1) & 0x3F) <= 40;
}

// Whether the slice header fits the parameter sets it names; the first slice of a
// picture also gives the picture order count.
bool VideoStream::CheckSlice(const Nal& nal, const unsigned char* payload, size_t size, int32_t* poc, bool* reset,
                             SliceKey* key) {
    const bool avc = m_eCodec == Codec::kAvc;
    Bytes rbsp = NalPayload(payload, size, 48);
    BitReader bits(rbsp.data() + (avc ? 1 : 2), rbsp.size() - (avc ? 1 : 2));
    uint32_t ppsId = 0;
    const SequenceInfo* seq = nullptr;
    const PictureInfo* pic = nullptr;
    // Follows the slice's picture set to its sequence set and fails if either is unknown. pic and
    // seq may be used just after it succeeds.
    auto find = [&](uint32_t id) {
        auto pps = m_mapPicInfo.find(id);
        if (pps == m_mapPicInfo.end()) return false;
        auto sps = m_mapSeqInfo.find(m_mapPpsToSps[id]);
        if (sps == m_mapSeqInfo.end()) return false;
        pic = &pps->second;
        seq = &sps->second;
        return true;
    };
    uint32_t lsb = 0;
    if (avc) {
        uint32_t firstMb = bits.UnsignedGolomb();
        uint32_t sliceType = bits.UnsignedGolomb();
        ppsId = bits.UnsignedGolomb();
        // The order matters: seq is null until find succeeds, so the macroblock test comes last.
        if (!bits.Ok() || sliceType > 9 || !find(ppsId) || firstMb >= seq->nPicSizeInUnits) return false;
        if (nal.nType == 5 && sliceType % 5 != 2 && sliceType % 5 != 4) return false;  // IDR: intra only
        // Slices of one picture are either all reference or all non-reference, so that fact joins
        // the type in the key, while the exact reference level does not.
        key->nType = nal.nType | (nal.nRefIdc != 0 ? 0x100u : 0u);
        key->nPpsId = ppsId;
        if (seq->bSeparateColourPlane) bits.Skip(2);
        key->nFrameNum = bits.Bits(static_cast<int>(seq->nLog2MaxFrameNum));
        key->nAddress = firstMb;
        // Where fields are allowed, a flag says whether this is a field picture, and a second bit,
        // present just then, says which field.
        if (!seq->bFrameMbsOnly && bits.Bits(1)) bits.Skip(1);
        if (nal.nType == 5) bits.UnsignedGolomb();
        if (seq->nPocType == 0) lsb = bits.Bits(static_cast<int>(seq->nLog2MaxPocLsb));
    } else {
        bool first = bits.Bits(1) != 0;
        if (nal.nType >= 16 && nal.nType <= 23) bits.Skip(1);
        ppsId = bits.UnsignedGolomb();
        if (!bits.Ok() || ppsId > 63 || !find(ppsId)) return false;
        key->nType = nal.nType;
        key->nPpsId = ppsId;
        if (!first) {
            if (pic->bDependentSlicesEnabled) bits.Skip(1);
            // slice_segment_address, in as many bits as the picture has coding tree blocks at most.
            key->nAddress = bits.Bits(16);
            // Later slices of an HEVC picture stop here, because the order count is taken from the
            // first.
            return bits.Ok();
        }
        bits.Skip(static_cast<int>(pic->nExtraSliceHeaderBits));
        if (bits.UnsignedGolomb() > 2) return false;
        if (pic->bOutputFlagPresent) bits.Skip(1);
        if (seq->bSeparateColourPlane) bits.Skip(2);
        // IDR pictures carry no low bits, so lsb stays 0 for them.
        if (nal.nType != 19 && nal.nType != 20) lsb = bits.Bits(static_cast<int>(seq->nLog2MaxPocLsb));
    }
    if (!bits.Ok()) return false;
    // Below this point the stored order count can change, which must happen once per picture.
    if (!nal.bFirstSliceOfPicture) return true;
    // Picture order count from its least significant bits (type 0 in H.264, always in HEVC).
    const bool pocFromLsb = !avc || seq->nPocType == 0;
    const bool resetPoc = avc ? nal.nType == 5 : nal.nType >= 16 && nal.nType <= 20 && nal.nType != 21;
    const bool idrLike = avc ? nal.nType == 5 : nal.nType == 19 || nal.nType == 20;
    *reset = idrLike;
    if (!pocFromLsb) {
        *poc = 0;
        // The other count types are not computed. With 0 for these pictures, the order value says
        // nothing about reordering.
        return true;
    }
    if (idrLike) {
        m_nPrevPocMsb = 0;
        m_nPrevPocLsb = 0;
    }
    const int64_t maxLsb = int64_t{1} << seq->nLog2MaxPocLsb;
    int64_t msb = m_nPrevPocMsb;
    if (resetPoc && !avc && !idrLike) msb = 0;  // BLA pictures start over too
    const int64_t prev = m_nPrevPocLsb;
    // Only low bits are sent, so a jump of half the range or more means they wrapped. With 16
    // values, a previous 14 and a new 2 add 16, giving 18. From there, low bits of 15 are 13 above
    // 2, so 16 is taken off and the result is 15.
    if (lsb < prev && prev - lsb >= maxLsb / 2)
        msb += maxLsb;
    else if (lsb > prev && lsb - prev > maxLsb / 2)
        msb -= maxLsb;
    // Keeps the sum within 32 bits by starting over when the high part drifts too far.
    if (msb > INT32_MAX / 2 || msb < INT32_MIN / 2) msb = 0;
    *poc = static_cast<int32_t>(msb + lsb);
    // Later pictures count from the last reference picture (HEVC: of the lowest layer).
    const bool reference = avc ? nal.nRefIdc != 0
                               : nal.nTemporalId == 0 && !(nal.nType <= 14 && nal.nType % 2 == 0) && nal.nType != 6 &&
                                     nal.nType != 7 && nal.nType != 8 && nal.nType != 9;
    // In HEVC, pictures of higher temporal layers, even types up to 14, and leading pictures 6 to
    // 9 do not serve as the base for later counts.
    if (reference) {
        m_nPrevPocMsb = static_cast<int32_t>(msb);
        m_nPrevPocLsb = lsb;
    }
    return true;
}

// Puts back the tables copied by UnitAt; null means nothing was replaced. The maps are moved out,
// so a saved copy can be used once.
void VideoStream::Restore(ParameterSets* saved) {
    if (!saved) return;
    m_mapVps = std::move(saved->vps);
    m_mapSps = std::move(saved->sps);
    m_mapPps = std::move(saved->pps);
    m_mapSeqInfo = std::move(saved->seqInfo);
    m_mapPicInfo = std::move(saved->picInfo);
    m_mapPpsToSps = std::move(saved->ppsToSps);
}

// Collects one access unit at data: optional leading units, then the slices of a single picture.
// Empty means no picture was accepted here. nSize covers the prefixes and any trailing filler or
// suffix SEI, so data + nSize is where the next search can begin.
std::optional<AccessUnit> VideoStream::UnitAt(const unsigned char* data, const unsigned char* end) {
    AccessUnit unit;
    const unsigned char* p = data;
    bool sawPicture = false;
    SliceKey firstKey;
    uint32_t lastAddress = 0;
    std::unique_ptr<ParameterSets> saved;
    while (p < end) {
        std::optional<Nal> nal = NalAt(p, end);
        if (!nal) break;
        // The unit that triggers this is left for the next call, since p has not moved past it.
        if (sawPicture && (nal->bNewUnitStarter || (nal->bVcl && nal->bFirstSliceOfPicture))) break;
        const unsigned char* payload = p + m_nLengthSize;
        const size_t size = nal->nSize - m_nLengthSize;
        if (!nal->bVcl) {
            // A parameter set in front of a picture is kept at once: the picture's slice
            // header is read with it.
            const bool avc = m_eCodec == Codec::kAvc;
            if (nal->nType == (avc ? 7u : 33u) || nal->nType == (avc ? 8u : 34u) || (!avc && nal->nType == 32)) {
                // Other bytes can look like a parameter set; what it replaces comes back
                // unless a picture that uses it follows.
                if (!saved)
                    saved = std::make_unique<ParameterSets>(
                        ParameterSets{m_mapVps, m_mapSps, m_mapPps, m_mapSeqInfo, m_mapPicInfo, m_mapPpsToSps});
                Keep(*nal, payload, size);
            }
        } else {
            // A picture must begin with its first slice; starting in the middle would give a
            // sample that cannot be decoded completely.
            if (!sawPicture && !nal->bFirstSliceOfPicture) return std::nullopt;
            int32_t poc = unit.nPoc;
            bool reset = false;
            // Saved so that a rejected unit leaves the count where it was.
            const int32_t prevMsb = m_nPrevPocMsb;
            const uint32_t prevLsb = m_nPrevPocLsb;
            SliceKey key;
            bool fits = CheckSlice(*nal, payload, size, &poc, &reset, &key);
            // The later slices of a picture share its type, parameter set and frame number
            // and come in order: other bytes that parse as a slice rarely do all that.
            if (fits && sawPicture) {
                const bool avc = m_eCodec == Codec::kAvc;
                // The macroblock address must rise, which also turns away a repeated slice. For
                // HEVC just the type and the picture set are compared.
                fits = key.nType == firstKey.nType && key.nPpsId == firstKey.nPpsId &&
                       (!avc || key.nFrameNum == firstKey.nFrameNum) && (!avc || key.nAddress > lastAddress);
            }
            if (fits) lastAddress = key.nAddress;
            if (fits && !sawPicture) firstKey = key;
            if (!fits) {
                m_nPrevPocMsb = prevMsb;
                m_nPrevPocLsb = prevLsb;
                if (!sawPicture) {
                    Restore(saved.get());
                    return std::nullopt;
                }
                // The picture so far is still good, so it is returned without the slice that did
                // not fit.
                break;
            }
            // Order count and reset come from the first slice and stand for the whole picture.
            if (!sawPicture) {
                unit.nPoc = poc;
                unit.bPocReset = reset;
            }
            sawPicture = true;
            unit.bKey = unit.bKey || nal->bKey;
        }
        p += nal->nSize;
    }
    // Leading units alone do not make a sample, so sets taken from them are undone.
    if (!sawPicture) {
        Restore(saved.get());
        return std::nullopt;
    }
    unit.nSize = static_cast<uint32_t>(p - data);
    return unit;
}

// Writes the avcC or hvcC payload from the stored sets, in the layout LoadConfig reads. The result
// is empty when sets are missing. General fields come from the sequence set with the lowest id,
// because the maps are sorted.
Bytes VideoStream::BuildConfig() const {
    Bytes out;
    if (!HasParameterSets()) return out;
    auto put16 = [&](size_t v) {
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    };
    if (m_eCodec == Codec::kAvc) {
        const Bytes& sps = m_mapSps.begin()->second;
        if (sps.size() < 4) return {};
        // Byte 0 of the set is its unit header; the next three are profile, compatibility flags
        // and level, which avcC repeats. The last two bytes carry reserved one bits above the
        // prefix size minus one and the set count.
        out = {1,
               sps[1],
               sps[2],
               sps[3],
               static_cast<unsigned char>(0xFC | (m_nLengthSize - 1)),
               static_cast<unsigned char>(0xE0 | m_mapSps.size())};
        for (const auto& entry : m_mapSps) {
            put16(entry.second.size());
            out.insert(out.end(), entry.second.begin(), entry.second.end());
        }
        out.push_back(static_cast<unsigned char>(m_mapPps.size()));
        for (const auto& entry : m_mapPps) {
            put16(entry.second.size());
            out.insert(out.end(), entry.second.begin(), entry.second.end());
        }
        const SequenceInfo& info = m_mapSeqInfo.begin()->second;
        // For these profiles avcC ends with chroma format, bit depths minus eight and a count of
        // extension sets, here 0. For 8-bit 4:2:0 the bytes are FD F8 F8 00.
        if (sps[1] == 100 || sps[1] == 110 || sps[1] == 122 || sps[1] == 244) {
            out.push_back(static_cast<unsigned char>(0xFC | info.nChromaFormat));
            out.push_back(static_cast<unsigned char>(0xF8 | (info.nBitDepthLuma - 8)));
            out.push_back(static_cast<unsigned char>(0xF8 | (info.nBitDepthChroma - 8)));
            out.push_back(0);
        }
        return out;
    }
    const SequenceInfo& info = m_mapSeqInfo.begin()->second;
    out.push_back(1);
    out.insert(out.end(), info.vProfileTierLevel.begin(), info.vProfileTierLevel.end());
    // Zero values under reserved one bits: no stated limit on spatial segmentation, and an unknown
    // kind of parallelism.
    out.insert(out.end(), {0xF0, 0x00, 0xFC});
    out.push_back(static_cast<unsigned char>(0xFC | info.nChromaFormat));
    out.push_back(static_cast<unsigned char>(0xF8 | (info.nBitDepthLuma - 8)));
    out.push_back(static_cast<unsigned char>(0xF8 | (info.nBitDepthChroma - 8)));
    out.insert(out.end(), {0, 0});
    // One temporal layer, marked as nested, above the prefix size minus one: four-byte lengths
    // give 0x0F.
    out.push_back(static_cast<unsigned char>(0x0C | (m_nLengthSize - 1)));
    const std::pair<unsigned char, const std::map<uint32_t, Bytes>*> arrays[] = {
        {32, &m_mapVps}, {33, &m_mapSps}, {34, &m_mapPps}};
    // Ends the 23 fixed bytes LoadConfig takes first. The count must agree with the loop below,
    // which leaves out an empty array.
    out.push_back(m_mapVps.empty() ? 2 : 3);
    for (const auto& array : arrays) {
        if (array.second->empty()) continue;
        out.push_back(static_cast<unsigned char>(0x80 | array.first));
        put16(array.second->size());
        for (const auto& entry : *array.second) {
            put16(entry.second.size());
            out.insert(out.end(), entry.second.begin(), entry.second.end());
        }
    }
    return out;
}

}  // namespace recover
