// Track references (tref): boxes named by the reference type, each a list of 32-bit
// track IDs. Only the chapter reference (chap) is kept: it names the text track whose
// samples are this track's chapter titles.
#pragma once

#include <vector>

#include "boxes/box_base.h"

class BoxTREF : public BoxBase {
public:
    // Never fails its parent.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    std::vector<unsigned int> m_vChapterTracks;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
