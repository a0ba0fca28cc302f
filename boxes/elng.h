// Extended language (elng, in mdia): the track's language as a BCP 47 tag ("en-US"),
// which mdhd's three-letter code cannot express.
#pragma once

#include <string>

#include "boxes/box_base.h"

class BoxELNG : public BoxBase {
public:
    // Never fails its parent.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    std::string m_szLanguage;
    bool m_bHasTag = false;  // the box was long enough to hold one
};
