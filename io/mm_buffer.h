// A growable byte array holding sample tables in their big-endian file form: one bulk
// fill from the file, rows appended with PutBe32/PutBe64, rows decoded on demand at
// m_nPos. Reads past the written bytes yield 0 and never leave the array.
#pragma once

#include <memory>

class mmBuffer {
public:
    explicit mmBuffer(int capacity);
    virtual ~mmBuffer();
    mmBuffer(const mmBuffer&) = delete;
    mmBuffer& operator=(const mmBuffer&) = delete;

    int PutBe32(unsigned int value);        // 1, or 0 when growing failed
    int PutBe64(unsigned long long value);  // 1, or 0 when growing failed
    unsigned int GetBe16();
    unsigned int GetBe32();
    unsigned long long GetBe64();
    // Replaces the four bytes at m_nPos when they lie inside the written bytes.
    void OverwriteBe32(unsigned int value);

    std::unique_ptr<unsigned char[]> m_pData;
    int m_nCapacity;
    int m_nSize = 0;  // write end
    int m_nPos = 0;   // read position

private:
    int Grow(int width);
    unsigned int ByteAt(int position) const;
};
