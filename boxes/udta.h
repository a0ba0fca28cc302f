// User data `udta` of the movie or of a track: QuickTime text items (© tags) directly
// inside it, 3GPP asset boxes, a track's name, an XMP packet, and a `meta` box with an
// item list. The movie's © items and item list fill the context's metadata text slots,
// a tag read later overwriting the slot; every tag is listed as well.
#pragma once

#include <memory>

#include "boxes/box_base.h"
#include "boxes/meta.h"
#include "boxes/meta_text.h"
#include "boxes/tag_items.h"

class BoxUDTA : public BoxBase {
public:
    // Returns 1 unless the reader is missing or the size negative: the children's own
    // results are not examined.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Reads one QuickTime text item (16-bit text length, language, UTF-8 text) of
    // payload `size` into `slot` (`slotBytes` long, normally 260 wide characters). A
    // text length of 0 means no text. Returns 1; 0 without a reader or for a negative size.
    static int Read_0xa9xxx(mmStreamReader* reader, long long size, wchar_t* slot, int slotBytes);

    // Where the tags go (the context's list when null), and whether this is the movie's
    // udta, whose texts fill the slots and whose chapter list is read.
    MetadataFacts* m_pTags = nullptr;
    bool m_bFillSlots = true;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    std::unique_ptr<BoxMeta> m_pMeta;  // created on the first `meta`, reused
};
