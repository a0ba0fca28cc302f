#include "io/mm_stream_reader.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "io/big_endian.h"

long long mmStreamReader::BytesLeft() {
    const long long size = GetSize();
    if (size <= 0) return LLONG_MAX;
    return std::max(0LL, size - GetPos());
}

// Composite reads, in the order the bytes are consumed; every part is masked to its
// place so the results are zero-extended.
unsigned int mmComposedReader::GetBe16() {
    unsigned int b0 = GetByte();
    unsigned int b1 = GetByte();
    return ((b0 << 8) & 0xFF00) | (b1 & 0xFF);
}
unsigned int mmComposedReader::GetLe16() {
    unsigned int b0 = GetByte();
    unsigned int b1 = GetByte();
    return (b0 & 0xFF) | ((b1 << 8) & 0xFF00);
}
unsigned int mmComposedReader::GetBe24() {
    unsigned int high = GetByte();
    return ((high << 16) & 0xFF0000) | GetBe16();
}
unsigned int mmComposedReader::GetLe24() {
    unsigned int low = GetByte() & 0xFF;
    return low | ((GetLe16() << 8) & 0xFFFF00);
}
unsigned int mmComposedReader::GetBe32() {
    unsigned int high = GetBe16();
    return (high << 16) | GetBe16();
}
unsigned int mmComposedReader::GetLe32() {
    unsigned int low = GetLe16();
    return low | (GetLe16() << 16);
}
unsigned long long mmComposedReader::GetBe64() {
    unsigned long long high = GetBe32();
    return (high << 32) | GetBe32();
}
unsigned long long mmComposedReader::GetLe64() {
    unsigned long long low = GetLe32();
    return low | (static_cast<unsigned long long>(GetLe32()) << 32);
}

bool Mp4StreamReader::Fail() {
    m_bHostFailed = true;
    m_nFill = 0;
    return false;
}

long long Mp4StreamReader::ReadAt(long long position, unsigned char* out, unsigned int count, unsigned int wanted) {
    if (m_Reader.pfnSeek(m_Reader.hStream, position, 0) < 0) return Fail(), -1;
    // Bytes a host claims past the stream's known end were never read: they would be
    // whatever the memory held before.
    auto heldFrom = [position](long long size) { return size > 0 ? std::max(0LL, size - position) : LLONG_MAX; };
    long long held = heldFrom(KnownSize());
    bool sizeAskedAgain = false;
    unsigned int delivered = 0;
    while (delivered < wanted) {
        const unsigned int asked = count - delivered;
        const int got = m_Reader.pfnRead(m_Reader.hStream, out + delivered, asked);
        if (got == 0) break;  // the end of the stream
        if (got < 0 || static_cast<unsigned int>(got) > asked) return Fail(), -1;
        delivered += static_cast<unsigned int>(got);
        if (delivered > held) {
            // Past the size asked before: the stream may have grown since.
            if (!sizeAskedAgain) {
                sizeAskedAgain = true;
                held = heldFrom(AskSize());
                if (delivered <= held) continue;
            }
            m_llDeliveredEnd = std::max(m_llDeliveredEnd, position + held);
            return held;
        }
    }
    m_llDeliveredEnd = std::max(m_llDeliveredEnd, position + delivered);
    return delivered;
}

bool Mp4StreamReader::Refill(unsigned int needed) {
    // Walking forward through what was brought while using little of it: the next
    // refill brings more at once. A jump away (a seek) keeps the size.
    const long long advance = m_llPos - m_llBufferStart;
    if (m_bGrowOnSparseUse && m_nFill == m_nCapacity && m_nCapacity < kMostReadAheadBytes && advance > 0 &&
        advance <= 2LL * m_nCapacity && m_nUsed < m_nFill / 4) {
        m_nCapacity *= 2;
        m_pBuffer.reset();
    }
    if (!m_pBuffer) m_pBuffer.reset(new unsigned char[m_nCapacity]);
    m_nFill = 0;
    m_nUsed = 0;
    const long long got = ReadAt(m_llPos, m_pBuffer.get(), m_nCapacity, needed);
    if (got < 0) return false;
    m_llBufferStart = m_llPos;
    m_nFill = static_cast<unsigned int>(got);
    return true;
}

const unsigned char* Mp4StreamReader::Peek(unsigned int count, unsigned int* arrived) {
    *arrived = 0;
    if (!HasCallbacks() || count > kReadAheadBytes) return nullptr;
    if (const unsigned char* p = Buffered(count)) {
        *arrived = count;
        return p;
    }
    if (!Refill(count)) return nullptr;
    *arrived = std::min(count, m_nFill);
    return m_pBuffer.get();
}

unsigned int Mp4StreamReader::GetByte() {
    if (!HasCallbacks()) return 0;
    const unsigned char* p = Buffered(1);
    if (!p && Refill(1)) p = Buffered(1);
    if (!p) return 0;
    ++m_llPos;
    return *p;
}

// Fields inside the buffer are decoded in place; any other goes byte by byte, so a
// field cut off by the end of the stream keeps the bytes that are there.
unsigned int Mp4StreamReader::GetBe16() {
    const unsigned char* p = Buffered(2);
    if (!p) return mmComposedReader::GetBe16();
    m_llPos += 2;
    return Be16At(p);
}
unsigned int Mp4StreamReader::GetBe24() {
    const unsigned char* p = Buffered(3);
    if (!p) return mmComposedReader::GetBe24();
    m_llPos += 3;
    return Be24At(p);
}
unsigned int Mp4StreamReader::GetBe32() {
    const unsigned char* p = Buffered(4);
    if (!p) return mmComposedReader::GetBe32();
    m_llPos += 4;
    return Be32At(p);
}
unsigned int Mp4StreamReader::GetLe32() {
    const unsigned char* p = Buffered(4);
    if (!p) return mmComposedReader::GetLe32();
    m_llPos += 4;
    return static_cast<unsigned int>(p[3]) << 24 | static_cast<unsigned int>(p[2]) << 16 |
           static_cast<unsigned int>(p[1]) << 8 | p[0];
}
unsigned long long Mp4StreamReader::GetBe64() {
    const unsigned char* p = Buffered(8);
    if (!p) return mmComposedReader::GetBe64();
    m_llPos += 8;
    return Be64At(p);
}

// Returns the bytes delivered, or (unsigned) -1 when the host failed a read or claimed
// more bytes than were asked: a part delivered before an error is no good block.
unsigned int Mp4StreamReader::GetData(void* buffer, unsigned int count) {
    if (!HasCallbacks()) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned int delivered = 0;
    while (delivered < count) {
        const unsigned int left = count - delivered;
        const long long at = m_llPos - m_llBufferStart;
        if (at >= 0 && at < static_cast<long long>(m_nFill)) {
            const unsigned int n = std::min(left, m_nFill - static_cast<unsigned int>(at));
            std::memcpy(out + delivered, m_pBuffer.get() + at, n);
            delivered += n;
            m_llPos += n;
            m_nUsed += n;
            continue;
        }
        if (left >= kReadAheadBytes) {
            // A large block goes straight to the caller; the buffer keeps what it holds.
            const long long got = ReadAt(m_llPos, out + delivered, left, left);
            if (got < 0) return static_cast<unsigned int>(-1);
            delivered += static_cast<unsigned int>(got);
            m_llPos += got;
            break;
        }
        if (!Refill(left)) return static_cast<unsigned int>(-1);
        if (m_nFill == 0) break;  // the end of the stream
    }
    return delivered;
}

// Positions only move the reader: the host is sought when bytes are next read. A
// position before the start is refused, as host streams refuse it.
long long Mp4StreamReader::Skip(long long count) {
    if (!m_Reader.hStream || count == 0 || !m_Reader.pfnSeek) return 0;
    long long target;
    if (__builtin_add_overflow(m_llPos, count, &target) || target < 0) return Fail(), -1;
    m_llPos = target;
    return 0;
}

long long Mp4StreamReader::SetPos(long long position) {
    if (!m_Reader.hStream || !m_Reader.pfnSeek) return 0;
    if (position < 0) return Fail(), -1;
    m_llPos = position;
    return 0;
}

// A host that cannot tell positions gets the answers it always got.
long long Mp4StreamReader::GetPos() {
    if (!m_Reader.hStream || !m_Reader.pfnTell) return 0;
    return m_llPos;
}

long long Mp4StreamReader::AskSize() {
    m_llSize = m_Reader.hStream && m_Reader.pfnGetSize ? m_Reader.pfnGetSize(m_Reader.hStream) : 0;
    m_bSizeKnown = true;
    return m_llSize;
}

long long Mp4StreamReader::GetSize() {
    if (!m_Reader.hStream || !m_Reader.pfnGetSize) return 0;
    return KnownSize();
}

bool Mp4StreamReader::IsEnd() {
    if (!m_Reader.hStream || !m_Reader.pfnGetSize || !m_Reader.pfnTell) return true;
    // At or past the size asked before, the stream may have grown: it is asked again.
    const long long known = KnownSize();
    return m_llPos == (m_llPos >= known ? AskSize() : known);
}

mmBufReader::mmBufReader(const unsigned char* data, int size)
    : m_pData(new unsigned char[size > 0 ? size : 1]), m_nBufSize(std::max(size, 0)), m_nDataSize(std::max(size, 0)) {
    if (data && m_nBufSize > 0) std::memcpy(m_pData.get(), data, static_cast<size_t>(m_nBufSize));
}

mmBufReader::mmBufReader(std::unique_ptr<unsigned char[]> data, int size)
    : m_pData(std::move(data)), m_nBufSize(m_pData ? std::max(size, 0) : 0), m_nDataSize(m_nBufSize) {
    if (!m_pData) m_pData.reset(new unsigned char[1]);
}

unsigned int mmBufReader::GetByte() {
    unsigned int byte = (m_nPos >= 0 && m_nPos < m_nDataSize) ? m_pData[m_nPos] : 0;
    if (m_nPos < 0x7FFFFFFF) ++m_nPos;
    return byte;
}

unsigned int mmBufReader::GetData(void* buffer, unsigned int count) {
    if (m_nPos < 0 || m_nPos >= m_nDataSize) return 0;
    unsigned int n = std::min(count, static_cast<unsigned int>(m_nDataSize - m_nPos));
    std::memcpy(buffer, m_pData.get() + m_nPos, n);
    m_nPos += static_cast<int>(n);
    return n;
}

long long mmBufReader::Skip(long long count) {
    // Positions are 32-bit: the low 32 bits of the count move the position.
    m_nPos = static_cast<int>(static_cast<unsigned int>(m_nPos) + static_cast<unsigned int>(count));
    return m_nPos;
}

long long mmBufReader::SetPos(long long position) {
    m_nPos = static_cast<int>(static_cast<unsigned int>(position));
    return m_nPos;
}

long long mmBufReader::GetPos() { return m_nPos; }
long long mmBufReader::GetSize() { return m_nDataSize; }
bool mmBufReader::IsEnd() { return m_nPos >= m_nDataSize; }
