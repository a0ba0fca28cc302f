/*
 * Formats a wide message into a fixed 1024-character buffer, converts it to UTF-8, and writes it
 * with a newline to standard error, flushed at once; a null format writes nothing.
 */
#include "host/zor_log.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

#include "host/wide_text.h"

extern "C" void ZorLogEx(const wchar_t* format, ...) {
    if (!format) return;
    wchar_t line[1024] = {};
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(line, sizeof(line) / sizeof(line[0]), format, args);
    va_end(args);
    if (n < 0) line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';  // cut, keep what fits
    std::string text = host::WideToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
