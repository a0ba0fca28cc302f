#include "boxes/traf.h"

int BoxTRAF::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    // No size test: a negative payload reads no child and moves back to the box end.
    if (!reader) return 0;
    return ReadChildren(reader, size, nullptr);
}

BoxBase::ChildResult BoxTRAF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context*) {
    if (type == FourCC("tfhd")) {
        if (!m_pTFHD) m_pTFHD = std::make_unique<BoxTFHD>();
        return Status(m_pTFHD->ReadData(reader, payload, nullptr));
    }
    if (type == FourCC("trun")) {
        auto trun = std::make_unique<BoxTRUN>();
        if (!trun->ReadData(reader, payload, nullptr)) return kChildFailed;
        m_vTRUN.push_back(std::move(trun));
        return kChildRead;
    }
    if (type == FourCC("tfdt")) {
        BoxPayload tfdt(reader, payload);
        const unsigned int version = tfdt.GetByte();
        tfdt.Skip(3);
        const long long fieldBytes = version == 1 ? 8 : 4;
        if (tfdt.Left() < fieldBytes) return kChildRead;  // a time the box does not hold is none
        m_llDecodeTime = version == 1 ? tfdt.GetBe64() : tfdt.GetBe32();
        m_bHasDecodeTime = true;
        return kChildRead;
    }
    return kChildSkipped;
}
