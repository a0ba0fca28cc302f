#include "boxes/ftyp.h"

#include "boxes/limits.h"

int BoxFTYP::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    // Major brand, minor version and at least one compatible brand.
    if (!reader || !context || size < 12) return 0;

    bool found = context->SetMajorBrand(reader->GetLe32());
    context->SetMinorVersion(static_cast<int>(reader->GetBe32()));

    // Compatible brands are read only until one decides the mode, and never more than
    // the limit: the box size may be the host's idea of the file size.
    long long consumed = 8;
    for (unsigned int brands = 0; consumed < size && !found && brands < kMaxCompatibleBrands; ++brands) {
        found = context->SetCompatibleBrand(reader->GetLe32());
        consumed += 4;
    }
    // Negative when the last brand ran past a payload that is not a multiple of 4.
    reader->Skip(size - consumed);
    return 1;
}
