#include "boxes/trun.h"

#include <algorithm>
#include <new>
#include <vector>

#include "boxes/limits.h"
#include "io/big_endian.h"

unsigned int BoxTRUN::RowBytes(unsigned int flags) {
    unsigned int bytes = 0;
    for (unsigned int field : {kSampleDuration, kSampleSize, kSampleFlags, kSampleCompositionOffset})
        if (flags & field) bytes += 4;
    return bytes;
}

int BoxTRUN::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    m_pItems.reset();
    m_nDataOffset = 0;
    m_dwFirstSampleFlags = 0;

    BoxPayload payload(reader, size);
    // A field the box does not hold reads as 0, which is no value of the file's.
    const long long held = payload.BytesLeft();
    m_bComplete = false;
    m_nVersion = static_cast<unsigned char>(payload.GetByte());
    m_dwFlags = payload.GetBe24();
    unsigned int declaredCount = payload.GetBe32();
    const long long needed = 8 + ((m_dwFlags & kDataOffset) ? 4 : 0) + ((m_dwFlags & kFirstSampleFlags) ? 4 : 0);
    m_bHeaderComplete = held >= needed;
    if (!m_bHeaderComplete) {
        m_nSampleCount = 0;
        return 1;
    }
    if (m_dwFlags & kDataOffset) m_nDataOffset = static_cast<int>(payload.GetBe32());
    if (m_dwFlags & kFirstSampleFlags) m_dwFirstSampleFlags = payload.GetBe32();

    unsigned int rowBytes = RowBytes(m_dwFlags);
    if (rowBytes == 0) {
        // Samples described by no bytes at all: nothing to store. Every real sample
        // still needs at least one byte of the file, which bounds the count; merging
        // bounds it again by what the file holds of the samples' size, and a file of
        // unknown size by the fixed limit.
        long long fileSize = payload.GetSize();
        unsigned long long bound = fileSize > 0 ? static_cast<unsigned long long>(fileSize) : kMaxSamplesPerBareRun;
        m_nSampleCount = static_cast<unsigned int>(std::min<unsigned long long>(declaredCount, bound));
        m_bComplete = true;
        return 1;
    }

    // Only as many samples as the box (and the stream) actually holds rows for.
    m_nSampleCount = RowsThatFit(declaredCount, payload.BytesLeft(), rowBytes);
    if (m_nSampleCount != 0) {
        // The rows are read before the samples are allocated: a stream that delivers
        // fewer rows than its size promised gives a shorter run.
        std::vector<unsigned char> rows = payload.BlockUpTo(static_cast<long long>(m_nSampleCount) * rowBytes);
        m_nSampleCount = static_cast<unsigned int>(rows.size() / rowBytes);
        m_bComplete = m_nSampleCount == declaredCount;
        if (m_nSampleCount == 0) return 1;
        m_pItems.reset(new (std::nothrow) tagTrunItem[m_nSampleCount]());
        if (!m_pItems) {
            m_nSampleCount = 0;
            return 0;
        }
        const unsigned char* p = rows.data();
        for (unsigned int i = 0; i < m_nSampleCount; ++i) {
            tagTrunItem& item = m_pItems[i];
            if (m_dwFlags & kSampleDuration) item.m_nDuration = Be32At(p), p += 4;
            if (m_dwFlags & kSampleSize) item.m_nSize = Be32At(p), p += 4;
            if (m_dwFlags & kSampleFlags) item.m_dwFlags = Be32At(p), p += 4;
            if (m_dwFlags & kSampleCompositionOffset) item.m_nCompositionOffset = Be32At(p), p += 4;
        }
    } else {
        m_bComplete = declaredCount == 0;
    }
    return 1;
}
