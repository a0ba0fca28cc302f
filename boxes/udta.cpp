/*
 * Routes the children of a user data box: ReadData hands the payload to ReadChildren, ReadChild
 * picks a reader by type, and text items end in Read_0xa9xxx, which writes into buffers owned by
 * the context.
 */
#include "boxes/udta.h"

#include "boxes/chpl.h"

int BoxUDTA::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    ReadChildren(reader, size, context);
    return 1;
}

BoxBase::ChildResult BoxUDTA::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    // A child shorter than its own header is left to the loop, which steps back over it.
    if (payload < 0) return kChildSkipped;
    if (type == FourCC("meta")) {
        if (!m_pMeta) m_pMeta = std::make_unique<BoxMeta>();
        m_pMeta->ReadData(reader, payload, context);
        return kChildRead;
    }
    if (type == FourCC("chpl")) {
        // The box object is a temporary, so only what it stores through the context outlives this
        // branch.
        BoxCHPL chapters;
        chapters.ReadData(reader, payload, context);
        return kChildRead;
    }
    if (IsEncoderTag(type) && context) {
        Read_0xa9xxx(reader, payload, context->m_szEncoder, static_cast<int>(sizeof(context->m_szEncoder)));
        return kChildRead;
    }
    int slot = MetaSlotOf(type);
    if (slot < 0 || !context) return kChildSkipped;
    // The size passed below is taken from the array member, because sizeof(text) would give only
    // the size of a pointer.
    wchar_t* text = context->m_szMeta[slot];
    Read_0xa9xxx(reader, payload, text, static_cast<int>(sizeof(context->m_szMeta[slot])));
    return kChildRead;
}

int BoxUDTA::Read_0xa9xxx(mmStreamReader* reader, long long size, wchar_t* slot, int slotBytes) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    unsigned int textLength = payload.GetBe16();
    // With a length of 0 the slot keeps whatever text it already held.
    if (textLength != 0) ReadQuickTimeText(payload, textLength, slot, slotBytes);
    return 1;
}
