// Sync samples (stss): the 1-based numbers of the key frames, ascending. Seeking asks
// for the last key frame at or before a sample. Without this box every sample is a
// sync sample.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "io/mm_buffer.h"

class BoxSTSS : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    int GetEntryCount() const { return m_nEntryCount; }
    // 0-based index of the last sync sample at or before the 0-based sample `index`;
    // 0 when the first sync sample comes later; -1 without a table.
    int GetSampleIndexBeforeThis(int index);
    // The stored (1-based) number of entry `entry`; -1 outside the table.
    int GetSampleIndex(int entry);
    // Appends the 1-based number of a sync sample (fragment merging); 0 when the
    // table could not grow.
    int AppendRAP(unsigned int number);
    // Appends `count` consecutive sample numbers from `first` on, room for all of them
    // made first; 0 when the table could not grow that far (nothing is appended then).
    int AppendRAPs(unsigned int first, unsigned int count);

    std::unique_ptr<mmBuffer> m_pTable;  // sample numbers, 4 bytes big-endian each
    int m_nEntryCount = 0;

private:
    int ZeroBasedEntry(int entry);  // stored number - 1, as the scan compares it
    // Entries in ascending order allow a binary search that answers exactly as the
    // scan from the first entry; any other order is scanned.
    bool m_bAscending = true;
};
