/// @file
/// FourCC codes as every record and entry point of the kit holds them: the four
/// characters in file order with the first character in the lowest byte, so 'vide' is
/// 0x65646976, and its bytes in memory on a little-endian machine read "vide". Usable
/// from C and C++.
#pragma once

/// One character of a FourCC as an unsigned value (the cast each language prefers).
#ifdef __cplusplus
#define MP4_FOURCC_CHAR(x) static_cast<unsigned int>(static_cast<unsigned char>(x))
#else
#define MP4_FOURCC_CHAR(x) ((unsigned int)(unsigned char)(x))
#endif

/// The FourCC of four characters, as the comments write it: MP4_FOURCC('v','i','d','e')
/// for 'vide'. `a` goes to bits 0-7, `d` to bits 24-31. A constant expression, so it
/// serves as a case label.
#define MP4_FOURCC(a, b, c, d) \
    (MP4_FOURCC_CHAR(a) | MP4_FOURCC_CHAR(b) << 8 | MP4_FOURCC_CHAR(c) << 16 | MP4_FOURCC_CHAR(d) << 24)
