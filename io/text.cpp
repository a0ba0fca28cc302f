/*
 * Turns raw values from the file into text and numbers the rest of the program can use. UTF-8 goes
 * in through UTF8toW, which hands it to ConvertUTF8toUTF32; that looks up the length of a sequence
 * by its first byte, has IsLegalUTF8 check the sequence and only then sums it into a code point.
 * UTF8toW also bridges the gap between the converter's unsigned long output and wchar_t. The
 * FourCC and double conversions stand alone. Nothing is kept between calls, as the tables are
 * constant.
 */
#include "io/text.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

const char trailingBytesForUTF8[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// What the marker bits add up to when whole bytes are summed, by number of trailing bytes. For C3
// A9, (0xC3 << 6) + 0xA9 is 0x3169, and less 0x3080 that is 0xE9.
const unsigned long offsetsFromUTF8[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL,
                                          0x03C82080UL, 0xFA082080UL, 0x82082080UL};

const unsigned long kReplacementChar = 0xFFFD;
const unsigned long kMaxLegalUTF32 = 0x10FFFF;

bool IsLegalUTF8(const unsigned char* source, int length) {
    if (length > 4) return false;  // 5- and 6-byte sequences are not UTF-8
    const unsigned char* p = source + length;
    unsigned char a;
    switch (length) {
        case 4:
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            [[fallthrough]];
        case 3:
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            [[fallthrough]];
        case 2:
            if ((a = *--p) > 0xBF) return false;
            // The lead byte narrows the second one: E0 9F and F0 8F would spell values that fit a
            // shorter form, and F4 90 starts at 0x110000. Surrogates such as ED A0 80 (0xD800)
            // pass here, because the converter treats them by mode.
            switch (*source) {
                case 0xE0:
                    if (a < 0xA0) return false;
                    break;
                case 0xF0:
                    if (a < 0x90) return false;
                    break;
                case 0xF4:
                    if (a > 0x8F) return false;
                    break;
                default:
                    if (a < 0x80) return false;
            }
            [[fallthrough]];
        case 1:
            if (*source >= 0x80 && *source < 0xC2) return false;
    }
    return *source <= 0xF4;
}

}  // namespace

wchar_t* FourCC2StrW(wchar_t* buffer, unsigned long fourcc) {
    // Each byte becomes one character (bytes above 0x7F as the Latin-1 character).
    for (int i = 0; i < 4; ++i) buffer[i] = static_cast<wchar_t>((fourcc >> (8 * i)) & 0xFF);
    buffer[4] = L'\0';
    return buffer;
}

int ConvertUTF8toUTF32(const unsigned char* source, const unsigned char* sourceEnd, unsigned long* target,
                       unsigned long* targetEnd, ConversionFlags flags) {
    int result = conversionOK;
    while (source < sourceEnd) {
        int extra = trailingBytesForUTF8[*source];
        // Has to come before the legality check, which reads extra + 1 bytes. With two bytes left
        // of a three-byte sequence, 2 >= 2 stops here.
        if (extra >= sourceEnd - source) return sourceExhausted;
        if (!IsLegalUTF8(source, extra + 1)) return sourceIllegal;
        unsigned long ch = 0;
        for (int i = 0; i < extra; ++i) {
            ch += *source++;
            ch <<= 6;
        }
        ch += *source++;
        ch -= offsetsFromUTF8[extra];
        if (target >= targetEnd) return targetExhausted;
        if (ch > kMaxLegalUTF32) {
            *target++ = kReplacementChar;
            result = sourceIllegal;
        } else if (ch >= 0xD800 && ch <= 0xDFFF) {
            if (flags == strictConversion) return sourceIllegal;
            *target++ = kReplacementChar;
        } else {
            *target++ = ch;
        }
    }
    return result;
}

int UTF8toW(const char* source, int sourceLength, wchar_t* target, int targetLength, bool strict) {
    if (!source || !target) return sourceIllegal;
    if (sourceLength == -1) sourceLength = static_cast<int>(std::strlen(source)) + 1;
    if (sourceLength < 0) sourceLength = 0;
    if (targetLength < 0) targetLength = 0;
    const unsigned char* begin = reinterpret_cast<const unsigned char*>(source);
    if (sizeof(wchar_t) == sizeof(unsigned long)) {
        unsigned long* out = reinterpret_cast<unsigned long*>(target);
        return ConvertUTF8toUTF32(begin, begin + sourceLength, out, out + targetLength,
                                  strict ? strictConversion : lenientConversion);
    }
    // wchar_t is 32-bit and unsigned long is 64-bit here: convert through a staging
    // array and copy back what was written (the target is never written past).
    std::vector<unsigned long> staging(static_cast<size_t>(targetLength) + 1, 0xFFFFFFFFFFFFFFFFUL);
    int result = ConvertUTF8toUTF32(begin, begin + sourceLength, staging.data(), staging.data() + targetLength,
                                    strict ? strictConversion : lenientConversion);
    // No converted character equals the fill value, so the first one left marks the end of the
    // output. This also runs after an error: characters converted before a bad sequence still
    // reach the target.
    for (int i = 0; i < targetLength && staging[i] != 0xFFFFFFFFFFFFFFFFUL; ++i)
        target[i] = static_cast<wchar_t>(staging[i]);
    return result;
}

double int2double(unsigned long long bits) {
    // Doubling shifts the sign out. Infinity equals the limit, so it passes and ldexp overflows
    // back to infinity.
    if (bits + bits > 0xFFE0000000000000ULL) return 0.0;  // NaN
    int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    unsigned long long mantissa = (bits & 0xFFFFFFFFFFFFFULL) | (1ULL << 52);
    // 1075 is the exponent bias 1023 plus the 52 fraction bits. 0x40E7700000000000 has exponent
    // 1038, so 0x17700000000000 times 2^-37 gives 48000.
    return std::ldexp(static_cast<double>(mantissa), exponent - 1075);
}
