#include "boxes/ilst.h"

#include <algorithm>
#include <string>

#include "boxes/itunsmpb.h"

namespace {

// Free-form items are short texts; what lies past this is not read.
const long long kMaxFreeFormItem = 4096;
// Bytes of an item read for its value: texts longer than the list keeps are cut anyway.
const long long kMaxItemBytes = 64 * 1024;
// Bytes of a picture read for its size: JPEG markers before the frame header come first.
const long long kMaxPictureHead = 64 * 1024;

}  // namespace

int BoxIlst::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    ReadChildren(reader, size, context);
    return 1;
}

BoxBase::ChildResult BoxIlst::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (!context || payload < 0) return kChildSkipped;
    MetadataFacts* out = m_pTags ? m_pTags : &context->m_stMetadata;
    if (type == FourCC("covr")) {
        ReadCovers(reader, payload, context, out);
        return kChildRead;
    }
    std::vector<unsigned char> item;
    {
        BoxPayload box(reader, payload);
        item = box.BlockUpTo(std::min(payload, kMaxItemBytes));
    }
    TagItem tag;
    if (out->vTags.size() < kMaxTags && ReadIlstItem(type, item, &tag)) {
        // A keyed list numbers its items from 1 in the big-endian item type.
        const unsigned int index =
            (type & 0xFF) << 24 | (type >> 8 & 0xFF) << 16 | (type >> 16 & 0xFF) << 8 | type >> 24;
        if (m_pKeys && index >= 1 && index <= m_pKeys->size()) {
            tag.dwSource = FourCC("mdta");
            tag.dwType = index;
            tag.szKey = (*m_pKeys)[index - 1];
            tag.szName = tag.szKey;
        }
        out->vTags.push_back(std::move(tag));
    }
    if (m_bFillSlots && !item.empty()) ReadSlots(type, item, context);
    return kChildRead;
}

// The text slots, read from the item's bytes as the slot rules have them.
void BoxIlst::ReadSlots(unsigned int type, const std::vector<unsigned char>& item, Mp4Context* context) {
    mmBufReader bytes(item.data(), static_cast<int>(item.size()));
    const long long size = static_cast<long long>(item.size());
    if (IsEncoderTag(type)) {
        Read_0xa9xxx(&bytes, size, context->m_szEncoder, static_cast<int>(sizeof(context->m_szEncoder)));
        return;
    }
    if (type == FourCC("----")) {
        ReadFreeForm(&bytes, size, context);
        return;
    }
    int slot = MetaSlotOf(type);
    if (slot < 0) return;
    wchar_t* text = context->m_szMeta[slot];
    Read_0xa9xxx(&bytes, size, text, static_cast<int>(sizeof(context->m_szMeta[slot])));
}

// Each data box of a covr item is one picture: its type indicator, then the picture.
void BoxIlst::ReadCovers(mmStreamReader* reader, long long size, Mp4Context* context, MetadataFacts* out) {
    BoxPayload item(reader, size);
    const bool inflated = context->m_nInflatedDepth > 0;
    while (item.Left() >= 16 && out->vCovers.size() < kMaxTags) {
        const long long boxSize = item.GetBe32();
        const unsigned int boxType = item.GetLe32();
        if (boxSize < 16 || boxSize - 8 > item.Left()) break;
        if (boxType != FourCC("data")) {
            item.Skip(boxSize - 8);
            continue;
        }
        CoverArt cover;
        cover.nDataType = static_cast<int>(item.GetBe32() & 0xFFFFFF);
        item.GetBe32();  // locale
        const long long bytes = boxSize - 16;
        cover.llSize = static_cast<unsigned long long>(bytes);
        cover.llOffset = inflated ? -1 : item.GetPos();
        std::vector<unsigned char> head =
            item.BlockUpTo(inflated ? context->KeepBytes(bytes) : std::min(bytes, kMaxPictureHead));
        PictureSize(head, &cover.nWidth, &cover.nHeight);
        if (inflated) cover.vBytes = std::move(head);
        item.Skip(bytes - static_cast<long long>(inflated ? cover.vBytes.size() : head.size()));
        out->vCovers.push_back(std::move(cover));
    }
}

// Free-form items; only the gapless one is kept.
void BoxIlst::ReadFreeForm(mmStreamReader* reader, long long size, Mp4Context* context) {
    BoxPayload payload(reader, size);
    FreeFormItem item;
    if (!ReadFreeFormItem(payload.BlockUpTo(std::min(size, kMaxFreeFormItem)), &item)) return;
    if (item.szMean == "com.apple.iTunes" && item.szName == "iTunSMPB")
        ParseITunSMPB(std::string(item.vValue.begin(), item.vValue.end()), &context->m_stGapless);
}

int BoxIlst::Read_0xa9xxx(mmStreamReader* reader, long long size, wchar_t* slot, int slotBytes) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    unsigned int textLength = payload.GetBe16();
    if (textLength != 0) {
        ReadQuickTimeText(payload, textLength, slot, slotBytes);
        return 1;
    }
    // The 0 just read is the high half of the `data` box size. The box cannot reach
    // past the item that holds it.
    long long dataSize = std::min<long long>(payload.GetBe16(), size);
    unsigned int dataType = payload.GetLe32();
    if (dataType == FourCC("data") && dataSize != 0) {
        unsigned int typeIndicator = payload.GetBe32();
        payload.GetBe32();                        // locale
        // The 16 bytes taken off are size, type, indicator and locale, four each: a box of 21
        // leaves 5 of text. From 12 to 15 the length is negative and ReadMetaText reads nothing.
        if (dataSize > 11 && typeIndicator == 1)  // 1: UTF-8 text
            ReadMetaText(&payload, dataSize - 16, slot, slotBytes);
    }
    return 1;
}
