/*
 * Takes one big-endian 32-bit sequence number from a movie fragment header, without touching the
 * context.
 */
#include "boxes/mfhd.h"

int BoxMFHD::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    m_nSequenceNumber = payload.GetBe32();
    return 1;
}
