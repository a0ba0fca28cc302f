#include "boxes/stsz.h"

#include "boxes/limits.h"

#include <algorithm>
#include <climits>

#include "boxes/table_math.h"
#include "io/big_endian.h"
#include "io/mm_buffer.h"

namespace {
const unsigned int kEntryBytes = 4;

// Entry `i` of the table's bytes, known to lie inside them.
unsigned int SizeAt(const unsigned char* table, unsigned int i) {
    const unsigned char* p = table + static_cast<size_t>(i) * kEntryBytes;
    return Be32At(p);
}
}  // namespace

int BoxSTSZ::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader || size <= 0) return 0;
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    m_nMaxSize = 0;
    m_nConstSize = payload.GetBe32();
    unsigned int declaredCount = payload.GetBe32();
    m_nSampleCount = declaredCount;

    TakeContext(ctx);
    if (m_nConstSize == 0) {
        // Sizes past what the sample budget still grants are not read: the track could
        // keep none of them.
        m_pTable = payload.ReadTableRows(ctx ? ctx->SamplesLeft(declaredCount) : declaredCount, kEntryBytes);
        m_nSampleCount = static_cast<unsigned int>(m_pTable->m_nSize) / kEntryBytes;
        m_nUnreadSizes = declaredCount - m_nSampleCount;
        m_pTable->m_nPos = 0;
    }
    return WriteTrackRecord(ctx);
}

void BoxSTSZ::TakeContext(Mp4Context* ctx) {
    m_pTrack = ctx ? ctx->GetCurrentTrack() : nullptr;
    m_llFileBytes = ctx ? ctx->m_llFileBytes : 0;
    Mp4Context::TRACK* track = m_pTrack;
    if (track && track->m_dwHandler == FourCC("soun") && track->m_dwCodec != FourCC("samr") &&
        track->m_nBitsPerSample != 0) {
        // PCM-like sound: one sample is one frame of all channels, whatever the box says.
        // Codecs of fewer than 8 bits per sample would make that 0 and lose every
        // sample, so they keep the box's sizes.
        long long frameBytes = static_cast<long long>(track->m_nBitsPerSample / 8) * track->m_nChannels;
        if (frameBytes != 0) m_nConstSize = static_cast<unsigned int>(frameBytes);
    }
}

int BoxSTSZ::WriteTrackRecord(Mp4Context* ctx) {
    unsigned long long totalBytes = 0;
    if (m_nConstSize != 0) {
        m_nMaxSize = m_nConstSize;
        totalBytes = static_cast<unsigned long long>(m_nConstSize) * m_nSampleCount;
    } else if (m_pTable) {
        // Sizes beyond the rows read count as 0.
        const unsigned int rows =
            std::min<unsigned int>(m_nSampleCount, static_cast<unsigned int>(m_pTable->m_nSize / 4));
        for (unsigned int i = 0; i < rows; ++i) {
            unsigned int sampleSize = SizeAt(m_pTable->m_pData.get(), i);
            m_nMaxSize = std::max(m_nMaxSize, sampleSize);
            totalBytes += sampleSize;
        }
        m_pTable->m_nPos = 0;
    }
    Mp4Context::TRACK* track = m_pTrack;
    if (!ctx || !track) return 1;

    // QuickTime packetised sound: one sample per packet of m_nBytesPerFrame bytes, as
    // the time table counts them. Without samples per packet the time table keeps
    // its samples, and so do the sizes.
    if (ctx->GetFileMode() == MP4_FILE_MODE_MOV && track->m_nCompressionID != -2 && track->m_nBytesPerFrame > 0 &&
        track->m_nSamplesPerPacket > 0 && m_nConstSize != 0) {
        m_nConstSize = m_nMaxSize = static_cast<unsigned int>(track->m_nBytesPerFrame);
        m_nSampleCount /= static_cast<unsigned int>(track->m_nSamplesPerPacket);
        totalBytes = static_cast<unsigned long long>(m_nSampleCount) * m_nConstSize;
    }

    if (track->m_dwHandler == FourCC("soun")) {
        track->m_vSTSZ.clear();
        if (m_nConstSize == 0) {
            const unsigned int rows =
                m_pTable ? std::min<unsigned int>(m_nSampleCount, static_cast<unsigned int>(m_pTable->m_nSize / 4)) : 0;
            track->m_vSTSZ.assign(m_nSampleCount, tagSTSZ{0});
            for (unsigned int i = 0; i < rows; ++i) track->m_vSTSZ[i].m_nSize = SizeAt(m_pTable->m_pData.get(), i);
            if (m_pTable) m_pTable->m_nPos = 0;
        } else {
            track->m_nConstSampleCount = Low32(m_nSampleCount);
            track->m_nConstSampleSize = static_cast<int>(m_nConstSize);
        }
    }
    track->m_nMaxSampleSize = static_cast<int>(m_nMaxSize);
    if (track->m_llDuration > 0) {
        long long bits = WrapMul(WrapMul(static_cast<long long>(totalBytes), track->m_nTimescale), 8);
        track->m_nBitRate = Low32(bits / track->m_llDuration);
    }
    return 1;
}

int BoxSTSZ::GetSampleSize(int index) {
    if (m_nConstSize != 0) return static_cast<int>(m_nConstSize);
    if (!m_pTable || index < 0 || static_cast<unsigned int>(index) >= m_nSampleCount) return 0;
    m_pTable->m_nPos = index * static_cast<int>(kEntryBytes);
    return static_cast<int>(m_pTable->GetBe32());
}

unsigned long long BoxSTSZ::GetSizeSum(int first, int end) {
    first = std::max(first, 0);
    if (end <= first) return 0;
    if (m_nConstSize != 0) return static_cast<unsigned long long>(end - first) * m_nConstSize;
    if (!m_pTable) return 0;
    long long last = std::min<long long>(end, m_nSampleCount);
    if (first >= last) return 0;
    unsigned long long sum = 0;
    m_pTable->m_nPos = first * static_cast<int>(kEntryBytes);
    for (long long i = first; i < last; ++i) sum += m_pTable->GetBe32();
    return sum;
}

// Listing costs four bytes per sample (and as much again in a sound track's copy), so
// the common-size samples must be ones the file can hold: each takes its size in bytes.
// A file whose size is unknown lists no more than the fixed limit.
bool BoxSTSZ::CanListCommonSizes() const {
    if (m_nSampleCount <= kMaxListedCommonSizes) return true;
    unsigned long long bytes = static_cast<unsigned long long>(m_nSampleCount) * m_nConstSize;
    return m_llFileBytes > 0 && bytes <= static_cast<unsigned long long>(m_llFileBytes);
}

void BoxSTSZ::AppendSize(unsigned int size) {
    unsigned int formerConst = 0;
    unsigned int formerCount = 0;
    if (m_nSampleCount == 0 && size != 0) {
        // A size of 0 cannot be the common size (0 means "listed"): it starts a list.
        m_nConstSize = size;
        m_nSampleCount = 1;
    } else if (m_nConstSize != 0 && (size == m_nConstSize || !CanListCommonSizes())) {
        // More samples than the file can hold are not listed: the sample keeps the
        // common size.
        if (m_nSampleCount != UINT_MAX) ++m_nSampleCount;
    } else {
        if (!m_pTable) {
            // Room for the whole list at once: it may hold millions of sizes.
            unsigned long long bytes = (std::max(m_nSampleCount, 31u) + 1ull) * kEntryBytes;
            m_pTable = std::make_unique<mmBuffer>(static_cast<int>(std::min<unsigned long long>(bytes, INT_MAX)));
        }
        if (m_nConstSize != 0) {
            // Every earlier sample keeps its size in the list.
            formerConst = m_nConstSize;
            m_pTable->m_nSize = 0;
            m_pTable->m_nPos = 0;
            for (unsigned int i = 0; i < m_nSampleCount && m_pTable->PutBe32(formerConst); ++i) {
            }
            formerCount = static_cast<unsigned int>(m_pTable->m_nSize) / kEntryBytes;
            m_nConstSize = 0;
        }
        m_pTable->PutBe32(size);
        // A failed append leaves the list shorter; the count says what it holds.
        m_nSampleCount = static_cast<unsigned int>(m_pTable->m_nSize) / kEntryBytes;
    }

    Mp4Context::TRACK* track = m_pTrack;
    if (!track) return;
    if (static_cast<int>(size) >= track->m_nMaxSampleSize) track->m_nMaxSampleSize = static_cast<int>(size);
    if (m_nConstSize != 0) {
        track->m_nConstSampleCount = Low32(m_nSampleCount);
        track->m_nConstSampleSize = static_cast<int>(m_nConstSize);
        return;
    }
    track->m_nConstSampleCount = 0;
    track->m_nConstSampleSize = 0;
    if (track->m_dwHandler != FourCC("soun")) return;
    if (formerCount > 0) track->m_vSTSZ.assign(formerCount, tagSTSZ{formerConst});
    // The copy follows the list exactly, also when an append failed.
    if (track->m_vSTSZ.size() < m_nSampleCount) track->m_vSTSZ.push_back({size});
}
