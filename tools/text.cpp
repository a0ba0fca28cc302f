/*
 * Turns values into the exact text the commands print. JSON goes through a recursive writer that
 * sets the spacing itself and leaves only keys and scalars to the library, while the FourCC
 * helpers take a code apart from its lowest byte up.
 */
#include "tools/text.h"

#include <fmt/format.h>

#include "host/demux_records.h"
#include "host/wide_text.h"

namespace tool {

namespace {

using host::AppendUtf8;

void Dump(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        // Empty before the first member and ", " afterwards, so no comma trails and an empty
        // object prints as {}.
        const char* separator = "";
        for (const auto& item : value.items()) {
            out += separator;
            // Wrapping the key in a Json value gets it quoted and escaped.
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

std::string WideToUtf8(const wchar_t* text, size_t maxLength) { return host::WideToUtf8(text, maxLength); }

std::string FourCCText(unsigned int fourcc) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // The cast keeps the low eight bits after the shift, so 0x31637661 yields a, v, c, 1.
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
    // A byte of 0x80 or more becomes a two-byte UTF-8 sequence: 0xA9 is written as C2 A9.
    for (int i = 0; i < 4; ++i) AppendUtf8(out, static_cast<unsigned char>(fourcc >> (8 * i)));
    return out;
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

// The width is only a minimum, so the mask holds the result to eight digits where unsigned long
// has 64 bits.
std::string Hex32(unsigned long value) { return fmt::format("{:08x}", value & 0xFFFFFFFFul); }

}  // namespace tool
