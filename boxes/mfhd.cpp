#include "boxes/mfhd.h"

#include "boxes/payload_fields.h"

int BoxMFHD::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    PayloadFields fields(reader, size);
    fields.Skip(4);  // version and flags
    m_nSequenceNumber = fields.Be32();
    fields.SkipRest();
    return 1;
}
