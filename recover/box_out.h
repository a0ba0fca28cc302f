// Big-endian fields and boxes appended to a byte vector; a box's size is filled in when
// it is closed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recover {

// Boxes nest by position: Open notes where a box starts, fields and inner boxes are appended
// behind it, and Close goes back to write the size. Close a box once its whole content has been
// appended, since the size is measured up to the current end of the vector.
class BoxOut {
public:
    BoxOut& U8(uint32_t v) { return Put(v, 1); }
    BoxOut& U16(uint32_t v) { return Put(v, 2); }
    BoxOut& U24(uint32_t v) { return Put(v, 3); }
    BoxOut& U32(uint32_t v) { return Put(v, 4); }
    BoxOut& U64(uint64_t v) { return Put(v, 8); }
    BoxOut& Type(const char* fourcc) { return Raw(fourcc, 4); }
    BoxOut& Zeros(size_t count) {
        m_vBytes.insert(m_vBytes.end(), count, 0);
        return *this;
    }
    BoxOut& Raw(const void* data, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        m_vBytes.insert(m_vBytes.end(), p, p + size);
        return *this;
    }
    BoxOut& Raw(const std::vector<unsigned char>& bytes) { return Raw(bytes.data(), bytes.size()); }

    // Opens a box; Close with what Open returned.
    size_t Open(const char* type) {
        size_t start = m_vBytes.size();
        // Four zero bytes hold the place of the size until Close. Callers get an offset and not a
        // pointer, because appending can move the vector's storage.
        U32(0).Type(type);
        return start;
    }
    size_t OpenFull(const char* type, uint32_t version, uint32_t flags) {
        size_t start = Open(type);
        U8(version).U24(flags);
        return start;
    }
    void Close(size_t start) {
        // The size includes the 8 header bytes: a box opened at 100 with 12 bytes of content ends
        // at 120 and gets 20.
        const uint64_t size = m_vBytes.size() - start;
        for (int i = 0; i < 4; ++i)
            m_vBytes[start + static_cast<size_t>(i)] = static_cast<unsigned char>(size >> (24 - 8 * i));
    }

    size_t Size() const { return m_vBytes.size(); }
    const std::vector<unsigned char>& Bytes() const { return m_vBytes; }

private:
    BoxOut& Put(uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) m_vBytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    std::vector<unsigned char> m_vBytes;
};

}  // namespace recover
