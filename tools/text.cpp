/*
 * Turns strings, codes and numbers from a media file into text for output. There are two routes:
 * rows for people go through PrintRows and TerminalText, which escape or drop what could disturb a
 * terminal, while JSON goes through JsonLine and Dump, which leave escaping to the JSON library.
 * FourCCText and FourCCJson follow the same split. Nothing here keeps state between calls.
 */
#include "tools/text.h"

#include <fmt/format.h>

#include "host/demux_records.h"
#include "host/wide_text.h"

namespace tool {

namespace {

using host::AppendUtf8;

// Walks containers itself because the library's own one-line form puts no space after ':' and ','.
// Keys and scalars still go through dump(), which quotes and escapes them. Recursion goes as deep
// as the value is nested.
void Dump(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        // Empty until the first member is written, so no comma leads the list and an empty object
        // comes out as {}.
        const char* separator = "";
        for (const auto& item : value.items()) {
            out += separator;
            out += Json(item.key()).dump();
            out += ": ";
            Dump(item.value(), out);
            separator = ", ";
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        const char* separator = "";
        for (const Json& item : value) {
            out += separator;
            Dump(item, out);
            separator = ", ";
        }
        out += ']';
    } else {
        // Invalid UTF-8 cannot come from our own conversions, but a replacement beats
        // an exception should it ever happen.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// The code point of the UTF-8 sequence at text[at], and its length; length 0 for a
// byte that starts no valid sequence (overlong forms and surrogates included).
unsigned int DecodeUtf8(const std::string& text, size_t at, size_t* length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    *length = 0;
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    size_t size;
    unsigned int code, smallest;
    if ((lead & 0xE0) == 0xC0) {
        size = 2, code = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        size = 3, code = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        size = 4, code = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    // The caller keeps `at` below text.size(), so the subtraction cannot wrap. A sequence cut off
    // by the end of the text counts as invalid.
    if (text.size() - at < size) return 0;
    for (size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(at + i) & 0x3Fu);
    }
    // The bytes C0 80 decode to 0, below the smallest value 0x80 of a two-byte form, and are
    // refused as overlong.
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    *length = size;
    return code;
}

bool IsBidiControl(unsigned int code) {
    return (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string TerminalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        size_t length;
        const unsigned int code = DecodeUtf8(text, at, &length);
        if (length == 0) {
            // Skips a single byte, so a valid character right after a bad byte is still found.
            ++at;  // not UTF-8
            continue;
        }
        if (code == '\n') {
            out += "\\n";
        } else if (code == '\r') {
            out += "\\r";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x20 || code == 0x7F) {
            out += fmt::format("\\x{:02x}", code);
        } else if ((code >= 0x80 && code < 0xA0) || code == 0x2028 || code == 0x2029) {
            out += fmt::format("\\u{:04x}", code);
        } else if (!IsBidiControl(code)) {
            // Copies the original bytes. A bidirectional control matches no branch, so it adds
            // nothing, yet `at` still moves past it.
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

std::string WideToUtf8(const wchar_t* text, size_t maxLength) { return host::WideToUtf8(text, maxLength); }

std::string FourCCText(unsigned int fourcc) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 0x31637661 gives "avc1".
        auto byte = static_cast<unsigned char>(fourcc >> (8 * i));
        if (byte >= 0x20 && byte < 0x7F)
            out += static_cast<char>(byte);
        else
            out += fmt::format("\\x{:02x}", byte);
    }
    return out;
}

std::string FourCCJson(unsigned int fourcc) {
    std::string out;
    for (int i = 0; i < 4; ++i) AppendUtf8(out, static_cast<unsigned char>(fourcc >> (8 * i)));
    return out;
}

std::string FieldText(const char* text, size_t size) {
    size_t length = 0;
    while (length < size && text[length]) ++length;
    return std::string(text, length);
}

void AddRow(FactRows* rows, const std::string& key, const std::string& value) {
    if (!value.empty()) rows->emplace_back(key, value);
}

void PrintRows(const FactRows& rows) {
    for (const auto& [key, value] : rows) fmt::print("{:<28}: {}\n", key, TerminalText(value));
}

std::string JsonLine(const Json& value) {
    std::string out;
    Dump(value, out);
    return out;
}

std::string StreamTypeName(unsigned int type) {
    if (type == AV_STREAM_TYPE_VIDEO) return "video";
    if (type == AV_STREAM_TYPE_AUDIO) return "audio";
    return std::to_string(type);
}

// The mask keeps the result at eight digits where unsigned long has 64 bits.
std::string Hex32(unsigned long value) { return fmt::format("{:08x}", value & 0xFFFFFFFFul); }

}  // namespace tool
