// Entry points of the plug-in that the host finds by name.
#include <cstdio>

#include "plugin/exports.h"

extern "C" MP4_EXPORT int GetMultiVersion(char* dst) {
    if (!dst) return 0;
    return std::snprintf(dst, 8, "%d,%d,%d,%d", 4, 2, 1, 4);
}

extern "C" MP4_EXPORT int DllMain(void*, unsigned long, void*) { return 1; }
