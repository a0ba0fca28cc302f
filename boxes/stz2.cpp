#include "boxes/stz2.h"

#include <algorithm>

#include "io/big_endian.h"
#include "io/mm_buffer.h"

int BoxSTZ2::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader) return 0;
    if (size <= 0) return ReportNoFields(ctx, size, "a compact sample-size table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    payload.Skip(3);  // reserved
    const unsigned int fieldBits = payload.GetByte();
    const unsigned int declaredCount = payload.GetBe32();
    ReportNoCount(ctx, payload, size);
    m_nMaxSize = 0;
    m_nConstSize = 0;
    m_nSampleCount = 0;
    m_pTable = std::make_unique<mmBuffer>(32);

    TakeContext(ctx);
    // Only these widths exist; a box of another one describes no sample.
    if (fieldBits == 4 || fieldBits == 8 || fieldBits == 16) {
        // As many entries as the payload holds, read before the list is built.
        const unsigned long long fitting = static_cast<unsigned long long>(payload.Left()) * 8 / fieldBits;
        ReportClaim(ctx, declaredCount, std::min<unsigned long long>(declaredCount, fitting), "samples");
        // Four-bit entries list two samples per byte: no more than the sample budget grants.
        const unsigned int granted = ctx ? ctx->SamplesLeft(declaredCount) : declaredCount;
        const unsigned long long count = std::min<unsigned long long>(granted, fitting);
        std::vector<unsigned char> packed = payload.BlockUpTo(static_cast<long long>((count * fieldBits + 7) / 8));
        const unsigned long long arrived = std::min<unsigned long long>(count, packed.size() * 8 / fieldBits);
        m_pTable =
            std::make_unique<mmBuffer>(static_cast<int>(std::min<unsigned long long>(arrived * 4 + 32, 0x7FFFFFFF)));
        for (unsigned long long i = 0; i < arrived; ++i) {
            unsigned int entry;
            if (fieldBits == 16)
                entry = Be16At(&packed[2 * i]);
            else if (fieldBits == 8)
                entry = packed[i];
            else
                entry = (i % 2 == 0) ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F;  // high nibble first
            if (!m_pTable->PutBe32(entry)) break;
        }
        m_nSampleCount = static_cast<unsigned int>(m_pTable->m_nSize) / 4;
    }
    UseFrameSizes(ctx);
    return WriteTrackRecord(ctx);
}
