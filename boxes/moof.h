// moof: one movie fragment: its header and its track fragments. After reading, the
// fragment is folded into the movie box's sample tables, so the walk and the track
// index never need to know about fragments.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/mfhd.h"
#include "boxes/traf.h"

class BoxMOOV;
class BoxTRAK;
class BoxTREX;

// What a track fragment's tfdt says: the decode time of its first sample, media timescale.
struct FragmentDecodeTime {
    bool bPresent = false;
    unsigned long long llTime = 0;
};

class BoxMOOF : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Appends every track fragment's samples to its track's tables, in file order.
    // Does nothing without a context, a movie box or the movie box's mvex; stops at
    // the first track fragment whose track or trex is missing. A track fragment, run or
    // trex that lacks a field also stops it, and the context learns that the fragment
    // is cut: its whole runs before that point are merged, nothing after.
    void MergeFragment(Mp4Context* ctx, BoxMOOV* moov);

    // Reads a moof's payload of `size` bytes at the reader's position and merges it as
    // ReadData and MergeFragment would, but straight from the read-ahead buffer, with no
    // box object of its own: each run is merged from its bytes in place. A moof larger
    // than the buffer takes the other way. `runs` is scratch room the caller keeps from
    // one fragment to the next. False when the moof does not read (ReadData's 0).
    bool ReadAndMerge(Mp4StreamReader* reader, long long size, Mp4Context* ctx, BoxMOOV* moov,
                      std::vector<TrunRun>* runs);

    std::unique_ptr<BoxMFHD> m_pMFHD;
    std::vector<std::unique_ptr<BoxTRAF>> m_vTRAF;       // file order
    std::vector<ProtectionSystem> m_vProtectionSystems;  // pssh boxes, offsets unset
    // File offset of the moof box's first byte, set by whoever read it from a file:
    // the origin of data offsets in track fragments without a base data offset.
    long long m_llFileOffset = 0;
    // The mfhd's sequence number, for the fragment records (0 without one).
    unsigned int m_nSequence = 0;

private:
    // Before the first track fragment of a merge: false when nothing is to be merged.
    bool BeginMerge(Mp4Context* ctx, BoxMOOV* moov);
    // Counts the track fragment for its track's encryption facts.
    static void NoteTrackEncryption(BoxMOOV* moov, const BoxTFHD* tfhd, const SampleEncryptionBoxes& boxes,
                                    const TrunRun* runs, size_t runCount);
    // One track fragment of a merge; false when the merge of the fragment stops here.
    // A fragment found cut is noted in the context, with the traf at `trafOffset` (-1 unknown).
    bool MergeTrackFragment(Mp4Context* ctx, BoxMOOV* moov, const BoxTFHD* tfhd, const FragmentDecodeTime& decodeTime,
                            const TrunRun* runs, size_t runCount, long long trafOffset);
    // Every run becomes one chunk; false when a run lacks a field (the runs before it, and the whole rows of a run cut
    // among its rows, are merged).
    bool MergeRuns(BoxTRAK* trak, const BoxTFHD& tfhd, const FragmentDecodeTime& decodeTime, const TrunRun* runs,
                   size_t runCount, BoxTREX* trex);

    // Where the data of the last merged track fragment ended, -1 before the first:
    // without a base data offset the next one's data starts there.
    long long m_llTrackDataEnd = -1;
    long long m_llFileBytes = 0;      // the context's: what the file can hold, 0 unknown
    Mp4Context* m_pBudget = nullptr;  // the context whose sample budget merging takes from

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
