#include "boxes/mdhd.h"

int BoxMDHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0) return 0;

    unsigned int version = reader->GetByte();
    reader->Skip(3);  // flags
    if (version == 1) {
        m_llCreationTime = reader->GetBe64();
        m_llModificationTime = reader->GetBe64();
        m_nTimescale = static_cast<int>(reader->GetBe32());
        m_llDuration = reader->GetBe64();
    } else {
        m_llCreationTime = reader->GetBe32();
        m_llModificationTime = reader->GetBe32();
        m_nTimescale = static_cast<int>(reader->GetBe32());
        m_llDuration = reader->GetBe32();
    }
    m_wLanguage = reader->GetBe16();
    reader->Skip(2);  // quality / pre-defined
    reader->Skip(size - (version == 1 ? 36 : 24));

    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (track) {
        // A timescale of 0 is kept as read; whoever divides by it must check.
        track->m_nTimescale = m_nTimescale;
        track->m_llDuration = static_cast<long long>(m_llDuration);
        track->m_wLanguage = m_wLanguage;
        track->m_llMediaCreationTime = m_llCreationTime;
    }
    return 1;
}
