// Arithmetic for values summed from sample tables. A file can make sums of times,
// sizes and offsets as large as it likes; these wrap modulo 2^64 instead of
// overflowing, so a hostile table gives wrong numbers, never undefined behaviour.
#pragma once

#include <climits>

inline long long WrapAdd(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) + static_cast<unsigned long long>(b));
}

inline long long WrapSub(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) - static_cast<unsigned long long>(b));
}

inline long long WrapMul(long long a, long long b) {
    return static_cast<long long>(static_cast<unsigned long long>(a) * static_cast<unsigned long long>(b));
}

// a + b held at the limits instead: a file position past the file's end stays past it.
inline long long SaturatingAdd(long long a, long long b) {
    long long sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) return b < 0 ? LLONG_MIN : LLONG_MAX;
    return sum;
}

// a / b truncating toward zero; 0 for b = 0 and no trap for LLONG_MIN / -1.
inline long long SafeDiv(long long a, long long b) {
    if (b == 0) return 0;
    if (b == -1) return WrapSub(0, a);
    return a / b;
}

// The low 32 bits, as the int the interfaces hand out.
inline int Low32(long long value) { return static_cast<int>(static_cast<unsigned int>(value)); }
