// tfhd: the header of a track fragment: which track, where its data starts and the
// sample defaults that override the track's trex.
#pragma once

#include "boxes/box_base.h"

class BoxTFHD : public BoxBase {
public:
    // tf_flags
    static constexpr unsigned int kBaseDataOffset = 0x000001;
    static constexpr unsigned int kDescIndex = 0x000002;
    static constexpr unsigned int kDefaultDuration = 0x000008;
    static constexpr unsigned int kDefaultSize = 0x000010;
    static constexpr unsigned int kDefaultFlags = 0x000020;
    static constexpr unsigned int kDurationIsEmpty = 0x010000;
    static constexpr unsigned int kDefaultBaseIsMoof = 0x020000;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    unsigned char m_nVersion = 0;
    unsigned int m_dwFlags = 0;
    unsigned int m_nTrackID = 0;
    unsigned long long m_llBaseDataOffset = 0;
    unsigned int m_nDescIndex = 0;
    unsigned int m_nDefaultDuration = 0;
    unsigned int m_nDefaultSize = 0;
    unsigned int m_dwDefaultFlags = 0;
    unsigned char m_bDurationIsEmpty = 0;
    // The box held its track ID and every field its flags name; a field it lacks reads
    // as 0, which is no value of the file's.
    bool m_bComplete = true;
};
