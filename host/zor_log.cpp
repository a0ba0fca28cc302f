#include "host/zor_log.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// UTF-8 of a wide (UTF-32) text, independent of the process locale.
std::string ToUtf8(const wchar_t* text) {
    std::string out;
    for (; *text; ++text) {
        unsigned long c = static_cast<unsigned long>(*text);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

extern "C" void ZorLogEx(const wchar_t* format, ...) {
    if (!format) return;
    wchar_t line[1024] = {};
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(line, sizeof(line) / sizeof(line[0]), format, args);
    va_end(args);
    if (n < 0) line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';  // cut, keep what fits
    std::string text = ToUtf8(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
