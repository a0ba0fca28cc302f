#include "boxes/ftyp.h"

#include "boxes/limits.h"

int BoxFTYP::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    // Major brand, minor version and at least one compatible brand.
    if (!reader || !context || size < 12) return 0;

    BoxPayload payload(reader, size);
    context->m_dwMajorBrand = payload.GetLe32();
    bool found = context->SetMajorBrand(context->m_dwMajorBrand);
    context->m_nMinorVersion = payload.GetBe32();
    context->SetMinorVersion(static_cast<int>(context->m_nMinorVersion));

    // Compatible brands decide the mode only until one does; all are listed, never more
    // than the limit: the box size may be the host's idea of the file size. A brand cut
    // short by the payload's end is none.
    context->m_vCompatibleBrands.clear();
    for (unsigned int brands = 0; payload.Left() >= 4 && brands < kMaxCompatibleBrands; ++brands) {
        unsigned int brand = payload.GetLe32();
        context->m_vCompatibleBrands.push_back(brand);
        if (!found) found = context->SetCompatibleBrand(brand);
    }
    return 1;
}
