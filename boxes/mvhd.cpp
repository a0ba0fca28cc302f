#include "boxes/mvhd.h"

int BoxMVHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0) return 0;
    BoxPayload payload(reader, size);

    unsigned int version = payload.GetByte();
    payload.Skip(3);  // flags
    if (version == 1) {
        m_llCreationTime = payload.GetBe64();
        m_llModificationTime = payload.GetBe64();
        m_nTimescale = payload.GetBe32();
        m_llDuration = payload.GetBe64();
    } else {
        m_llCreationTime = payload.GetBe32();
        m_llModificationTime = payload.GetBe32();
        m_nTimescale = payload.GetBe32();
        m_llDuration = payload.GetBe32();
    }
    if (m_nTimescale == 0) m_nTimescale = 1;  // later conversions divide by it
    // Rate, volume, matrix and next track ID are not used: the payload passes them.

    // The movie timing is the whole point of this box.
    if (!context) return 0;
    context->SetTimescale(static_cast<int>(m_nTimescale));
    context->SetDuration(static_cast<long long>(m_llDuration));
    context->m_llCreationTime = m_llCreationTime;
    context->m_llModificationTime = m_llModificationTime;
    return 1;
}
