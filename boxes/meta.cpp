#include "boxes/meta.h"

#include <algorithm>

namespace {

// A keys box names short reverse-DNS keys; what lies past this is not read.
const long long kMaxKeysBytes = 256 * 1024;

}  // namespace

int BoxMeta::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    // QuickTime's own meta (the movie's, with keyed items, and some writers' in udta) has
    // no version and flags: its first child follows at once. Such an item list is listed
    // but fills no text slot, as the slots never read it.
    const long long start = payload.Start();
    payload.GetBe32();
    const bool plain = payload.GetLe32() == FourCC("hdlr");
    payload.SetPos(start);
    const long long header = plain ? 0 : 4;
    const bool fillSlots = m_bFillSlots;
    if (plain) m_bFillSlots = false;
    payload.Skip(header);
    ReadChildren(&payload, size - header, context);
    m_bFillSlots = fillSlots;
    return 1;
}

BoxBase::ChildResult BoxMeta::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (payload < 0) return kChildSkipped;
    if (type == FourCC("keys")) {
        BoxPayload keys(reader, payload);
        keys.Skip(4);  // version and flags
        m_vKeys = ReadMetadataKeys(keys.BlockUpTo(std::min(payload - 4, kMaxKeysBytes)));
        return kChildRead;
    }
    if (type != FourCC("ilst")) return kChildSkipped;
    if (!m_pIlst) m_pIlst = std::make_unique<BoxIlst>();
    m_pIlst->m_pTags = m_pTags;
    m_pIlst->m_bFillSlots = m_bFillSlots;
    m_pIlst->m_pKeys = m_vKeys.empty() ? nullptr : &m_vKeys;
    m_pIlst->ReadData(reader, payload, context);
    return kChildRead;
}
