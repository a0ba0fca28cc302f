/*
 * Formats each log line on the caller's stack, converts it to UTF-8, then passes it to the chosen
 * sink or standard error under one lock.
 */
#include "host/zor_log.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <mutex>
#include <string>

#include "host/wide_text.h"

namespace {

// Guards the sink and its context as a pair, so no line reaches one sink with another's context.
std::mutex g_SinkLock;
ZOR_LOG_SINK g_pfnSink = nullptr;
void* g_pSinkContext = nullptr;

}  // namespace

extern "C" void ZorLogSetSink(ZOR_LOG_SINK sink, void* context) {
    std::lock_guard<std::mutex> lock(g_SinkLock);
    g_pfnSink = sink;
    g_pSinkContext = context;
}

extern "C" void ZorLogEx(const wchar_t* format, ...) {
    if (!format) return;
    wchar_t line[1024] = {};
    va_list args;
    va_start(args, format);
    int n = std::vswprintf(line, sizeof(line) / sizeof(line[0]), format, args);
    va_end(args);
    if (n < 0) line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';  // cut, keep what fits
    std::string text = host::WideToUtf8(line);
    // Held through the sink call; the mutex is not recursive, so a sink that logs would block on
    // itself.
    std::lock_guard<std::mutex> lock(g_SinkLock);
    if (g_pfnSink) {
        g_pfnSink(g_pSinkContext, text.c_str());
        return;
    }
    text += "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
