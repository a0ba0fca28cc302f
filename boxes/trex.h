// trex: per-track defaults for the samples of movie fragments, inside mvex.
#pragma once

#include "boxes/box_base.h"

class BoxTREX : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    unsigned int m_nTrackID = 0;
    unsigned int m_nDescIndex = 0;  // default sample description index
    unsigned int m_nDefaultDuration = 0;
    unsigned int m_nDefaultSize = 0;
    unsigned int m_dwDefaultFlags = 0;
    // The box held every default; a field it lacks reads as 0, which is no default of
    // the file's.
    bool m_bComplete = true;
};
