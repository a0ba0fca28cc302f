/*
 * Reads the five 32-bit fragment defaults in file order behind version and flags; completeness (24
 * bytes) is measured first, because reading shrinks what is left.
 */
#include "boxes/trex.h"

int BoxTREX::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    m_bComplete = payload.BytesLeft() >= 24;
    payload.Skip(4);  // version and flags
    m_nTrackID = payload.GetBe32();
    m_nDescIndex = payload.GetBe32();
    m_nDefaultDuration = payload.GetBe32();
    m_nDefaultSize = payload.GetBe32();
    m_dwDefaultFlags = payload.GetBe32();
    return 1;
}
