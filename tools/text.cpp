#include "tools/text.h"

#include <fmt/format.h>

namespace tool {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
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

void Dump(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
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

}  // namespace

std::string WideToUtf8(const wchar_t* text, size_t maxLength) {
    std::string out;
    if (!text) return out;
    for (size_t i = 0; i < maxLength && text[i] != 0; ++i) {
        auto c = static_cast<char32_t>(text[i]);
        bool scalar = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        AppendUtf8(out, scalar ? c : U'\uFFFD');
    }
    return out;
}

std::string FourCCText(unsigned int fourcc) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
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

std::string JsonLine(const Json& value) {
    std::string out;
    Dump(value, out);
    return out;
}

std::string StreamTypeName(unsigned int type) {
    if (type == 2) return "video";
    if (type == 3) return "audio";
    return std::to_string(type);
}

std::string Hex32(unsigned long value) { return fmt::format("{:08x}", value & 0xFFFFFFFFul); }

}  // namespace tool
