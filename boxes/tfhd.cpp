#include "boxes/tfhd.h"

#include "boxes/payload_fields.h"

int BoxTFHD::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    // A moof may hold a second tfhd for the same object: start from nothing.
    *this = BoxTFHD();
    PayloadFields fields(reader, size);
    m_nVersion = static_cast<unsigned char>(fields.Byte());
    m_dwFlags = fields.Be24();
    m_nTrackID = fields.Be32();
    // Optional fields follow in this order, each only when its flag is set.
    if (m_dwFlags & kBaseDataOffset) m_llBaseDataOffset = fields.Be64();
    if (m_dwFlags & kDescIndex) m_nDescIndex = fields.Be32();
    if (m_dwFlags & kDefaultDuration) m_nDefaultDuration = fields.Be32();
    if (m_dwFlags & kDefaultSize) m_nDefaultSize = fields.Be32();
    if (m_dwFlags & kDefaultFlags) m_dwDefaultFlags = fields.Be32();
    m_bDurationIsEmpty = (m_dwFlags & kDurationIsEmpty) ? 1 : 0;
    fields.SkipRest();
    return 1;
}
