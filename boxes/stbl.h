// Sample-table container (stbl): owns the sample description and the five table
// boxes, and walks one track sample by sample: file offset, size, duration and
// decode time of the current sample, stepping and seeking to key frames. Composition
// offsets only decide where an edit's media time (a presentation time) is entered.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_base.h"

class BoxSTSD;
class BoxSTTS;
class BoxSTSC;
class BoxSTSZ;
class BoxSTCO;
class BoxSTSS;
class BoxCTTS;
class BoxTRUN;
class SampleIndex;
class SoundIndex;
class BoxSDTP;
class BoxSBGP;
class BoxSGPD;
class BoxCSLG;

class BoxSTBL : public BoxBase {
public:
    BoxSTBL();
    ~BoxSTBL() override;
    BoxSTBL(const BoxSTBL&) = delete;
    BoxSTBL& operator=(const BoxSTBL&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) override;

    // Puts the walk on sample 0; 0 when a needed table is missing.
    int ReadyToDemux(SAMPLE* sample);
    // Copies the current sample's duration, size, offset and decode time. 0 when the
    // walk stands on no sample (no chunk for it, or past the time table's samples).
    int GetSampleInfo(SAMPLE* sample);
    // Advances to the next sample; 0 when there is none.
    int Next();
    // Seeks to the key frame at or before `time` (media timescale); returns the
    // decode time landed on.
    long long Seek(long long time);
    // Seeks to the key frame from which the picture presented at `time` (decode time plus
    // composition offset, media timescale) is decoded: the last key frame presented at or
    // before it, the first one when none is, the last one past the end. Returns the
    // decode time landed on. Without composition offsets, as Seek.
    long long SeekPresented(long long time);
    bool HasCompositionOffsets() const;
    // Fragment merging: the composition offsets of a run whose `count` samples the time
    // table has just received (0 for each when the run carries none).
    void AppendCompositionOffsets(const BoxTRUN& run, unsigned int count);
    // Releases the child boxes.
    void Clear();

    // What fragments say that the tables do not hold. Each track fragment starts a
    // record; its samples' flags (tfhd, trex or trun sample flags) join runs of equal
    // flags. Both follow the samples the size table received.
    struct FragmentStart {
        unsigned int nFirstSample = 0;  // 0-based
        unsigned int nSamples = 0;
        long long llMoofOffset = 0;
        unsigned int nSequence = 0;  // mfhd
        bool bHasDecodeTime = false;
        unsigned long long llDecodeTime = 0;  // tfdt, media timescale
    };
    struct FlagRun {
        unsigned int nFirstSample;
        unsigned int nCount;
        unsigned int dwFlags;  // the sample flags of a fragment run
    };
    void BeginFragment(long long moofOffset, unsigned int sequence, bool hasDecodeTime, unsigned long long decodeTime);
    void AppendSampleFlags(unsigned int sample, unsigned int flags);
    const std::vector<FragmentStart>& Fragments() const { return m_vFragments; }
    const std::vector<FlagRun>& FragmentFlags() const { return m_vFragmentFlags; }

    // The track's samples, indexed once the tables are complete: after the movie box and
    // every fragment are read (the index reads the tables' rows in place). Built on first
    // use, so opening and the probe do not pay for it.
    const SampleIndex& Index();
    // The same tables as the per-stream sound path reads them, built on its first use.
    const SoundIndex& Sound();

    std::unique_ptr<BoxSTSD> m_pSTSD;
    std::unique_ptr<BoxSTTS> m_pSTTS;
    std::unique_ptr<BoxSTSC> m_pSTSC;
    std::unique_ptr<BoxSTSZ> m_pSTSZ;
    std::unique_ptr<BoxSTCO> m_pSTCO;
    std::unique_ptr<BoxSTSS> m_pSTSS;
    std::unique_ptr<BoxCTTS> m_pCTTS;
    std::unique_ptr<BoxSDTP> m_pSDTP;
    std::unique_ptr<BoxCSLG> m_pCSLG;
    std::vector<std::unique_ptr<BoxSBGP>> m_vSBGP;  // grouping types the library reads, file order
    std::vector<std::unique_ptr<BoxSGPD>> m_vSGPD;

    int m_nTotalSamples = 0;
    int m_nCurSample = 0;
    int m_nCurChunk = 0;
    int m_nCurDuration = 0;
    int m_nCurSize = 0;
    long long m_llCurTime = 0;    // decode time of the current sample
    long long m_llCurOffset = 0;  // file offset of the current sample

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    void CompleteChunkRows(Mp4Context* ctx);
    // Takes the track's samples from the file's sample budget; a table that claims
    // more than the budget grants keeps what was granted.
    void TakeSampleBudget(Mp4Context* ctx);
    long long ChunkOffset(int chunk);
    // Puts the walk on sample `sample`; returns its decode time.
    long long LandOn(int sample);
    int KeyFrameAtOrBefore(int sample);
    // The last answer of SeekPresented, for the tables as they were then.
    struct PresentedSeek {
        bool valid = false;
        long long time = 0;
        int last = 0;    // the last sample then
        int sample = 0;  // the key frame landed on
    };
    PresentedSeek m_presented;
    std::unique_ptr<SampleIndex> m_pIndex;
    std::unique_ptr<SoundIndex> m_pSoundIndex;
    std::vector<FragmentStart> m_vFragments;
    std::vector<FlagRun> m_vFragmentFlags;
};
