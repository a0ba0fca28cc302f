/*
 * Appends go to m_nSize and may move the array to a larger block, while reads advance m_nPos and
 * never allocate. Growth ends in Reallocate, so a raw pointer into m_pData holds only until the
 * next append or Reserve.
 */
#include "io/mm_buffer.h"

#include <cstring>
#include <new>

mmBuffer::mmBuffer(int capacity)
    : m_pData(new unsigned char[capacity > 0 ? capacity : 1]), m_nCapacity(capacity > 0 ? capacity : 0) {}

mmBuffer::~mmBuffer() = default;

// Grows by half the capacity when the value does not fit; one step always suffices
// for buffers of at least 32 bytes, tiny ones grow until it fits.
int mmBuffer::Grow(int width) {
    long long capacity = m_nCapacity;
    // Capacity 1 times 3 / 2 is still 1, so adding the width keeps the loop moving: an empty
    // buffer of 1 needing 4 becomes 5.
    while (capacity - m_nSize < width) {
        long long next = capacity * 3 / 2;
        capacity = next > capacity ? next : capacity + width;
    }
    if (capacity == m_nCapacity) return 1;
    return Reallocate(capacity);
}

int mmBuffer::Reserve(long long bytes) {
    if (bytes <= m_nCapacity - m_nSize) return 1;
    return Reallocate(m_nSize + bytes);
}

int mmBuffer::Reallocate(long long capacity) {
    if (capacity > 0x7FFFFFFF) return 0;
    // The old block stays in place until the copy is done, so a failed allocation loses no data.
    std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[capacity]);
    if (!grown) return 0;
    if (m_nSize > 0) std::memcpy(grown.get(), m_pData.get(), static_cast<size_t>(m_nSize));
    m_pData = std::move(grown);
    m_nCapacity = static_cast<int>(capacity);
    return 1;
}

int mmBuffer::PutBe64(unsigned long long value) {
    if (!Grow(8)) return 0;
    for (int shift = 56; shift >= 0; shift -= 8) m_pData[m_nSize++] = static_cast<unsigned char>(value >> shift);
    return 1;
}

unsigned int mmBuffer::ByteAt(int position) const {
    return (position >= 0 && position < m_nSize) ? m_pData[position] : 0;
}

unsigned int mmBuffer::GetBe16() {
    unsigned int value = (ByteAt(m_nPos) << 8) | ByteAt(m_nPos + 1);
    m_nPos += 2;
    return value;
}

// With the bytes AB CD left, this yields 0xABCD0000 and still moves m_nPos by 4.
unsigned int mmBuffer::GetBe32Slowly() {
    unsigned int high = GetBe16();
    return (high << 16) | GetBe16();
}

unsigned long long mmBuffer::GetBe64() {
    unsigned long long high = GetBe32();
    return (high << 32) | GetBe32();
}
