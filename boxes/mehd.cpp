#include "boxes/mehd.h"

#include "boxes/payload_fields.h"

int BoxMEHD::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    PayloadFields fields(reader, size);
    m_nVersion = static_cast<unsigned char>(fields.Byte());
    m_dwFlags = fields.Be24();
    // Version 1 carries a 64-bit duration, every other version a 32-bit one.
    m_llFragmentDuration = m_nVersion != 0 ? fields.Be64() : fields.Be32();
    fields.SkipRest();
    return 1;
}
