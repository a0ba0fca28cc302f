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

/// Writes one line, built from a wide printf-style format (%ls for wide texts), to the
/// log: standard error unless the host chose a sink with ZorLogSetSink.
__attribute__((visibility("default"))) void ZorLogEx(const wchar_t* format, ...);

/// Receives each line of ZorLogEx as UTF-8, without its line end. `context` is the one
/// given to ZorLogSetSink.
typedef void (*ZOR_LOG_SINK)(void* context, const char* line);

/// Sends every later line of ZorLogEx to `sink` (a host's own log file, or nowhere)
/// instead of standard error; a null sink restores standard error. Lines are handed
/// over one at a time, also from several threads, and a line logged while the sink is
/// being changed goes whole to the old sink or to the new one. A sink must not log or
/// change the sink itself.
__attribute__((visibility("default"))) void ZorLogSetSink(ZOR_LOG_SINK sink, void* context);

#ifdef __cplusplus
}
#endif
