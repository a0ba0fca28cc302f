#include "boxes/trex.h"

#include "boxes/payload_fields.h"

int BoxTREX::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    PayloadFields fields(reader, size);
    fields.Skip(4);  // version and flags
    m_nTrackID = fields.Be32();
    m_nDescIndex = fields.Be32();
    m_nDefaultDuration = fields.Be32();
    m_nDefaultSize = fields.Be32();
    m_dwDefaultFlags = fields.Be32();
    fields.SkipRest();
    return 1;
}
