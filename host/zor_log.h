/// @file
/// The host's logging call: a wide printf-style format, one line per call. The plug-in
/// logs only a refused container FourCC and a track box met without a track. Usable
/// from C and C++.
#pragma once

#ifdef __cplusplus
extern "C" {
#else
#include <stddef.h>
#endif

/// Writes one line to standard error, built from a wide printf-style format (%ls for
/// wide texts).
__attribute__((visibility("default"))) void ZorLogEx(const wchar_t* format, ...);

#ifdef __cplusplus
}
#endif
