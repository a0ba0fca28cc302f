#include "boxes/tfhd.h"

int BoxTFHD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    if (size < 0) return Report(context, ReadFailure::kSmallerThanHeader, "the box is smaller than its own header");
    // A moof may hold a second tfhd for the same object: start from nothing.
    *this = BoxTFHD();
    BoxPayload payload(reader, size);
    const long long held = payload.BytesLeft();
    m_nVersion = static_cast<unsigned char>(payload.GetByte());
    m_dwFlags = payload.GetBe24();
    long long needed = 8;  // version, flags and track ID
    for (unsigned int field : {kBaseDataOffset, kDescIndex, kDefaultDuration, kDefaultSize, kDefaultFlags})
        if (m_dwFlags & field) needed += field == kBaseDataOffset ? 8 : 4;
    m_bComplete = held >= needed;
    m_nTrackID = payload.GetBe32();
    // Optional fields follow in this order, each only when its flag is set.
    if (m_dwFlags & kBaseDataOffset) m_llBaseDataOffset = payload.GetBe64();
    if (m_dwFlags & kDescIndex) m_nDescIndex = payload.GetBe32();
    if (m_dwFlags & kDefaultDuration) m_nDefaultDuration = payload.GetBe32();
    if (m_dwFlags & kDefaultSize) m_nDefaultSize = payload.GetBe32();
    if (m_dwFlags & kDefaultFlags) m_dwDefaultFlags = payload.GetBe32();
    m_bDurationIsEmpty = (m_dwFlags & kDurationIsEmpty) ? 1 : 0;
    return 1;
}
