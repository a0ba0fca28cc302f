// FourCC codes as the box readers compare them: the four characters in file order,
// the first character in the lowest byte (what GetLe32 yields for a box type).
#pragma once

constexpr unsigned int FourCC(const char (&text)[5]) {
    return static_cast<unsigned int>(static_cast<unsigned char>(text[0])) |
           static_cast<unsigned int>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<unsigned int>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<unsigned int>(static_cast<unsigned char>(text[3])) << 24;
}

constexpr unsigned int FourCCBytes(unsigned char b0, unsigned char b1, unsigned char b2, unsigned char b3) {
    return b0 | (b1 << 8) | (b2 << 16) | (static_cast<unsigned int>(b3) << 24);
}
