#include "boxes/moof.h"

// The context, when given, only learns why a box fails.
int BoxMOOF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    return ReadChildren(reader, size, context);
}

BoxBase::ChildResult BoxMOOF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (type == FourCC("mfhd")) {
        if (!m_pMFHD) m_pMFHD = std::make_unique<BoxMFHD>();
        return Status(m_pMFHD->ReadData(reader, payload, context));
    }
    if (type == FourCC("traf")) {
        auto traf = std::make_unique<BoxTRAF>();
        if (!traf->ReadData(reader, payload, context)) return kChildFailed;
        m_vTRAF.push_back(std::move(traf));
        return kChildRead;
    }
    return kChildSkipped;
}
