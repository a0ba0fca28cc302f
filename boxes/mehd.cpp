#include "boxes/mehd.h"

int BoxMEHD::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    m_nVersion = static_cast<unsigned char>(payload.GetByte());
    m_dwFlags = payload.GetBe24();
    // Version 1 carries a 64-bit duration, every other version a 32-bit one.
    m_llFragmentDuration = m_nVersion != 0 ? payload.GetBe64() : payload.GetBe32();
    return 1;
}
