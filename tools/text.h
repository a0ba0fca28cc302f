// Text for output: the plug-in's wide strings (32-bit characters) as UTF-8, FourCCs as
// their four characters, and JSON lines written with a space after every ':' and ','.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tool {

using Json = nlohmann::ordered_json;

// The version of the JSON that info, boxes, packets and seek write (docs/mp4demux.schema.json):
// every document and line carries it as "schema_version". Raised when a member changes
// its name or meaning or goes; members added leave it as it is.
const int kJsonSchemaVersion = 1;

// Converts up to maxLength characters, stopping at the first zero. Characters that are
// not Unicode scalar values become U+FFFD.
std::string WideToUtf8(const wchar_t* text, size_t maxLength = static_cast<size_t>(-1));

template <size_t N>
std::string WideToUtf8(const wchar_t (&text)[N]) {
    return WideToUtf8(text, N);
}

// The text of a fixed-size char field of a record, up to its first zero.
std::string FieldText(const char* text, size_t size);
template <size_t N>
std::string FieldText(const char (&text)[N]) {
    return FieldText(text, N);
}

// The four bytes of a FourCC in memory order, trailing blanks kept. For people:
// unprintable bytes appear as \xNN. For JSON: each byte is one character (Latin-1), so
// the JSON encoder escapes what needs escaping.
std::string FourCCText(unsigned int fourcc);
std::string FourCCJson(unsigned int fourcc);

// Text from a file made safe to print on a terminal, as ls and git show names: control
// characters are escaped (\r, \n, \t, \x1b; \u0085 for C1 controls and the line and
// paragraph separators), bidirectional embeddings, overrides and isolates are dropped,
// and so are bytes that are not UTF-8. Printable text, non-ASCII included, is kept.
std::string TerminalText(const std::string& text);

// Named facts in the order they are shown: "Key : value" lines for people, table rows
// in the report. A row of an empty value is not added.
using FactRows = std::vector<std::pair<std::string, std::string>>;
void AddRow(FactRows* rows, const std::string& key, const std::string& value);
// Prints each row as info does: the key padded to 28 columns, the value terminal-safe.
void PrintRows(const FactRows& rows);

// One JSON document on one line: {"a": 1, "b": [2, 3]}.
std::string JsonLine(const Json& value);

// "video", "audio", or the number of any other stream kind (AV_STREAM_TYPE).
std::string StreamTypeName(unsigned int type);

// Eight lowercase hexadecimal digits.
std::string Hex32(unsigned long value);

}  // namespace tool
