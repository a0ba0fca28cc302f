/*
 * Keeps each mehd and trex child that reads successfully, and later looks up a trex by track ID
 * for the caller.
 */
#include "boxes/mvex.h"

int BoxMVEX::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    return ReadChildren(reader, size, nullptr);
}

BoxBase::ChildResult BoxMVEX::ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context*) {
    if (type == FourCC("mehd")) {
        auto mehd = std::make_unique<BoxMEHD>();
        // The box joins its list only after a successful read, so a failed one is freed on return
        // and never stored.
        if (!mehd->ReadData(reader, payload, nullptr)) return kChildFailed;
        m_vMEHD.push_back(std::move(mehd));
        return kChildRead;
    }
    if (type == FourCC("trex")) {
        auto trex = std::make_unique<BoxTREX>();
        if (!trex->ReadData(reader, payload, nullptr)) return kChildFailed;
        m_vTREX.push_back(std::move(trex));
        return kChildRead;
    }
    return kChildSkipped;
}

BoxTREX* BoxMVEX::FindTREX(unsigned int trackID) const {
    for (const auto& trex : m_vTREX)
        if (trex->m_nTrackID == trackID) return trex.get();
    // A found pointer stays owned by m_vTREX; callers must handle null.
    return nullptr;
}
