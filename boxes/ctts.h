// Composition offsets (ctts): runs of samples presented the same number of ticks after
// their decode time. Delivery stamps decode times; an edit's media time is a
// presentation time, so entering an edit asks where samples are presented.
#pragma once

#include <vector>

#include "boxes/box_base.h"

class BoxCTTS : public BoxBase {
public:
    // Version 1 offsets are signed; version 0 ones are read signed too, as many writers
    // put negative offsets there.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    // Offset of the 0-based sample `index`; 0 for a sample the table does not reach.
    int GetOffset(int index);
    // Samples the rows cover.
    long long GetSampleCount() const { return m_llSamples; }
    // The smallest and largest offset of the samples covered; 0 without any.
    int MinOffset() const { return m_nMinOffset; }
    int MaxOffset() const { return m_nMaxOffset; }

    // Fragment merging: makes the rows cover exactly `samples` samples (those missing get
    // offset 0, as in a track without offsets), then appends samples one by one,
    // extending the last row while the offset repeats.
    void CoverSamples(long long samples);
    void AppendOffset(int offset);

    struct Row {
        unsigned int m_nCount;
        int m_nOffset;
    };
    const std::vector<Row>& Rows() const { return m_vRows; }

private:
    void AddRow(unsigned int count, int offset);
    void ResetCursor();

    std::vector<Row> m_vRows;
    long long m_llSamples = 0;
    int m_nMinOffset = 0;
    int m_nMaxOffset = 0;
    // Where the last lookup stopped: seeks ask about neighbouring samples.
    size_t m_nCursorRow = 0;
    long long m_llCursorFirst = 0;  // index of the cursor row's first sample
};
