#include "io/mm_stream_reader.h"

#include <algorithm>
#include <cstring>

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

unsigned int Mp4StreamReader::GetByte() {
    if (!m_Reader.hStream || !m_Reader.pfnRead) return 0;
    unsigned char byte = 0;
    if (m_Reader.pfnRead(m_Reader.hStream, &byte, 1) < 0) m_bHostFailed = true;
    return byte;
}

// Returns the bytes delivered, or (unsigned) -1 when the host failed a read or claimed
// more bytes than were asked: a part delivered before an error is no good block.
unsigned int Mp4StreamReader::GetData(void* buffer, unsigned int count) {
    if (!m_Reader.hStream || !m_Reader.pfnRead) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    unsigned int delivered = 0;
    while (delivered < count) {
        const unsigned int wanted = count - delivered;
        const int got = m_Reader.pfnRead(m_Reader.hStream, out + delivered, wanted);
        if (got == 0) break;  // the end of the stream
        if (got < 0 || static_cast<unsigned int>(got) > wanted) {
            m_bHostFailed = true;
            return static_cast<unsigned int>(-1);
        }
        delivered += static_cast<unsigned int>(got);
    }
    return delivered;
}

long long Mp4StreamReader::Skip(long long count) {
    if (!m_Reader.hStream || count == 0 || !m_Reader.pfnSeek) return 0;
    const int status = m_Reader.pfnSeek(m_Reader.hStream, count, 1);
    if (status < 0) m_bHostFailed = true;
    return status;
}

long long Mp4StreamReader::SetPos(long long position) {
    if (!m_Reader.hStream || !m_Reader.pfnSeek) return 0;
    const int status = m_Reader.pfnSeek(m_Reader.hStream, position, 0);
    if (status < 0) m_bHostFailed = true;
    return status;
}

long long Mp4StreamReader::GetPos() {
    if (!m_Reader.hStream || !m_Reader.pfnTell) return 0;
    return m_Reader.pfnTell(m_Reader.hStream);
}

long long Mp4StreamReader::GetSize() {
    if (!m_Reader.hStream || !m_Reader.pfnGetSize) return 0;
    return m_Reader.pfnGetSize(m_Reader.hStream);
}

bool Mp4StreamReader::IsEnd() {
    if (!m_Reader.hStream || !m_Reader.pfnGetSize || !m_Reader.pfnTell) return true;
    long long position = m_Reader.pfnTell(m_Reader.hStream);
    return position == m_Reader.pfnGetSize(m_Reader.hStream);
}

mmBufReader::mmBufReader(const unsigned char* data, int size)
    : m_pData(nullptr), m_nBufSize(std::max(size, 0)), m_nDataSize(std::max(size, 0)) {
    m_pData = new unsigned char[m_nBufSize > 0 ? m_nBufSize : 1];
    if (data && m_nBufSize > 0) std::memcpy(m_pData, data, static_cast<size_t>(m_nBufSize));
}

mmBufReader::mmBufReader(std::unique_ptr<unsigned char[]> data, int size)
    : m_pData(data.release()), m_nBufSize(m_pData ? std::max(size, 0) : 0), m_nDataSize(m_nBufSize) {
    if (!m_pData) m_pData = new unsigned char[1];
}

mmBufReader::~mmBufReader() {
    delete[] m_pData;
    m_pData = nullptr;
}

unsigned int mmBufReader::GetByte() {
    unsigned int byte = (m_nPos >= 0 && m_nPos < m_nDataSize) ? m_pData[m_nPos] : 0;
    if (m_nPos < 0x7FFFFFFF) ++m_nPos;
    return byte;
}

unsigned int mmBufReader::GetData(void* buffer, unsigned int count) {
    if (m_nPos < 0 || m_nPos >= m_nDataSize) return 0;
    unsigned int n = std::min(count, static_cast<unsigned int>(m_nDataSize - m_nPos));
    std::memcpy(buffer, m_pData + m_nPos, n);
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
