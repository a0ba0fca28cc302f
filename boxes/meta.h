// The `meta` box inside `udta`: version and flags, then an item list `ilst` whose items
// fill the context's metadata text slots.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "boxes/ilst.h"
#include "boxes/meta_text.h"

class BoxMeta : public BoxBase {
public:
    // Returns 1 unless the reader is missing or the size negative.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    std::unique_ptr<BoxIlst> m_pIlst;  // created on the first `ilst`, reused
};
