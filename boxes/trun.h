// trun: one run of samples of a track fragment. Each sample carries only the fields
// its run's flags name; the others come from the defaults when merging.
#pragma once

#include <memory>

#include "boxes/box_base.h"

// One sample of a run; a field the run does not carry is 0.
struct tagTrunItem {
    unsigned int m_nDuration;
    unsigned int m_nSize;
    unsigned int m_dwFlags;
    unsigned int m_nCompositionOffset;
};

class BoxTRUN : public BoxBase {
public:
    // tr_flags
    static constexpr unsigned int kDataOffset = 0x000001;
    static constexpr unsigned int kFirstSampleFlags = 0x000004;
    static constexpr unsigned int kSampleDuration = 0x000100;
    static constexpr unsigned int kSampleSize = 0x000200;
    static constexpr unsigned int kSampleFlags = 0x000400;
    static constexpr unsigned int kSampleCompositionOffset = 0x000800;
    // The one bit of the sample flags that matters here.
    static constexpr unsigned int kSampleIsNotSync = 0x010000;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Bytes each sample takes in the box under these flags.
    static unsigned int RowBytes(unsigned int flags);

    unsigned char m_nVersion = 0;
    unsigned int m_dwFlags = 0;
    // Samples in the run: the declared count, cut down to the rows the box holds.
    unsigned int m_nSampleCount = 0;
    int m_nDataOffset = 0;
    unsigned int m_dwFirstSampleFlags = 0;
    // m_nSampleCount records; null when the count is 0 or the run carries no
    // per-sample field (every sample then takes the defaults).
    std::unique_ptr<tagTrunItem[]> m_pItems;
    // The box held its count, data offset and first-sample flags, as its flags name
    // them; without them no sample of the run can be placed.
    bool m_bHeaderComplete = true;
    // And a row for every sample it declares.
    bool m_bComplete = true;
};
