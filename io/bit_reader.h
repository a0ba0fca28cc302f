// Reads big-endian bit fields from a byte buffer, as codec configurations pack them.
// Reading past the end yields zeros and marks the reader, so a parser checks Ok() once
// after its fields instead of before each one.
#pragma once

#include <cstddef>
#include <cstdint>

class BitReader {
public:
    BitReader(const unsigned char* data, size_t size) : m_pData(data), m_nBits(size * 8) {}

    // The next `count` bits (at most 32) as an unsigned number.
    uint32_t Bits(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            value <<= 1;
            if (m_nPos < m_nBits)
                value |= (m_pData[m_nPos / 8] >> (7 - m_nPos % 8)) & 1u;
            else
                m_bOverrun = true;
            ++m_nPos;
        }
        return value;
    }
    void Skip(int count) { Bits(count); }
    // Exp-Golomb (ue(v)); a value beyond 32 bits marks the reader.
    uint32_t UnsignedGolomb() {
        int zeros = 0;
        while (!Bits(1)) {
            if (m_bOverrun || ++zeros > 31) {
                m_bOverrun = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    // Signed Exp-Golomb (se(v)): 1, -1, 2, -2 ... for the codes 1, 2, 3, 4 ...
    int32_t SignedGolomb() {
        const uint32_t code = UnsignedGolomb();
        return code & 1 ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
    }
    bool Ok() const { return !m_bOverrun; }

private:
    const unsigned char* m_pData;
    size_t m_nBits;
    size_t m_nPos = 0;
    bool m_bOverrun = false;
};
