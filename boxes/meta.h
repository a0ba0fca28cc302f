// The `meta` box inside `udta` (or the movie's own): version and flags (QuickTime's
// form has none), then an item list `ilst` whose items fill the context's metadata text
// slots and the tag list, and a `keys` box where the items are keyed (the mdta handler).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/ilst.h"
#include "boxes/meta_text.h"

class BoxMeta : public BoxBase {
public:
    // Returns 1 unless the reader is missing or the size negative.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Passed on to the item list (BoxIlst).
    MetadataFacts* m_pTags = nullptr;
    bool m_bFillSlots = true;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    std::unique_ptr<BoxIlst> m_pIlst;  // created on the first `ilst`, reused
    std::vector<std::string> m_vKeys;  // of the keys box, read before the list
};
