// Movie container: the movie header and the tracks, keyed by track ID.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "boxes/box_base.h"

class BoxMVHD;
class BoxTRAK;
class BoxUDTA;
class BoxMVEX;

class BoxMOOV : public BoxBase {
public:
    BoxMOOV();
    ~BoxMOOV() override;
    BoxMOOV(const BoxMOOV&) = delete;
    BoxMOOV& operator=(const BoxMOOV&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    void Clear();

    // The sample walk. ReadyToDemux puts every playable track on its first sample (1 when
    // at least one is ready). The next sample comes either from the ready track whose
    // sample lies first in the file (ties to the lower track ID) or from one named track;
    // once any track has delivered its last sample, both end. Seek times are 100-ns units;
    // the mode is not used.
    int ReadyToDemux();
    int GetNextSampleInfo(SAMPLE* s);
    int GetNextSampleInfo(SAMPLE* s, int trackID);
    long long Seek(long long time, int trackID, int mode);

    std::unique_ptr<BoxMVEX> m_pMVEX;  // fragment defaults
    std::map<int, std::unique_ptr<BoxTRAK>> m_mapTracks;
    std::vector<std::unique_ptr<BoxTRAK>> m_vReplacedTracks;  // by a later track of the same ID
    std::unique_ptr<BoxMVHD> m_pMVHD;
    std::unique_ptr<BoxUDTA> m_pUDTA;  // user data: metadata texts
    int m_bEnd = 0;                    // the walk has reached a track's end
    std::vector<int> m_vReadyTracks;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    ChildResult ReadTrack(mmStreamReader* reader, long long payload, Mp4Context* context);
    ChildResult ReadCompressedMovie(mmStreamReader* reader, long long payload, Mp4Context* context);
    void ReadMovieExtra(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context);
    // The track of that ID when it is ready for the walk, else null.
    BoxTRAK* ReadyTrack(int trackID) const;
    // The walk's candidates: each ready track that has a sample, with that sample. Only
    // the track chosen for a block moves on, so only its entry changes between blocks:
    // a heap ordered like the choice (file offset, then place among the ready tracks)
    // makes each block cost the logarithm of the track count, not the count. Entries
    // are small and the samples stay in their own slots, so moving an entry is cheap;
    // the chosen entry is updated at the top and sifted down, which costs nothing while
    // the same track stays first (one track, or a chunk of one track's samples).
    // Seeks and per-track pulls move tracks behind the walk's back; they mark it for a
    // rebuild.
    struct WalkEntry {
        long long offset;
        size_t place;
        BoxTRAK* track;
        int result;
    };
    static bool ComesLater(const WalkEntry& a, const WalkEntry& b);
    void RebuildWalk(const SAMPLE& record);
    void SiftDownFirst();
    std::vector<WalkEntry> m_vWalk;
    std::vector<SAMPLE> m_vWalkSamples;  // by place
    bool m_bWalkValid = false;

    // A ready track, or a track of another handler put on its first sample for seeking;
    // null for an ID that is not in the map or a track whose tables are incomplete.
    BoxTRAK* SeekableTrack(int trackID);
    // Compressed movie headers being read right now; one inside an inflated movie
    // header is refused so a self-nesting file cannot recurse without bound.
    int m_nCmovDepth = 0;
    // Largest edit total of the tracks read so far, -1 for none (read-time state).
    long long m_llLongestEdits = -1;
};
