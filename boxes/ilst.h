// Item list `ilst`: © items whose text is either a QuickTime text item or, more often, a
// `data` box with a type indicator and a value. Fills the context's metadata text slots,
// and lists every item (the cover pictures apart) as a tag.
#pragma once

#include <string>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/meta_text.h"
#include "boxes/tag_items.h"

class BoxIlst : public BoxBase {
public:
    // Returns 1 unless the reader is missing or the size negative.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Reads one item of payload `size` into `slot` (`slotBytes` long, normally 260 wide
    // characters). A nonzero first 16 bits make it a QuickTime text item; otherwise the
    // payload is a `data` box whose value is taken when its type indicator is 1 (UTF-8).
    // Returns 1; 0 without a reader or for a negative size.
    static int Read_0xa9xxx(mmStreamReader* reader, long long size, wchar_t* slot, int slotBytes);

    // Where the items go: the listed tags to `pTags` (the context's when null), the text
    // slots only when `bFillSlots` (the movie's udta/meta); `pKeys` names the items of a
    // list whose meta has a keys box (item type n is key n).
    MetadataFacts* m_pTags = nullptr;
    bool m_bFillSlots = true;
    const std::vector<std::string>* m_pKeys = nullptr;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;

private:
    static void ReadFreeForm(mmStreamReader* reader, long long size, Mp4Context* context);
    void ReadCovers(mmStreamReader* reader, long long size, Mp4Context* context, MetadataFacts* out);
    void ReadSlots(unsigned int type, const std::vector<unsigned char>& item, Mp4Context* context);
};
