// Track container: track header, media box and the edit list of one track.
#pragma once

#include <vector>

#include "boxes/box_base.h"

class BoxTKHD;
class BoxMDIA;

class BoxTRAK : public BoxBase {
public:
    BoxTRAK() = default;
    ~BoxTRAK() override;
    BoxTRAK(const BoxTRAK&) = delete;
    BoxTRAK& operator=(const BoxTRAK&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    void Clear();
    // The track header's ID; 0 without a track header.
    int GetTrackID() const;
    unsigned int GetHandlerType() const { return 0; }

    // The sample walk of this track. ReadyToDemux puts it on its first sample (1 = ready);
    // GetSampleInfo fills the current sample, its time shifted by the edit list (0 when
    // there is none, or the track has played all its edits); Next moves on (0 = no next
    // sample); Seek lands on the key frame at or before `time`, both in 100-ns units.
    int ReadyToDemux();
    // Puts the track on its first sample whatever its handler, for seeking alone;
    // 1 when its tables are complete.
    int ReadyToSeek();
    int GetSampleInfo(SAMPLE* s);
    int Next();
    long long Seek(long long time);

    BoxTKHD* m_pTKHD = nullptr;
    BoxMDIA* m_pMDIA = nullptr;
    SAMPLE* m_pSample = nullptr;  // the walk's record, created by the walk
    unsigned int m_dwCodec = 0;   // the track record's sample-entry format
    unsigned char m_bHasEdits = 0;
    int m_nMovieTimescale = 0;
    int m_nCurEdit = 0;
    std::vector<tagElstItem> m_vEdits;
    long long m_llEditDuration = 0;  // sum of the segment durations, movie timescale

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                          Mp4Context* context) override;

private:
    int Ready(bool anyHandler);
    ChildResult ReadEdits(mmStreamReader* reader, long long payload, Mp4Context* context);
    // Movie time at which each edit starts (the sum of the durations before it).
    const std::vector<long long>& EditStarts();
    std::vector<long long> m_vEditStarts;
    // What GetSampleInfo needs of the edit in force, worked out once per edit: its
    // whole seconds and its start in media ticks (-1: nothing worked out yet).
    void ReadyEditFacts(int timescale);
    int m_nFactsEdit = -1;
    long long m_llFactsEditSeconds = 0;
    long long m_llFactsEditStart = 0;
    // The edits as read, before deciding whether they form an edit list in force.
    std::vector<tagElstItem> m_vListedEdits;
};
