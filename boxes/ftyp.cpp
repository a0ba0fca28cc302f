#include "boxes/ftyp.h"

#include "boxes/limits.h"

int BoxFTYP::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    // Major brand, minor version and at least one compatible brand.
    if (!reader || !context || size < 12) return 0;

    context->m_dwMajorBrand = reader->GetLe32();
    bool found = context->SetMajorBrand(context->m_dwMajorBrand);
    context->m_nMinorVersion = reader->GetBe32();
    context->SetMinorVersion(static_cast<int>(context->m_nMinorVersion));

    // Compatible brands decide the mode only until one does; all are listed, never more
    // than the limit: the box size may be the host's idea of the file size.
    long long consumed = 8;
    context->m_vCompatibleBrands.clear();
    for (unsigned int brands = 0; consumed < size && brands < kMaxCompatibleBrands; ++brands) {
        unsigned int brand = reader->GetLe32();
        consumed += 4;
        if (consumed <= size) context->m_vCompatibleBrands.push_back(brand);
        if (!found) found = context->SetCompatibleBrand(brand);
    }
    // Negative when the last brand ran past a payload that is not a multiple of 4.
    reader->Skip(size - consumed);
    return 1;
}
