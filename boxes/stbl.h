// Sample-table container (stbl): owns the sample description and the five table
// boxes, and answers which sample a seek lands on (key frames; composition offsets
// only decide where an edit's media time, a presentation time, is entered). The walk
// itself steps through the sample index.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/protection.h"

class BoxSTSD;
class BoxSTTS;
class BoxSTSC;
class BoxSTSZ;
class BoxSTCO;
class BoxSTSS;
class BoxCTTS;
class BoxTRUN;
struct TrunRun;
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

    // Every table the sample walk needs is there.
    bool HasWalkTables() const;
    // The key frame at or before the sample playing at `time` (media timescale).
    int SeekSample(long long time);
    // The key frame from which the picture presented at `time` (decode time plus
    // composition offset, media timescale) is decoded: the last key frame presented at or
    // before it, the first one when none is, the last one past the end. `walkSamples` are
    // the samples the walk delivers. Without composition offsets, as SeekSample.
    int PresentedSeekSample(long long time, int walkSamples);
    bool HasCompositionOffsets() const;
    // Fragment merging: the composition offsets of a run whose `count` samples the time
    // table has just received (0 for each when the run carries none).
    void AppendCompositionOffsets(const TrunRun& run, unsigned int count);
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
    // Protected tracks: the sample auxiliary information boxes, and what fragments added.
    SampleEncryptionBoxes m_stEncryption;
    FragmentEncryption m_stFragmentEncryption;
    std::unique_ptr<BoxSTSS> m_pSTSS;
    std::unique_ptr<BoxCTTS> m_pCTTS;
    std::unique_ptr<BoxSDTP> m_pSDTP;
    std::unique_ptr<BoxCSLG> m_pCSLG;
    std::vector<std::unique_ptr<BoxSBGP>> m_vSBGP;  // grouping types the library reads, file order
    std::vector<std::unique_ptr<BoxSGPD>> m_vSGPD;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    void NoteChunksAfterLastRow(Mp4Context* ctx);
    void ReadEncryptionBox(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context);
    // Takes the track's samples from the file's sample budget; a table that claims
    // more than the budget grants keeps what was granted.
    void TakeSampleBudget(Mp4Context* ctx);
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
