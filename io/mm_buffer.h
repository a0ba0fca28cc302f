// A growable byte array holding sample tables in their big-endian file form: one bulk
// fill from the file, rows appended with PutBe32/PutBe64, rows decoded on demand at
// m_nPos. Reads past the written bytes yield 0 and never leave the array.
#pragma once

#include <memory>

#include "io/big_endian.h"

class mmBuffer {
public:
    explicit mmBuffer(int capacity);
    virtual ~mmBuffer();
    mmBuffer(const mmBuffer&) = delete;
    mmBuffer& operator=(const mmBuffer&) = delete;

    // Tables are read and appended a row at a time, millions of times in a long file:
    // the common case (room there, the row inside) is inline, the rest out of line.
    int PutBe32(unsigned int value) {  // 1, or 0 when growing failed
        if (m_nCapacity - m_nSize < 4 && !Grow(4)) return 0;
        StoreBe32(m_pData.get() + m_nSize, value);
        m_nSize += 4;
        return 1;
    }
    int PutBe64(unsigned long long value);  // 1, or 0 when growing failed
    // Makes room for `bytes` more bytes at once, exactly; 1, or 0 when that failed.
    int Reserve(long long bytes);
    unsigned int GetBe16();
    unsigned int GetBe32() {
        if (m_nPos >= 0 && m_nPos <= m_nSize - 4) {
            const unsigned char* p = m_pData.get() + m_nPos;
            m_nPos += 4;
            return Be32At(p);
        }
        return GetBe32Slowly();
    }
    unsigned long long GetBe64();
    // Replaces the four bytes at m_nPos when they lie inside the written bytes.
    void OverwriteBe32(unsigned int value) {
        if (m_nPos < 0 || static_cast<long long>(m_nPos) + 4 > m_nSize) return;
        StoreBe32(m_pData.get() + m_nPos, value);
    }

    // Writes `value` big-endian into four bytes the caller has room for.
    static void StoreBe32(unsigned char* p, unsigned int value) {
        p[0] = static_cast<unsigned char>(value >> 24);
        p[1] = static_cast<unsigned char>(value >> 16);
        p[2] = static_cast<unsigned char>(value >> 8);
        p[3] = static_cast<unsigned char>(value);
    }

    std::unique_ptr<unsigned char[]> m_pData;
    int m_nCapacity;
    int m_nSize = 0;  // write end
    int m_nPos = 0;   // read position

private:
    int Grow(int width);
    int Reallocate(long long capacity);  // to exactly `capacity` bytes, keeping the data
    unsigned int GetBe32Slowly();        // a row cut off by either end: missing bytes are 0
    unsigned int ByteAt(int position) const;
};
