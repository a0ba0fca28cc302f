// C++ only. UTF-8 of the host's wide (UTF-32) texts, independent of the process locale.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// Appends one character; values that are not Unicode scalars become U+FFFD.
__attribute__((visibility("default"))) void AppendUtf8(std::string& out, char32_t c);

// The text up to its terminator or `maxLength` characters, whichever comes first.
__attribute__((visibility("default"))) std::string WideToUtf8(const wchar_t* text,
                                                              size_t maxLength = static_cast<size_t>(-1));

}  // namespace host
