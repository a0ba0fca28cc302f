#include "boxes/tkhd.h"

int BoxTKHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0) return 0;
    BoxPayload payload(reader, size);

    unsigned int version = payload.GetByte();
    m_nFlags = payload.GetBe24();
    if (version == 1) {
        m_llCreationTime = payload.GetBe64();
        m_llModificationTime = payload.GetBe64();
    } else {
        m_llCreationTime = payload.GetBe32();
        m_llModificationTime = payload.GetBe32();
    }
    m_nTrackID = payload.GetBe32();
    payload.Skip(4);  // reserved
    m_llDuration = version == 1 ? payload.GetBe64() : payload.GetBe32();
    payload.Skip(8);  // reserved
    payload.Skip(4);  // layer, alternate group
    m_nVolume = payload.GetBe16();
    payload.Skip(2);  // reserved
    for (int& value : m_arMatrix) value = static_cast<int>(payload.GetBe32());
    m_nWidth = payload.GetBe32();
    m_nHeight = payload.GetBe32();

    if (!context) return 1;
    // A repeated ID still gets a record of its own; the first one of that ID is current.
    // What the header says of the picture goes to the record with the whole track.
    context->AddTrack(static_cast<int>(m_nTrackID));
    context->SetCurrentTrack(static_cast<int>(m_nTrackID));
    return 1;
}
