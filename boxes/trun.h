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

// One run as merging reads it: its header's values and, when it carries per-sample
// fields, its rows: decoded (a BoxTRUN's items) or the box's own big-endian bytes, read
// in place. Plain values: a run costs no allocation of its own.
struct TrunRun {
    unsigned char nVersion = 0;
    unsigned int dwFlags = 0;
    unsigned int nSampleCount = 0;  // the rows held, or the bound of a run without fields
    int nDataOffset = 0;
    unsigned int dwFirstSampleFlags = 0;
    bool bHeaderComplete = true;  // as BoxTRUN's
    bool bComplete = true;
    const tagTrunItem* pItems = nullptr;   // nSampleCount decoded rows
    const unsigned char* pRows = nullptr;  // or nSampleCount rows of RowBytes(dwFlags) bytes
    bool HasRows() const { return pItems || pRows; }
    // Sample `i`'s fields; those the run does not carry are 0.
    tagTrunItem Item(unsigned int i) const;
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
    // Reads a run's header from its payload into `run` (count, data offset, first-sample
    // flags and whether the box holds them); returns how many rows to read next, 0 when
    // none. `*declared` is the count the box declares.
    static unsigned int ReadRunHeader(BoxPayload& payload, TrunRun* run, unsigned int* declared);
    // Once `arrived` of those rows came: the run's count and completeness.
    static void CountArrivedRows(TrunRun* run, unsigned int declared, unsigned int arrived);
    // This box as merging reads it.
    TrunRun Run() const;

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
