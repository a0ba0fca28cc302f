// What a sample table says about samples beyond their times and sizes: how each depends
// on others (sdtp), which belong to the random-access, roll, sync and pre-roll groups
// (sbgp with the group descriptions of sgpd) and the composition-to-decode shift (cslg).
// Kept as the file lists them; the sample index turns them into runs.
#pragma once

#include <vector>

#include "boxes/box_base.h"

// sdtp: one byte per sample: is_leading (2 bits), sample_depends_on (2),
// sample_is_depended_on (2), sample_has_redundancy (2).
class BoxSDTP : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    std::vector<unsigned char> m_vFlags;  // sample i at [i]
};

// Grouping types the library reads.
constexpr unsigned int kGroupRandomAccess = FourCC("rap ");
constexpr unsigned int kGroupRoll = FourCC("roll");
constexpr unsigned int kGroupSync = FourCC("sync");
constexpr unsigned int kGroupPreRoll = FourCC("prol");
bool IsReadGroupingType(unsigned int type);

// sbgp: runs of samples and the group description (1-based, 0: none) each belongs to.
class BoxSBGP : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    struct Row {
        unsigned int nCount;
        unsigned int nDescription;
    };
    unsigned int m_dwGroupingType = 0;
    std::vector<Row> m_vRows;
};

// sgpd: the descriptions of one grouping type, as far as the library reads them.
class BoxSGPD : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    struct Entry {
        int nRollDistance = 0;       // roll, prol: samples to decode before (negative) or after
        bool bLeadingKnown = false;  // rap: num_leading_samples_known
        unsigned int nLeading = 0;   // rap: leading samples that cannot be decoded
        unsigned int nNalType = 0;   // sync: the NAL unit type of the sync sample
    };
    unsigned int m_dwGroupingType = 0;
    std::vector<Entry> m_vEntries;  // description i + 1 at [i]
};

// cslg: composition-to-decode shift and the composition time range.
class BoxCSLG : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    long long m_llShift = 0;  // compositionToDTSShift
    long long m_llLeastDelta = 0;
    long long m_llGreatestDelta = 0;
    long long m_llStart = 0;  // compositionStartTime
    long long m_llEnd = 0;    // compositionEndTime
};
