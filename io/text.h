// Text and number conversions: FourCCs for log lines, UTF-8 from the file into wide
// (UTF-32) strings, and the 64-bit sample-rate pattern of QuickTime sound descriptions.
#pragma once

enum ConversionFlags { strictConversion = 0, lenientConversion = 1 };

// Result codes of the UTF-8 conversions.
enum {
    conversionOK = 0,     // converted completely
    sourceExhausted = 1,  // the source ends inside a sequence
    targetExhausted = 2,  // the target is full
    sourceIllegal = 3,    // an illegal sequence was met
};

// Writes the four characters of the code, lowest byte first, and a terminating 0
// (at most 5 wide characters). Returns buffer.
wchar_t* FourCC2StrW(wchar_t* buffer, unsigned long fourcc);

int ConvertUTF8toUTF32(const unsigned char* source, const unsigned char* sourceEnd, unsigned long* target,
                       unsigned long* targetEnd, ConversionFlags flags);

// sourceLength -1: the 0-terminated source including its terminator. targetLength
// counts wide characters; the target is not terminated beyond what is converted.
int UTF8toW(const char* source, int sourceLength, wchar_t* target, int targetLength, bool strict);

// Reads an IEEE-754 double bit pattern without its sign; NaN patterns give 0.0.
double int2double(unsigned long long bits);
