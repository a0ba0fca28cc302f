#include "boxes/ilst.h"

#include <algorithm>
#include <string>

#include "boxes/itunsmpb.h"

namespace {

// Free-form items are short texts; what lies past this is not read.
const long long kMaxFreeFormItem = 4096;

}  // namespace

int BoxIlst::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    ReadChildren(reader, size, context);
    return 1;
}

BoxBase::ChildResult BoxIlst::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (IsEncoderTag(type) && context && payload >= 0) {
        Read_0xa9xxx(reader, payload, context->m_szEncoder, static_cast<int>(sizeof(context->m_szEncoder)));
        return kChildRead;
    }
    if (type == FourCC("----") && context && payload >= 0) {
        ReadFreeForm(reader, payload, context);
        return kChildRead;
    }
    int slot = MetaSlotOf(type);
    if (slot < 0 || !context || payload < 0) return kChildSkipped;
    wchar_t* text = context->m_szMeta[slot];
    Read_0xa9xxx(reader, payload, text, static_cast<int>(sizeof(context->m_szMeta[slot])));
    return kChildRead;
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
        if (dataSize > 11 && typeIndicator == 1)  // 1: UTF-8 text
            ReadMetaText(&payload, dataSize - 16, slot, slotBytes);
    }
    return 1;
}
