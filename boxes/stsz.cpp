#include "boxes/stsz.h"

#include "boxes/limits.h"

#include <algorithm>
#include <climits>

#include "boxes/stts.h"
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
    if (!reader) return 0;
    if (size <= 0) return ReportNoFields(ctx, size, "a sample-size table");
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    m_nMaxSize = 0;
    m_nConstSize = payload.GetBe32();
    unsigned int declaredCount = payload.GetBe32();
    ReportNoCount(ctx, payload, size);
    m_nSampleCount = declaredCount;

    TakeContext(ctx);
    if (m_nConstSize == 0) {
        ReportClaim(ctx, declaredCount, RowsThatFit(declaredCount, payload.Left(), kEntryBytes), "samples");
        // Sizes past what the sample budget still grants are not read: the track could
        // keep none of them.
        m_pTable = payload.ReadTableRows(ctx ? ctx->SamplesLeft(declaredCount) : declaredCount, kEntryBytes);
        m_nSampleCount = static_cast<unsigned int>(m_pTable->m_nSize) / kEntryBytes;
        m_nUnreadSizes = declaredCount - m_nSampleCount;
        m_pTable->m_nPos = 0;
    }
    UseFrameSizes(ctx);
    return WriteTrackRecord(ctx);
}

void BoxSTSZ::TakeContext(Mp4Context* ctx) {
    m_pTrack = ctx ? ctx->GetCurrentTrack() : nullptr;
    m_llFileBytes = ctx ? ctx->m_llFileBytes : 0;
}

void BoxSTSZ::UseFrameSizes(Mp4Context* ctx) {
    const Mp4Context::TRACK* track = m_pTrack;
    if (!track || track->m_dwHandler != FourCC("soun") || track->m_dwCodec == FourCC("samr") ||
        track->m_nBitsPerSample == 0)
        return;
    // Codecs of fewer than 8 bits per sample would make a frame 0 bytes and lose every
    // sample, so they keep the box's sizes.
    const long long frameBytes = static_cast<long long>(track->m_nBitsPerSample / 8) * track->m_nChannels;
    if (frameBytes <= 0 || frameBytes > UINT_MAX) return;
    // QuickTime packetised sound has its own rewrite of sizes and times.
    const bool packetised = ctx && ctx->GetFileMode() == MP4_FILE_MODE_MOV && track->m_nCompressionID != -2 &&
                            track->m_nSamplesPerPacket > 0;
    if (!packetised && ListsPacketsOfFrames(*track, static_cast<unsigned long long>(frameBytes))) return;
    // PCM-like sound of one frame per sample: the box's sizes are often 1 whatever the
    // frame holds, so one sample is one frame of all channels.
    m_nConstSize = static_cast<unsigned int>(frameBytes);
    m_nSampleCount += m_nUnreadSizes;  // every declared sample has that size
    m_nUnreadSizes = 0;
    m_pTable.reset();
}

bool BoxSTSZ::ListsPacketsOfFrames(const Mp4Context::TRACK& track, unsigned long long frameBytes) const {
    const unsigned int rowCount = m_pSoundTimes ? m_pSoundTimes->SoundRowCount() : 0;
    if (rowCount == 0 || track.m_nTimescale <= 0) return false;
    auto rowAt = [&](unsigned int r) {
        tagSTTS out{};
        m_pSoundTimes->SoundRow(r, &out.m_nCount, &out.m_nDelta);
        return out;
    };
    const unsigned long long timescale = static_cast<unsigned long long>(track.m_nTimescale);
    // An entry whose rate field cannot hold the rate (above 65,535 Hz) leaves the media
    // timescale, which sound tracks set to the rate.
    const unsigned long long rate =
        static_cast<unsigned long long>(track.m_nSampleRate > 0 ? track.m_nSampleRate : track.m_nTimescale);
    unsigned long long timed = 0;
    for (unsigned int r = 0; r < rowCount; ++r) timed += rowAt(r).m_nCount;
    if (timed != static_cast<unsigned long long>(m_nSampleCount) + m_nUnreadSizes) return false;

    const unsigned int listed = m_nConstSize != 0 || !m_pTable ? 0 : static_cast<unsigned int>(m_pTable->m_nSize) / 4;
    unsigned int sample = 0;
    bool longerThanAFrame = false;
    for (unsigned int r = 0; r < rowCount; ++r) {
        const tagSTTS row = rowAt(r);
        if (row.m_nCount == 0) continue;
        // The frames a delta lasts: whole, or the row is no run of packets.
        const unsigned long long ticks = static_cast<unsigned long long>(row.m_nDelta) * rate;
        if (ticks == 0 || ticks % timescale != 0) return false;
        const unsigned long long frames = ticks / timescale;
        if (frames > UINT_MAX / frameBytes) return false;
        const unsigned long long bytes = frames * frameBytes;
        longerThanAFrame = longerThanAFrame || frames > 1;
        if (m_nConstSize != 0) {
            if (m_nConstSize != bytes) return false;
            continue;
        }
        // Sizes declared but not read (a file cut in its movie header) say nothing.
        const unsigned int end = static_cast<unsigned int>(
            std::min<unsigned long long>(static_cast<unsigned long long>(sample) + row.m_nCount, listed));
        for (; sample < end; ++sample)
            if (SizeAt(m_pTable->m_pData.get(), sample) != bytes) return false;
    }
    return longerThanAFrame;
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

    if (track->m_dwHandler == FourCC("soun")) m_bSoundSizes = true;
    if (track->m_dwHandler == FourCC("soun") && m_nConstSize != 0) {
        track->m_nConstSampleCount = Low32(m_nSampleCount);
        track->m_nConstSampleSize = static_cast<int>(m_nConstSize);
    }
    // A size of 2^31 or more is no int: held at the largest one, it still bounds blocks.
    track->m_nMaxSampleSize = static_cast<int>(std::min<unsigned int>(m_nMaxSize, INT_MAX));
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

// Listing costs four bytes per sample, so
// the common-size samples must be ones the file can hold: each takes its size in bytes.
// A file whose size is unknown lists no more than the fixed limit.
bool BoxSTSZ::CanListCommonSizes() const {
    if (m_nSampleCount <= kMaxListedCommonSizes) return true;
    unsigned long long bytes = static_cast<unsigned long long>(m_nSampleCount) * m_nConstSize;
    return m_llFileBytes > 0 && bytes <= static_cast<unsigned long long>(m_llFileBytes);
}

void BoxSTSZ::AppendSize(unsigned int size) {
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
            const unsigned int formerConst = m_nConstSize;
            m_pTable->m_nSize = 0;
            m_pTable->m_nPos = 0;
            for (unsigned int i = 0; i < m_nSampleCount && m_pTable->PutBe32(formerConst); ++i) {
            }
            m_nConstSize = 0;
        }
        m_pTable->PutBe32(size);
        // A failed append leaves the list shorter; the count says what it holds.
        m_nSampleCount = static_cast<unsigned int>(m_pTable->m_nSize) / kEntryBytes;
    }

    Mp4Context::TRACK* track = m_pTrack;
    if (!track) return;
    const int bounded = static_cast<int>(std::min<unsigned int>(size, INT_MAX));
    if (bounded >= track->m_nMaxSampleSize) track->m_nMaxSampleSize = bounded;
    if (m_nConstSize != 0) {
        track->m_nConstSampleCount = Low32(m_nSampleCount);
        track->m_nConstSampleSize = static_cast<int>(m_nConstSize);
        return;
    }
    track->m_nConstSampleCount = 0;
    track->m_nConstSampleSize = 0;
    if (track->m_dwHandler == FourCC("soun")) m_bSoundSizes = true;
}
