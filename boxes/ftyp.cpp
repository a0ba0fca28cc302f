#include "boxes/ftyp.h"

#include "boxes/limits.h"

int BoxFTYP::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    // Major brand, minor version and at least one compatible brand.
    if (!reader || !context || size < 12) return 0;

    BoxPayload payload(reader, size);
    bool found = context->SetMajorBrand(payload.GetLe32());
    context->SetMinorVersion(static_cast<int>(payload.GetBe32()));

    // Compatible brands are read only until one decides the mode, and never more than
    // the limit: the box size may be the host's idea of the file size.
    for (unsigned int brands = 0; payload.Left() >= 4 && !found && brands < kMaxCompatibleBrands; ++brands)
        found = context->SetCompatibleBrand(payload.GetLe32());
    return 1;
}
