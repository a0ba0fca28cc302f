// H.264 and HEVC access units in length-prefixed form: the parameter sets a stream or a
// reference configuration carries, and the checks that tell a real NAL unit chain from
// other bytes (forbidden bit, plausible types, no start-code pattern inside a unit, a
// slice header that fits the known parameter sets).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "recover/recover.h"

namespace recover {

using Bytes = std::vector<unsigned char>;

struct SequenceInfo {
    uint32_t nWidth = 0, nHeight = 0;
    uint32_t nLog2MaxFrameNum = 4;
    uint32_t nPocType = 0;
    uint32_t nLog2MaxPocLsb = 4;
    bool bFrameMbsOnly = true;
    bool bSeparateColourPlane = false;
    uint32_t nPicSizeInUnits = 0;  // AVC: macroblocks
    uint32_t nChromaFormat = 1, nBitDepthLuma = 8, nBitDepthChroma = 8;
    uint32_t nTicks = 0, nTimeScale = 0;  // SPS timing, 0 when absent
    Bytes vProfileTierLevel;              // HEVC: the 12 general bytes
};

struct PictureInfo {
    bool bDependentSlicesEnabled = false;
    bool bOutputFlagPresent = false;
    uint32_t nExtraSliceHeaderBits = 0;
};

struct AccessUnit {
    uint32_t nSize = 0;
    bool bKey = false;
    int32_t nPoc = 0;
    bool bPocReset = false;
};

class VideoStream {
public:
    VideoStream(Codec codec, uint32_t lengthSize) : m_eCodec(codec), m_nLengthSize(lengthSize) {}

    // Takes the parameter sets of an avcC or hvcC payload; false when it is damaged.
    bool LoadConfig(const Bytes& config);
    // The access unit that starts at `data`, if one does and the bytes up to `end` hold it
    // whole. Parameter sets met in it are kept (the first SPS decides what follows).
    std::optional<AccessUnit> UnitAt(const unsigned char* data, const unsigned char* end);

    // Whether a unit starts at `data` that the end of the data cuts short.
    bool StartsCutUnit(const unsigned char* data, const unsigned char* end) const;

    bool HasParameterSets() const { return !m_mapSps.empty() && !m_mapPps.empty(); }
    // avcC / hvcC payload from the parameter sets seen; empty without them.
    Bytes BuildConfig() const;
    const SequenceInfo* Sequence() const { return m_mapSeqInfo.empty() ? nullptr : &m_mapSeqInfo.begin()->second; }

private:
    struct Nal {
        uint32_t nSize = 0;  // with the length prefix
        uint32_t nType = 0;
        bool bVcl = false;
        bool bFirstSliceOfPicture = false;
        bool bNewUnitStarter = false;  // a non-VCL unit that opens an access unit
        bool bKey = false;
        uint32_t nRefIdc = 0;
        uint32_t nTemporalId = 0;
    };
    std::optional<Nal> NalAt(const unsigned char* data, const unsigned char* end);
    // What every slice of one picture shares, and where the last one began.
    struct SliceKey {
        uint32_t nType = 0, nPpsId = 0, nFrameNum = 0, nAddress = 0;
    };
    bool CheckSlice(const Nal& nal, const unsigned char* payload, size_t size, int32_t* poc, bool* reset,
                    SliceKey* key);
    void Keep(const Nal& nal, const unsigned char* payload, size_t size);
    struct ParameterSets {
        std::map<uint32_t, Bytes> vps, sps, pps;
        std::map<uint32_t, SequenceInfo> seqInfo;
        std::map<uint32_t, PictureInfo> picInfo;
        std::map<uint32_t, uint32_t> ppsToSps;
    };
    void Restore(ParameterSets* saved);

    Codec m_eCodec;
    uint32_t m_nLengthSize;
    std::map<uint32_t, Bytes> m_mapVps, m_mapSps, m_mapPps;
    std::map<uint32_t, SequenceInfo> m_mapSeqInfo;
    std::map<uint32_t, PictureInfo> m_mapPicInfo;
    std::map<uint32_t, uint32_t> m_mapPpsToSps;
    // Picture order count state.
    int32_t m_nPrevPocMsb = 0;
    uint32_t m_nPrevPocLsb = 0;
};

}  // namespace recover
