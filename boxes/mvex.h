// mvex: announces movie fragments; holds the per-track sample defaults (trex) and the
// optional whole-movie duration (mehd). Read by the movie box with no context.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/mehd.h"
#include "boxes/trex.h"

class BoxMVEX : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // The first trex for the track, or null.
    BoxTREX* FindTREX(unsigned int trackID) const;

    std::vector<std::unique_ptr<BoxMEHD>> m_vMEHD;
    std::vector<std::unique_ptr<BoxTREX>> m_vTREX;  // file order

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
