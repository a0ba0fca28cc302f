/*
 * Reads a movie fragment's sequence number, and reports a negative payload size to the context as
 * a failure.
 */
#include "boxes/mfhd.h"

int BoxMFHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    if (size < 0) return Report(context, ReadFailure::kSmallerThanHeader, "the box is smaller than its own header");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    m_nSequenceNumber = payload.GetBe32();
    return 1;
}
