/* The C side of the interface-form test: a walk over a media-info object written in C. */
#pragma once

#include <stddef.h>

#include "plugin/plugin_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes at most size bytes of text into out; returns the bytes written. */
size_t WalkMediaInfoInC(IMediaInfo* media, char* out, size_t size);

#ifdef __cplusplus
}
#endif
