#include "boxes/mdhd.h"

int BoxMDHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0) return 0;
    BoxPayload payload(reader, size);

    unsigned int version = payload.GetByte();
    payload.Skip(3);  // flags
    if (version == 1) {
        m_llCreationTime = payload.GetBe64();
        m_llModificationTime = payload.GetBe64();
        m_nTimescale = static_cast<int>(payload.GetBe32());
        m_llDuration = payload.GetBe64();
    } else {
        m_llCreationTime = payload.GetBe32();
        m_llModificationTime = payload.GetBe32();
        m_nTimescale = static_cast<int>(payload.GetBe32());
        m_llDuration = payload.GetBe32();
    }
    m_wLanguage = payload.GetBe16();
    // Quality (pre-defined) is not used: the payload passes it.

    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (track) {
        // A timescale of 0 is kept as read; whoever divides by it must check.
        track->m_nTimescale = m_nTimescale;
        track->m_llDuration = static_cast<long long>(m_llDuration);
    }
    return 1;
}
