// Reads the fixed fields of a fragment leaf box without ever passing the end of its
// payload. A field the payload has no room left for is not read and reads as 0, so a
// box cut short (or claiming flags it has no bytes for) never swallows its neighbour.
#pragma once

#include <algorithm>
#include <vector>

#include "boxes/box_base.h"
#include "io/mm_stream_reader.h"

class PayloadFields {
public:
    PayloadFields(mmStreamReader* reader, long long payload) : m_pReader(reader), m_llLeft(std::max(0LL, payload)) {}

    unsigned int Byte() { return Take(1) ? m_pReader->GetByte() : 0; }
    unsigned int Be24() { return Take(3) ? m_pReader->GetBe24() : 0; }
    unsigned int Be32() { return Take(4) ? m_pReader->GetBe32() : 0; }
    unsigned long long Be64() { return Take(8) ? m_pReader->GetBe64() : 0; }
    void Skip(long long bytes) {
        if (Take(bytes)) m_pReader->Skip(bytes);
    }

    // Payload bytes not read yet.
    long long Left() const { return m_llLeft; }
    // Of those, the bytes the stream can actually still deliver: a box may claim more
    // than the file holds, and nothing is sized by bytes that are not there.
    long long Available() const {
        long long streamSize = m_pReader->GetSize();
        if (streamSize <= 0) return m_llLeft;
        return std::min(m_llLeft, std::max(0LL, streamSize - m_pReader->GetPos()));
    }
    // Reads up to `bytes` raw bytes (the caller has checked they fit) as far as the
    // stream delivers them; what did not arrive is still skipped by SkipRest.
    std::vector<unsigned char> BlockUpTo(long long bytes) {
        if (!Take(bytes)) return {};
        std::vector<unsigned char> data = ReadUpTo(m_pReader, bytes);
        m_llLeft += bytes - static_cast<long long>(data.size());
        return data;
    }
    // Leaves the reader at the end of the payload.
    void SkipRest() {
        if (m_llLeft > 0) m_pReader->Skip(m_llLeft);
        m_llLeft = 0;
    }

private:
    bool Take(long long bytes) {
        if (bytes > m_llLeft) return false;
        m_llLeft -= bytes;
        return true;
    }

    mmStreamReader* m_pReader;
    long long m_llLeft;
};
