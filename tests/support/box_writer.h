// Builds box trees in memory, so a test shows the bytes it feeds. Sizes are computed
// unless a test forces a wrong one.
//
//   Bytes file;
//   file.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0).Type("mp42"); })
//       .Box("moov", [](Bytes& b) { b.FullBox("mvhd", 0, 0, [](Bytes& m) { ... }); });
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace boxtest {

class Bytes {
public:
    using Body = std::function<void(Bytes&)>;

    Bytes& U8(uint32_t v) { return Put(v, 1); }
    Bytes& U16(uint32_t v) { return Put(v, 2); }
    Bytes& U24(uint32_t v) { return Put(v, 3); }
    Bytes& U32(uint32_t v) { return Put(v, 4); }
    Bytes& U64(uint64_t v) { return Put(v, 8); }
    Bytes& Type(const char* fourcc) { return Raw(fourcc, 4); }
    Bytes& Text(const std::string& text) { return Raw(text.data(), text.size()); }
    Bytes& Zeros(size_t count) {
        data_.insert(data_.end(), count, 0);
        return *this;
    }
    Bytes& Raw(std::initializer_list<uint8_t> bytes) {
        data_.insert(data_.end(), bytes);
        return *this;
    }
    Bytes& Raw(const void* bytes, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        data_.insert(data_.end(), p, p + count);
        return *this;
    }
    Bytes& Append(const Bytes& other) { return Raw(other.data_.data(), other.data_.size()); }

    // A box whose 32-bit size is computed from its body.
    Bytes& Box(const char* type, const Body& body = nullptr) { return Sized(kComputed, type, body); }
    // A full box: version and flags, then the body.
    Bytes& FullBox(const char* type, uint32_t version, uint32_t flags, const Body& body = nullptr) {
        return Box(type, [&](Bytes& b) {
            b.U8(version).U24(flags);
            if (body) body(b);
        });
    }
    // A box whose size field says `declaredSize`, whatever its body holds.
    Bytes& Sized(uint64_t declaredSize, const char* type, const Body& body = nullptr) {
        size_t start = data_.size();
        U32(0).Type(type);
        if (body) body(*this);
        uint64_t size = declaredSize == kComputed ? data_.size() - start : declaredSize;
        for (int i = 0; i < 4; ++i) data_[start + i] = static_cast<uint8_t>(size >> (24 - 8 * i));
        return *this;
    }
    // A box with size 1 and a 64-bit largesize (computed unless given).
    Bytes& Box64(const char* type, const Body& body = nullptr, uint64_t declaredSize = kComputed) {
        size_t start = data_.size();
        U32(1).Type(type).U64(0);
        if (body) body(*this);
        uint64_t size = declaredSize == kComputed ? data_.size() - start : declaredSize;
        for (int i = 0; i < 8; ++i) data_[start + 8 + i] = static_cast<uint8_t>(size >> (56 - 8 * i));
        return *this;
    }

    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t>& data() { return data_; }
    size_t size() const { return data_.size(); }
    // The payload of a single box built into this object (everything after its header).
    std::vector<uint8_t> Payload() const { return std::vector<uint8_t>(data_.begin() + 8, data_.end()); }

    static constexpr uint64_t kComputed = ~0ULL;

private:
    Bytes& Put(uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) data_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> data_;
};

}  // namespace boxtest
