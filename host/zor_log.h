// The host's logging call: a wide printf-style format, one line per call.
#pragma once

extern "C" __attribute__((visibility("default"))) void ZorLogEx(const wchar_t* format, ...);
