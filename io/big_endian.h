// Big-endian fields decoded from bytes already in memory, in the file's byte order.
// The caller has checked that the bytes are there.
#pragma once

inline unsigned int Be16At(const unsigned char* p) { return static_cast<unsigned int>(p[0]) << 8 | p[1]; }

inline unsigned int Be24At(const unsigned char* p) { return static_cast<unsigned int>(p[0]) << 16 | Be16At(p + 1); }

inline unsigned int Be32At(const unsigned char* p) { return static_cast<unsigned int>(p[0]) << 24 | Be24At(p + 1); }

inline unsigned long long Be64At(const unsigned char* p) {
    return static_cast<unsigned long long>(Be32At(p)) << 32 | Be32At(p + 4);
}

// The four bytes of a code read as a box type (first byte lowest, see io/fourcc.h),
// taken instead as the big-endian number they were.
inline unsigned int Be32OfType(unsigned int type) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(type), static_cast<unsigned char>(type >> 8),
                                    static_cast<unsigned char>(type >> 16), static_cast<unsigned char>(type >> 24)};
    return Be32At(bytes);
}
