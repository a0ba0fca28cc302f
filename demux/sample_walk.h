// The sample walk: every video and sound track of the movie box sample by sample, either
// across all tracks in file order or one named track, with seeks to key frames. Each
// track stands on a flat cursor over its sample index and plays its edit list from a
// copy of its own; the box tree is only read.
#pragma once

#include <climits>
#include <map>
#include <memory>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/edit_list.h"
#include "boxes/sample_index.h"

class BoxMOOV;
class BoxTRAK;
class BoxSTBL;

class TrackWalk : public EditList {
public:
    explicit TrackWalk(const BoxTRAK& track);

    // Puts the track on its first sample (1 = ready): only video and sound tracks
    // unless `anyHandler`, which readies a track of any handler for seeking alone.
    int Ready(bool anyHandler);
    // Fills the current sample, its time shifted by the edit list; 0 when there is
    // none, or the track has played all its edits.
    int GetSampleInfo(BoxBase::SAMPLE* s);
    // On to the next sample; 0 when there is none.
    int Next();
    // Lands on the key frame at or before `time`; both in 100-ns units.
    long long Seek(long long time);
    int TrackID() const { return m_nTrackID; }

private:
    // The current sample without the edit list; 1 when the walk stands on one.
    int Fill(BoxBase::SAMPLE* s) const;
    long long MediaSeek(long long mediaTime);
    long long LandOn(int sample);
    long long WithinMedia(long long mediaTime) const;
    long long SeekEditMedia(long long mediaTime, bool stayWithinMedia);
    bool PlacesNoSample() const;
    void FoldSingleEdit();

    const BoxTRAK& m_Track;
    BoxSTBL* m_pTables = nullptr;  // while ready
    WalkTables m_Rows;
    SampleCursor m_Cursor;
    int m_nTrackID = 0;
    unsigned int m_dwCodec = 0;
    int m_bVideo = 0;
    int m_nTimescale = 1;
    // A single edit that plays media, folded: while the sample's offset into it (decode
    // time less the media time) stays below m_llHeldBelow, the sample belongs to it and
    // is presented at that offset, 0 at the least.
    bool m_bSingleEdit = false;
    long long m_llEditMediaTime = 0;
    long long m_llHeldBelow = LLONG_MIN;
};

class MovieWalk {
public:
    explicit MovieWalk(const BoxMOOV& movie);
    MovieWalk(const MovieWalk&) = delete;
    MovieWalk& operator=(const MovieWalk&) = delete;

    // Puts every playable track on its first sample (1 when at least one is ready). The
    // next sample comes either from the ready track whose sample lies first in the file
    // (ties to the lower track ID) or from one named track; once any track has delivered
    // its last sample, both end. Seek times are 100-ns units; the mode is not used.
    int ReadyToDemux();
    int GetNextSampleInfo(BoxBase::SAMPLE* s);
    int GetNextSampleInfo(BoxBase::SAMPLE* s, int trackID);
    long long Seek(long long time, int trackID, int mode);

private:
    // The track of that ID when it is ready for the walk, else null.
    TrackWalk* ReadyTrack(int trackID);
    // A ready track, or a track of another handler put on its first sample for seeking;
    // null for an ID that is not in the movie or a track whose tables are incomplete.
    TrackWalk* SeekableTrack(int trackID);

    // The walk's candidates: each ready track that has a sample, with that sample. Only
    // the track chosen for a block moves on, so only its entry changes between blocks:
    // a heap ordered like the choice (file offset, then place among the ready tracks)
    // makes each block cost the logarithm of the track count, not the count. The chosen
    // entry is updated at the top and sifted down, which costs two comparisons while the
    // same track stays first (one track, or a chunk of one track's samples). Seeks and
    // per-track pulls move tracks behind the walk's back; they mark it for a rebuild.
    struct WalkEntry {
        long long offset;
        size_t place;
        TrackWalk* track;
        int result;
    };
    static bool ComesLater(const WalkEntry& a, const WalkEntry& b);
    void RebuildWalk(const BoxBase::SAMPLE& record);
    void SiftDownFirst();

    const BoxMOOV& m_Movie;
    std::map<int, std::unique_ptr<TrackWalk>> m_mapTracks;
    std::vector<int> m_vReadyTracks;  // ascending IDs
    int m_bEnd = 0;                   // the walk has reached a track's end
    std::vector<WalkEntry> m_vWalk;
    std::vector<BoxBase::SAMPLE> m_vWalkSamples;  // by place
    bool m_bWalkValid = false;
};
