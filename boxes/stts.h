// Time-to-sample table (stts): runs of samples of equal duration. Answers the sample
// total, a sample's decode time and duration, and which sample plays at a time, and
// fills the track's sample count, media duration and frame rate.
#pragma once

#include <memory>

#include <climits>

#include "boxes/box_base.h"
#include "io/mm_buffer.h"

class BoxSTTS : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    // Track-record values derived from the table; does nothing without a track.
    // In QuickTime packetised sound this also turns the table into one sample per packet.
    void CalcAvInfo();
    // Marks the rows as the sound path's (a sound track's table) and, for QuickTime
    // packetised sound, remembers the packet count of its one row as it stands now:
    // the sample budget may cut the count later, the sound path keeps this one.
    void NoteSoundRows();
    // The rows as the sound path reads them: none unless NoteSoundRows ran; one row of
    // packets for QuickTime packetised sound, else the table's rows.
    unsigned int SoundRowCount() const;
    void SoundRow(unsigned int row, unsigned int* count, unsigned int* delta) const;
    // One more sample of `delta` ticks (fragment merging); extends the last row when
    // the delta repeats.
    void AppendTime(unsigned int delta);
    // `count` more samples of `delta` ticks each: what as many AppendTime calls make.
    void AppendTimes(unsigned int delta, unsigned int count);

    int GetTotalSamples() const { return m_nTotalSamples; }
    // Decode time of sample `index`; past the table, the total duration.
    long long GetPTS(int index);
    // The sample whose decode interval holds `time`; at or past the end, the sample total.
    int GetSampleIndexBefore(long long time);
    // Duration of sample `index`; 0 past the table. The delta's 32 bits: callers take
    // it as unsigned, as the box stores it.
    int GetSampleDuration(int index);

    Mp4Context::TRACK* m_pTrack = nullptr;  // not owned
    int m_nFileMode = MP4_FILE_MODE_MP4;
    unsigned int m_nEntryCount = 0;  // rows held in m_pTable (never more than it has room for)
    int m_nTotalSamples = 0;
    unsigned long long m_llTotalDuration = 0;
    std::unique_ptr<mmBuffer> m_pTable;  // rows {count, delta}, 8 bytes big-endian each
    int m_bConstDuration = 0;
    int m_nConstDuration = 0;

private:
    // Where a lookup stopped: the row and what the rows before it add up to. Walks ask
    // for consecutive samples, so each lookup goes on from its own cursor and starts
    // again from the first row only when the answer may lie behind it.
    struct RowCursor {
        unsigned int row = 0;
        long long firstSample = 0;     // index of the row's first sample
        long long firstTime = 0;       // decode time of that sample
        long long maxEnd = LLONG_MIN;  // latest end time of the rows before (sums may wrap)
        // The row last read for this cursor: a walk asks about each row once per sample
        // in it, the table is read once per row.
        unsigned int loadedRow = UINT_MAX;
        unsigned int count = 0;
        unsigned int delta = 0;
    };

    void ReadRow(unsigned int row, unsigned int* count, unsigned int* delta);
    // QuickTime packetised sound: CalcAvInfo recounts the packets at every sample.
    bool CountsPackets() const;
    // The cursor's row; rows change only through AppendTime and ReadData, which reset
    // every cursor.
    void CursorRow(RowCursor& c, unsigned int* count, unsigned int* delta);
    void ResetCursors();

    bool m_bSoundRows = false;
    int m_nPacketRowSamples = 0;

    RowCursor m_PtsCursor;
    RowCursor m_IndexCursor;
    RowCursor m_DurationCursor;
    bool m_bCursorsMoved = false;  // a lookup has used the cursors since the last reset
};
