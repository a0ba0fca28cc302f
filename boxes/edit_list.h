// The edit list as a delivery path plays it. The box-tree walk (BoxTRAK) and the sound
// path (the track record) each play a track from a place of their own, so each keeps
// one of these; both follow the one rule written here.
#pragma once

#include <climits>
#include <cstddef>
#include <vector>

// One edit of an edit list. Version 1 lists carry 64-bit durations and media times;
// version 0 values are widened with their sign, so both count alike.
struct tagElstItem {
    long long m_llSegmentDuration;  // movie timescale, summed as a signed value
    long long m_llMediaTime;        // media timescale; -1 marks an empty edit
    unsigned int m_nMediaRate;      // 16.16, kept and not used
};

class EditList {
public:
    // Moves m_nCurEdit on to the edit that holds the current sample (if `haveSample`),
    // whose media time `sampleTime` refers to. Each edit after the one in play plays
    // from its own media time: `replay(mediaTime)` seeks the media there, makes the
    // sample it lands on current (which updates `sampleTime`) and says whether there
    // is one. False when the track has played all its edits.
    template <typename Replay>
    bool FindEdit(bool haveSample, const long long& sampleTime, int timescale, Replay replay);

    // Where a sample at media time `t` of the edit in play lies on the movie's time line:
    // its offset into the edit (0 at the least) after the edits before it. Media timescale.
    long long PresentationTime(long long t, int timescale);

    // Puts m_nCurEdit on the edit in play at presentation time `target` (the first that
    // ends after it, else the last) and gives the media time to seek to, 0 at the least.
    // A time inside an empty edit plays on from the next edit that plays media: the
    // answer is then the time of the sample that follows.
    long long EnterEditAt(long long target, int timescale);

    // Back at the first edit, as at the track's first sample.
    void RestartEdits();

    // Whether edit `k` is the last and, with a duration of 0, plays its media to the end:
    // a fragmented file's movie box does not know how long the media runs.
    bool RunsToEnd(size_t k) const;
    static bool LastRunsToEnd(const std::vector<tagElstItem>& edits);

    unsigned char m_bHasEdits = 0;
    std::vector<tagElstItem> m_vEdits;
    int m_nCurEdit = 0;         // the edit in play
    int m_nMovieTimescale = 0;  // the timescale of the segment durations
    // Samples that edits after the first one to play media may deliver from the start or
    // a seek on: edits that replay media never deliver more than the file could hold.
    long long m_llReplayBudget = LLONG_MAX;

private:
    // Whether the sample at media time `sampleTime` belongs to the edit in play. The first
    // edit to play media keeps a sample until it lies a full second beyond the edit's end
    // (whole seconds against whole seconds); an edit that replays media holds what starts
    // within its own duration, and at least the sample it entered on.
    bool Holds(long long sampleTime, int timescale);
    // An edit after a media edit is playing: the whole-second allowance is spent.
    bool m_bReplaying = false;
    long long m_llReplayed = 0;  // samples delivered while replaying
    // Movie time at which each edit starts (the sum of the durations before it), made
    // again whenever the number of edits changed.
    const std::vector<long long>& EditStarts();
    std::vector<long long> m_vEditStarts;

    // What every sample of the edit in play needs, worked out once per edit: delivery
    // asks for it on every block.
    struct EditInPlay {
        int edit = -1;  // -1: nothing worked out yet
        int timescale = 0;
        long long seconds = 0;  // the edit's whole seconds
        long long start = 0;    // its start on the movie's time line, media ticks
    };
    const EditInPlay& InPlay(int timescale);
    EditInPlay m_inPlay;
};

template <typename Replay>
bool EditList::FindEdit(bool haveSample, const long long& sampleTime, int timescale, Replay replay) {
    const long long editCount = static_cast<long long>(m_vEdits.size());
    if (m_nCurEdit < 0 || m_nCurEdit >= editCount) return false;
    // The cursor only moves forward, so a call costs nothing beyond the edits it passes.
    for (;;) {
        const tagElstItem& edit = m_vEdits[m_nCurEdit];
        if (haveSample && edit.m_llMediaTime != -1 && Holds(sampleTime, timescale)) {
            if (!m_bReplaying) return true;
            // Each replayed sample counts: many short edits over the same media end once
            // they have delivered as many samples as the file could hold.
            if (m_llReplayed >= m_llReplayBudget) {
                m_nCurEdit = static_cast<int>(editCount);
                return false;
            }
            ++m_llReplayed;
            return true;
        }
        if (edit.m_llMediaTime != -1) m_bReplaying = true;
        if (++m_nCurEdit >= editCount) return false;
        const tagElstItem& next = m_vEdits[m_nCurEdit];
        if (next.m_llMediaTime == -1) continue;  // an empty edit holds no sample
        haveSample = replay(next.m_llMediaTime);
    }
}
