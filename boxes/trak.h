// Track container: track header, media box and the edit list of one track.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/edit_list.h"
#include "boxes/picture_facts.h"
#include "boxes/tag_items.h"

class BoxTKHD;
class BoxMDIA;
class BoxSTBL;

// The track's edit list is its EditList; each delivery path plays it from a copy.
class BoxTRAK : public BoxBase, public EditList {
public:
    BoxTRAK();
    ~BoxTRAK() override;
    BoxTRAK(const BoxTRAK&) = delete;
    BoxTRAK& operator=(const BoxTRAK&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    void Clear();
    // The track header's ID; 0 without a track header.
    int GetTrackID() const;
    // The sample tables, or null when any box on the way is missing.
    BoxSTBL* Tables() const;
    unsigned int GetHandlerType() const { return 0; }

    // The media timescale; 1 without a media header.
    int GetTimescale() const;

    std::unique_ptr<BoxTKHD> m_pTKHD;
    std::unique_ptr<BoxMDIA> m_pMDIA;
    unsigned int m_dwCodec = 0;      // the track record's sample-entry format
    long long m_llEditDuration = 0;  // sum of the segment durations, movie timescale
    // The first track of the last chapter reference (tref/chap) that lists one.
    bool m_bHasChapterTrack = false;
    unsigned int m_nChapterTrackID = 0;
    // The track's own tags (udta: its name, texts, item list), for the facts.
    MetadataFacts m_stTags;
    // The edits as the file lists them, also when they are not an edit list in force.
    // Spherical video V1, from a uuid child.
    SphericalXml m_stSphericalXml;
    const std::vector<tagElstItem>& ListedEdits() const { return m_bHasEdits ? m_vEdits : m_vListedEdits; }

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    ChildResult ReadEdits(mmStreamReader* reader, long long payload, Mp4Context* context);
    void ReadEditList(BoxPayload& elst, Mp4Context* context);
    // The edits as read, before deciding whether they form an edit list in force (then
    // they move to m_vEdits).
    std::vector<tagElstItem> m_vListedEdits;
};
