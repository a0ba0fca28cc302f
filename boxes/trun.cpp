#include "boxes/trun.h"

#include <algorithm>
#include <new>
#include <vector>

#include "boxes/limits.h"
#include "io/big_endian.h"

unsigned int BoxTRUN::RowBytes(unsigned int flags) {
    // Four bytes for each per-sample field the flags name.
    return 4 * (((flags & kSampleDuration) ? 1u : 0u) + ((flags & kSampleSize) ? 1u : 0u) +
                ((flags & kSampleFlags) ? 1u : 0u) + ((flags & kSampleCompositionOffset) ? 1u : 0u));
}

tagTrunItem TrunRun::Item(unsigned int i) const {
    if (pItems) return pItems[i];
    tagTrunItem item = {0, 0, 0, 0};
    if (!pRows) return item;
    const unsigned char* p = pRows + static_cast<size_t>(i) * BoxTRUN::RowBytes(dwFlags);
    if (dwFlags & BoxTRUN::kSampleDuration) item.m_nDuration = Be32At(p), p += 4;
    if (dwFlags & BoxTRUN::kSampleSize) item.m_nSize = Be32At(p), p += 4;
    if (dwFlags & BoxTRUN::kSampleFlags) item.m_dwFlags = Be32At(p), p += 4;
    if (dwFlags & BoxTRUN::kSampleCompositionOffset) item.m_nCompositionOffset = Be32At(p);
    return item;
}

unsigned int BoxTRUN::ReadRunHeader(BoxPayload& payload, TrunRun* run, unsigned int* declared) {
    *run = TrunRun();
    // A field the box does not hold reads as 0, which is no value of the file's.
    const long long held = payload.BytesLeft();
    run->bComplete = false;
    run->nVersion = static_cast<unsigned char>(payload.GetByte());
    run->dwFlags = payload.GetBe24();
    *declared = payload.GetBe32();
    const long long needed = 8 + ((run->dwFlags & kDataOffset) ? 4 : 0) + ((run->dwFlags & kFirstSampleFlags) ? 4 : 0);
    run->bHeaderComplete = held >= needed;
    if (!run->bHeaderComplete) return 0;
    if (run->dwFlags & kDataOffset) run->nDataOffset = static_cast<int>(payload.GetBe32());
    if (run->dwFlags & kFirstSampleFlags) run->dwFirstSampleFlags = payload.GetBe32();

    const unsigned int rowBytes = RowBytes(run->dwFlags);
    if (rowBytes == 0) {
        // Samples described by no bytes at all: nothing to store. Every real sample
        // still needs at least one byte of the file, which bounds the count; merging
        // bounds it again by what the file holds of the samples' size, and a file of
        // unknown size by the fixed limit.
        long long fileSize = payload.GetSize();
        unsigned long long bound = fileSize > 0 ? static_cast<unsigned long long>(fileSize) : kMaxSamplesPerBareRun;
        run->nSampleCount = static_cast<unsigned int>(std::min<unsigned long long>(*declared, bound));
        run->bComplete = true;
        return 0;
    }
    // Only as many samples as the box (and the stream) actually holds rows for.
    const unsigned int rows = RowsThatFit(*declared, payload.BytesLeft(), rowBytes);
    if (rows == 0) run->bComplete = *declared == 0;
    return rows;
}

void BoxTRUN::CountArrivedRows(TrunRun* run, unsigned int declared, unsigned int arrived) {
    // A stream that delivers fewer rows than its size promised gives a shorter run.
    run->nSampleCount = arrived;
    run->bComplete = arrived == declared;
}

TrunRun BoxTRUN::Run() const {
    TrunRun run;
    run.nVersion = m_nVersion;
    run.dwFlags = m_dwFlags;
    run.nSampleCount = m_nSampleCount;
    run.nDataOffset = m_nDataOffset;
    run.dwFirstSampleFlags = m_dwFirstSampleFlags;
    run.bHeaderComplete = m_bHeaderComplete;
    run.bComplete = m_bComplete;
    run.pItems = m_pItems.get();
    return run;
}

int BoxTRUN::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    if (size < 0) return Report(context, ReadFailure::kSmallerThanHeader, "the box is smaller than its own header");
    m_pItems.reset();

    BoxPayload payload(reader, size);
    TrunRun run;
    unsigned int declaredCount = 0;
    const unsigned int rowsAsked = ReadRunHeader(payload, &run, &declaredCount);
    m_nVersion = run.nVersion;
    m_dwFlags = run.dwFlags;
    m_nDataOffset = run.nDataOffset;
    m_dwFirstSampleFlags = run.dwFirstSampleFlags;
    m_bHeaderComplete = run.bHeaderComplete;
    m_bComplete = run.bComplete;
    m_nSampleCount = run.nSampleCount;
    if (rowsAsked == 0) return 1;

    const unsigned int rowBytes = RowBytes(m_dwFlags);
    // The rows are read before the samples are allocated.
    std::vector<unsigned char> rows = payload.BlockUpTo(static_cast<long long>(rowsAsked) * rowBytes);
    CountArrivedRows(&run, declaredCount, static_cast<unsigned int>(rows.size() / rowBytes));
    m_nSampleCount = run.nSampleCount;
    m_bComplete = run.bComplete;
    if (m_nSampleCount == 0) return 1;
    m_pItems.reset(new (std::nothrow) tagTrunItem[m_nSampleCount]());
    if (!m_pItems) {
        m_nSampleCount = 0;
        return 0;
    }
    run.pRows = rows.data();
    for (unsigned int i = 0; i < m_nSampleCount; ++i) m_pItems[i] = run.Item(i);
    return 1;
}
