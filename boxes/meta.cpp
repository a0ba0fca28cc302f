/*
 * Steps over the version and flags, then hands `ilst` children to one item-list reader and skips
 * the others.
 */
#include "boxes/meta.h"

int BoxMeta::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    // The four bytes skipped above no longer count: a size of 100 leaves 96 for children.
    ReadChildren(&payload, size - 4, context);
    return 1;
}

BoxBase::ChildResult BoxMeta::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (type != FourCC("ilst") || payload < 0) return kChildSkipped;
    if (!m_pIlst) m_pIlst = std::make_unique<BoxIlst>();
    m_pIlst->ReadData(reader, payload, context);
    return kChildRead;
}
