// A host stream that misbehaves: it serves a block of memory but, from a chosen offset
// on, returns short reads, fails reads or seeks, and reports a wrong size. The last
// kControlBytes of a fuzz input choose the faults; the rest is the file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/stream_reader.h"

namespace fuzzing {

class FaultyStream {
public:
    static constexpr size_t kControlBytes = 8;

    enum : uint8_t {
        kShortReads = 1,    // reads from the fault offset on deliver at most a few bytes
        kFailReads = 2,     // reads from the fault offset on return -1
        kFailSeeks = 4,     // seeks to the fault offset or past it return -1 and stay put
        kWrongSize = 8,     // the size is off by a signed delta
        kHugeSize = 16,     // the size is 2^40 and more
        kNegativeTell = 32  // tell answers -1 once the position reaches the fault offset
    };

    // Splits input into file and control bytes; inputs shorter than the control bytes
    // are a file with no faults.
    FaultyStream(const uint8_t* input, size_t size) : m_pData(input), m_nSize(size) {
        if (size < kControlBytes) return;
        const uint8_t* control = input + size - kControlBytes;
        m_nSize = size - kControlBytes;
        m_nFlags = control[0];
        m_nShortLength = 1u + control[1] % 16;
        m_llSizeDelta = static_cast<int16_t>(control[2] << 8 | control[3]);
        uint32_t at = static_cast<uint32_t>(control[4]) << 24 | control[5] << 16 | control[6] << 8 | control[7];
        m_llFaultAt = m_nSize ? static_cast<long long>(at % (m_nSize + 1)) : 0;
    }

    STREAM_READER Reader() {
        STREAM_READER reader{};
        reader.hStream = this;
        reader.pfnRead = [](void* h, void* buffer, unsigned int count) { return Self(h)->Read(buffer, count); };
        reader.pfnSeek = [](void* h, long long offset, int origin) { return Self(h)->Seek(offset, origin); };
        reader.pfnTell = [](void* h) { return Self(h)->Tell(); };
        reader.pfnGetSize = [](void* h) { return Self(h)->Size(); };
        return reader;
    }

    // Back to the start, faults armed again: one stream serves several host sequences.
    void Rewind() { m_llPos = 0; }

private:
    static FaultyStream* Self(void* handle) { return static_cast<FaultyStream*>(handle); }
    bool Faulty(long long position) const { return position >= m_llFaultAt; }

    int Read(void* buffer, unsigned int count) {
        if ((m_nFlags & kFailReads) && Faulty(m_llPos)) return -1;
        if (m_llPos < 0 || m_llPos >= static_cast<long long>(m_nSize)) return 0;
        size_t n = std::min<size_t>({m_nSize - static_cast<size_t>(m_llPos), count, 0x7FFFFFFFu});
        if ((m_nFlags & kShortReads) && Faulty(m_llPos)) n = std::min<size_t>(n, m_nShortLength);
        if (n) std::memcpy(buffer, m_pData + m_llPos, n);
        m_llPos += static_cast<long long>(n);
        return static_cast<int>(n);
    }

    int Seek(long long offset, int origin) {
        long long target;
        if (origin == 0) {
            target = offset;
        } else if (origin == 1) {
            if (__builtin_add_overflow(m_llPos, offset, &target)) return -1;
        } else {
            return -1;
        }
        if (target < 0) return -1;
        if ((m_nFlags & kFailSeeks) && Faulty(target)) return -1;
        m_llPos = target;
        return 0;
    }

    long long Tell() const {
        if ((m_nFlags & kNegativeTell) && Faulty(m_llPos)) return -1;
        return m_llPos;
    }

    long long Size() const {
        long long size = static_cast<long long>(m_nSize);
        if (m_nFlags & kHugeSize) size += 1LL << 40;
        if (m_nFlags & kWrongSize) size += m_llSizeDelta;
        return size;
    }

    const uint8_t* m_pData;
    size_t m_nSize;
    uint8_t m_nFlags = 0;
    unsigned int m_nShortLength = 1;
    long long m_llSizeDelta = 0;
    long long m_llFaultAt = 0;
    long long m_llPos = 0;
};

}  // namespace fuzzing
