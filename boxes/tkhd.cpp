#include "boxes/tkhd.h"

#include <algorithm>
#include <iterator>

int BoxTKHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0) return 0;

    unsigned int version = reader->GetByte();
    m_nFlags = reader->GetBe24();
    if (version == 1) {
        m_llCreationTime = reader->GetBe64();
        m_llModificationTime = reader->GetBe64();
    } else {
        m_llCreationTime = reader->GetBe32();
        m_llModificationTime = reader->GetBe32();
    }
    m_nTrackID = reader->GetBe32();
    reader->Skip(4);  // reserved
    m_llDuration = version == 1 ? reader->GetBe64() : reader->GetBe32();
    reader->Skip(8);  // reserved
    reader->Skip(4);  // layer, alternate group
    m_nVolume = reader->GetBe16();
    reader->Skip(2);   // reserved
    for (int& value : m_arMatrix) value = static_cast<int>(reader->GetBe32());
    m_nWidth = reader->GetBe32();
    m_nHeight = reader->GetBe32();
    reader->Skip(size - (version == 1 ? 96 : 84));

    if (!context) return 1;
    // A repeated ID still gets a record of its own; the first one of that ID is current.
    context->AddTrack(static_cast<int>(m_nTrackID));
    context->SetCurrentTrack(static_cast<int>(m_nTrackID));
    if (Mp4Context::TRACK* track = context->GetCurrentTrack()) {
        std::copy(std::begin(m_arMatrix), std::end(m_arMatrix), track->m_arMatrix);
        track->m_nTrackFlags = m_nFlags;
        track->m_nDisplayWidth = m_nWidth;
        track->m_nDisplayHeight = m_nHeight;
    }
    return 1;
}
