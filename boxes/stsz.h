// Sample sizes (stsz): one common size or one size per sample. Fills the track's
// largest sample size and bit rate and, for sound tracks, the size copy the sound
// path reads. PCM-like sound of one frame per sample and QuickTime packetised sound get
// sizes derived from the sample description instead of the box's; PCM whose sizes and
// durations list packets of whole frames keeps the box's.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "io/mm_buffer.h"

class BoxSTTS;

class BoxSTSZ : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    // Size of sample `index`; 0 for an index outside the listed sizes.
    int GetSampleSize(int index);
    // Sum of the sizes of samples [first, end), 64-bit; samples outside the listed
    // sizes count 0. Costs the number of listed samples in the range, constant in
    // the common-size form.
    unsigned long long GetSizeSum(int first, int end);
    unsigned int GetSampleCount() const { return m_nSampleCount; }
    // One more sample (fragment merging).
    void AppendSize(unsigned int size);

    Mp4Context::TRACK* m_pTrack = nullptr;  // not owned
    // While the box is read: the time table of the same sample table, read before it.
    const BoxSTTS* m_pSoundTimes = nullptr;
    bool m_bSoundSizes = false;  // read or listed as a sound track's: the sound path reads them
    unsigned int m_nMaxSize = 0;
    unsigned int m_nConstSize = 0;       // 0: sizes are listed per sample
    unsigned int m_nSampleCount = 0;     // listed form: the sizes m_pTable holds
    std::unique_ptr<mmBuffer> m_pTable;  // listed sizes, 4 bytes big-endian each
    long long m_llFileBytes = 0;         // the context's, when read: what the file can hold
    // Sizes the box declared but did not hold (a file cut inside its movie header).
    unsigned int m_nUnreadSizes = 0;

protected:
    // Takes the current track and the file's size from the context.
    void TakeContext(Mp4Context* ctx);
    // Once the box's sizes are read: PCM-like sound gets the common size of one frame
    // of all channels from the sample description, unless the sizes list packets.
    void UseFrameSizes(Mp4Context* ctx);
    // Once the sizes are read: the largest and the bit rate.
    int WriteTrackRecord(Mp4Context* ctx);

private:
    // Whether the samples of the common size may become a list of sizes.
    bool CanListCommonSizes() const;
    // Whether the box's sizes and the sound time rows (read before this box) describe
    // packets of whole frames: each sample `frameBytes` times the frames its duration
    // lasts at the entry's rate, and some sample longer than one frame.
    bool ListsPacketsOfFrames(const Mp4Context::TRACK& track, unsigned long long frameBytes) const;
};
