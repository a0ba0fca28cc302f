#include "boxes/traf.h"

// The context, when given, only learns why a box fails.
int BoxTRAF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    // No size test: a negative payload reads no child and moves back to the box end.
    if (!reader) return 0;
    return ReadChildren(reader, size, context);
}

BoxBase::ChildResult BoxTRAF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (type == FourCC("tfhd")) {
        if (!m_pTFHD) m_pTFHD = std::make_unique<BoxTFHD>();
        return Status(m_pTFHD->ReadData(reader, payload, context));
    }
    if (type == FourCC("trun")) {
        auto trun = std::make_unique<BoxTRUN>();
        if (!trun->ReadData(reader, payload, context)) return kChildFailed;
        m_vTRUN.push_back(std::move(trun));
        return kChildRead;
    }
    if (type == FourCC("senc") || type == FourCC("saiz") || type == FourCC("saio")) {
        if (payload >= 0) ReadEncryptionChild(type, reader, payload, false, &m_stEncryption);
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
