/*
 * Walks the children of a user data box and turns them into listed tags, the position of an XMP
 * packet and the context's wide-character text slots. ReadData starts the walk, and ReadChild
 * picks the handling by type, passing nested meta and chpl payloads to their own boxes. m_pTags
 * and m_bFillSlots steer where results go, so they have to be set before ReadData runs.
 */
#include "boxes/udta.h"

#include <algorithm>

#include "boxes/chpl.h"

namespace {

// Bytes of a text item read for the tag list; longer texts are cut there anyway.
const long long kMaxItemBytes = 64 * 1024;

// A FourCC keeps its first character in the lowest byte, so this tests for a leading © (0xA9).
bool IsQuickTimeText(unsigned int type) { return (type & 0xFF) == 0xA9; }

}  // namespace

int BoxUDTA::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    ReadChildren(reader, size, context);
    return 1;
}

BoxBase::ChildResult BoxUDTA::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    // A child shorter than its own header is left to the loop, which steps back over it.
    if (payload < 0) return kChildSkipped;
    MetadataFacts* out = m_pTags ? m_pTags : context ? &context->m_stMetadata : nullptr;
    if (type == FourCC("meta")) {
        if (!m_pMeta) m_pMeta = std::make_unique<BoxMeta>();
        // The meta box is reused, so the destination and the slot switch are handed over again
        // before each read.
        m_pMeta->m_pTags = m_pTags;
        m_pMeta->m_bFillSlots = m_bFillSlots;
        m_pMeta->ReadData(reader, payload, context);
        return kChildRead;
    }
    if (type == FourCC("chpl") && m_bFillSlots) {
        BoxCHPL chapters;
        chapters.ReadData(reader, payload, context);
        return kChildRead;
    }
    if (!out || !context) return kChildSkipped;
    if (type == FourCC("XMP_")) {
        // The first packet wins, and only its position and size are kept, not its bytes. Inside
        // inflated data nothing is recorded.
        if (!out->dwXmpSource && context->m_nInflatedDepth == 0) {
            BoxPayload box(reader, payload);
            out->dwXmpSource = type;
            out->llXmpOffset = box.Start();
            out->llXmpSize = static_cast<unsigned long long>(payload);
        }
        return kChildRead;
    }
    const bool text = IsQuickTimeText(type);
    if (!text && type != FourCC("name") && TagNameOf(type).empty()) return kChildSkipped;
    std::vector<unsigned char> item;
    {
        BoxPayload box(reader, payload);
        item = box.BlockUpTo(std::min(payload, kMaxItemBytes));
    }
    TagItem tag;
    bool listed = false;
    if (type == FourCC("name")) {
        // A track's name, as QuickTime writes it: the whole payload is the text.
        tag.dwSource = FourCC("udta");
        tag.dwType = type;
        tag.szName = TagNameOf(type);
        tag.llValueBytes = static_cast<unsigned long long>(payload);
        // The text ends at the first zero byte, or at the end of the item if there is none: "Main"
        // plus two zero bytes gives "Main", while llValueBytes stays 6.
        tag.szValue.assign(item.begin(), std::find(item.begin(), item.end(), 0));
        listed = !tag.szValue.empty();
    } else {
        listed = text ? ReadQuickTimeTextItem(type, item, &tag) : ReadThreeGppAsset(type, item, &tag);
    }
    // A tag beyond kMaxTags is dropped from the list, yet its text can still fill a slot below.
    if (listed && out->vTags.size() < kMaxTags) out->vTags.push_back(std::move(tag));
    if (!m_bFillSlots || !text || item.empty()) return kChildRead;
    // The text slots, read from the item's bytes as the slot rules have them.
    mmBufReader bytes(item.data(), static_cast<int>(item.size()));
    const long long size = static_cast<long long>(item.size());
    if (IsEncoderTag(type)) {
        Read_0xa9xxx(&bytes, size, context->m_szEncoder, static_cast<int>(sizeof(context->m_szEncoder)));
        return kChildRead;
    }
    int slot = MetaSlotOf(type);
    if (slot >= 0)
        Read_0xa9xxx(&bytes, size, context->m_szMeta[slot], static_cast<int>(sizeof(context->m_szMeta[slot])));
    return kChildRead;
}

int BoxUDTA::Read_0xa9xxx(mmStreamReader* reader, long long size, wchar_t* slot, int slotBytes) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    // A zero length leaves the slot as it was, so an earlier text survives an empty item.
    unsigned int textLength = payload.GetBe16();
    if (textLength != 0) ReadQuickTimeText(payload, textLength, slot, slotBytes);
    return 1;
}
