/*
 * Decodes subtitle samples from their raw bytes and writes them out as SubRip, WebVTT or TTML
 * text. For timed text and WebVTT samples, the decoders give text or cues, AddCue collects the
 * cues in time order, and SubRipText or WebVttText prints the list. TTML takes a separate path, in
 * which whole documents are merged as strings without cues. SubtitleForm picks the form from the
 * sample format and the output name. The functions keep no state between calls, so the caller
 * holds the cue list and supplies the times.
 */
#include "tools/subtitles.h"

#include <algorithm>
#include <map>

#include <fmt/format.h>

namespace tool {

namespace {

unsigned int Be16(const unsigned char* p) { return static_cast<unsigned int>(p[0]) << 8 | p[1]; }
// MP4 boxes store numbers with the high byte first. Neither reader checks bounds, so callers make
// sure that two or four bytes are there.
unsigned int Be32(const unsigned char* p) { return Be16(p) << 16 | Be16(p + 2); }

// The boxes of [data, data + size): type and payload, up to the first that does not fit.
struct Child {
    std::string szType;
    // Points into the sample buffer, so a Child must not outlive it.
    const unsigned char* pData;
    size_t nSize;
};

std::vector<Child> Children(const unsigned char* data, size_t size) {
    std::vector<Child> out;
    size_t pos = 0;
    // `pos` never passes `size`, so the subtraction cannot wrap.
    while (size - pos >= 8) {
        size_t boxSize = Be32(data + pos);
        // A size must cover the 8-byte header and fit in what is left. Sizes 0 and 1, which have
        // special meanings in MP4, end the walk here as well; the boxes found so far are kept.
        if (boxSize < 8 || boxSize > size - pos) break;
        out.push_back({std::string(reinterpret_cast<const char*>(data + pos + 4), 4), data + pos + 8, boxSize - 8});
        pos += boxSize;
    }
    return out;
}

// Writes one to four bytes by the size of the code point: U+20AC takes the third branch and
// becomes E2 82 AC. Surrogates are not checked here; FromUtf16 replaces them first.
void AppendUtf8(unsigned int c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | c >> 6);
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | c >> 12);
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | c >> 18);
        *out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string FromUtf16(const unsigned char* p, size_t size) {
    std::string out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned int unit = Be16(p + i);
        // A high surrogate followed by a low one makes one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes the replacement
        // character U+FFFD. An odd last byte is dropped by the loop condition.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < size && Be16(p + i + 2) >= 0xDC00 && Be16(p + i + 2) < 0xE000) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (Be16(p + i + 2) - 0xDC00);
            i += 2;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            unit = 0xFFFD;
        }
        AppendUtf8(unit, &out);
    }
    return out;
}

// Byte offsets of the characters of UTF-8 text, and of its end.
std::vector<size_t> CharacterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    // The end offset lets a style run that reaches the last character find its closing position,
    // and makes the character count one less than the size of the list.
    starts.push_back(text.size());
    return starts;
}

// The style box: entry count, then start and end character, font ID, face flags (1 bold,
// 2 italic, 4 underline), size and colour.
std::string Styled(const std::string& text, const Child& styl) {
    if (styl.nSize < 2) return text;
    const std::vector<size_t> starts = CharacterStarts(text);
    const size_t characters = starts.size() - 1;
    std::map<size_t, std::string> opening, closing;  // by byte offset
    // The entry count is limited to the whole 12-byte entries present: a box of 26 payload bytes
    // holds two, whatever its count says.
    const size_t count = std::min<size_t>(Be16(styl.pData), (styl.nSize - 2) / 12);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = styl.pData + 2 + 12 * i;
        // Positions count characters, not bytes, and are clamped to the text so that they are
        // valid indexes into `starts`.
        size_t first = std::min<size_t>(Be16(entry), characters), end = std::min<size_t>(Be16(entry + 2), characters);
        const unsigned int face = entry[6];
        // Empty or reversed runs and runs without a face flag add no tags; font, size and colour
        // are ignored.
        if (first >= end || (face & 7) == 0) continue;
        std::string open, close;
        // Each closing tag goes in front of the earlier ones, so bold italic opens as <b><i> and
        // closes as </i></b>.
        if (face & 1) open += "<b>", close = "</b>" + close;
        if (face & 2) open += "<i>", close = "</i>" + close;
        if (face & 4) open += "<u>", close = "</u>" + close;
        opening[starts[first]] += open;
        // A run listed later opens inside an earlier one at the same place, so its closing tags go
        // first.
        closing[starts[end]] = close + closing[starts[end]];
    }
    std::string out;
    // Runs one step past the last byte to write the tags that close at the end of the text. At a
    // shared offset closing tags come before opening ones, so adjoining runs do not overlap.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (closing.count(i)) out += closing[i];
        if (opening.count(i)) out += opening[i];
        if (i < text.size()) out += text[i];
    }
    return out;
}

// hh:mm:ss followed by the separator and milliseconds.
std::string Clock(long long ms, char separator) {
    // Neither format can write a negative time. As an example, 3661500 ms with a comma gives
    // 01:01:01,500.
    if (ms < 0) ms = 0;
    return fmt::format("{:02}:{:02}:{:02}{}{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, separator, ms % 1000);
}

}  // namespace

std::string WebVttEscaped(const std::string& text) {
    // The style tags this file writes stay tags; everything else that could start markup is escaped.
    static const char* const kTags[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>"};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        bool tag = false;
        for (const char* t : kTags) {
            const std::string name(t);
            if (text.compare(i, name.size(), name) == 0) {
                out += name;
                // The loop's own increment takes the last character of the tag.
                i += name.size() - 1;
                tag = true;
                break;
            }
        }
        if (tag) continue;
        if (text[i] == '&')
            out += "&amp;";
        else if (text[i] == '<')
            out += "&lt;";
        else if (text[i] == '>')
            out += "&gt;";
        else
            out += text[i];
    }
    return out;
}

namespace {

// A cue's text never holds an empty line: it would end the cue.
std::string WithoutEmptyLines(std::string text) {
    size_t at;
    while ((at = text.find("\r\n")) != std::string::npos) text.replace(at, 2, "\n");
    // Any carriage return still left is a line break by itself. Runs of breaks then shrink to one
    // and trailing breaks go: "a\r\n\r\nb\n" ends as "a\nb".
    std::replace(text.begin(), text.end(), '\r', '\n');
    while ((at = text.find("\n\n")) != std::string::npos) text.erase(at, 1);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> TimedTextOf(const unsigned char* sample, size_t size) {
    if (!sample || size < 2) return std::nullopt;
    // The stated length is cut to the bytes present, which also keeps the box search below within
    // the sample.
    const size_t length = std::min<size_t>(Be16(sample), size - 2);
    if (length == 0) return std::nullopt;
    const unsigned char* text = sample + 2;
    // The bytes FE FF mark big-endian UTF-16 and are not part of the text. Conversion comes before
    // styling because Styled counts characters in UTF-8.
    std::string utf8 = length >= 2 && text[0] == 0xFE && text[1] == 0xFF
                           ? FromUtf16(text + 2, length - 2)
                           : std::string(reinterpret_cast<const char*>(text), length);
    for (const Child& box : Children(sample + 2 + length, size - 2 - length))
        if (box.szType == "styl") return Styled(utf8, box);
    return utf8;
}

std::vector<Cue> WebVttCuesOf(const unsigned char* sample, size_t size, long long start, long long end) {
    std::vector<Cue> cues;
    if (!sample) return cues;
    for (const Child& box : Children(sample, size)) {
        // Other boxes, such as vtte for an empty stretch, give no cue. One sample may hold several
        // vttc boxes, and their cues share the same times.
        if (box.szType != "vttc") continue;
        Cue cue;
        cue.llStart = start;
        cue.llEnd = end;
        for (const Child& part : Children(box.pData, box.nSize)) {
            std::string text(reinterpret_cast<const char*>(part.pData), part.nSize);
            if (part.szType == "iden") cue.szId = text;
            if (part.szType == "sttg") cue.szSettings = text;
            if (part.szType == "payl") cue.szText = text;
        }
        cues.push_back(cue);
    }
    return cues;
}

void AddCue(std::vector<Cue>* cues, Cue cue) {
    // Looks back from the newest cue and stops at the first that ended before this one starts.
    // Looking past the last cue matters when several are shown together: with A and B ending at
    // 1000, a new A from 1000 to 2000 has to pass B to extend the first A.
    for (auto last = cues->rbegin(); last != cues->rend() && last->llEnd >= cue.llStart; ++last) {
        if (last->llEnd == cue.llStart && last->szId == cue.szId && last->szSettings == cue.szSettings &&
            last->szText == cue.szText) {
            last->llEnd = cue.llEnd;
            return;
        }
    }
    cues->push_back(std::move(cue));
}

std::string SubRipText(const std::vector<Cue>& cues) {
    std::string out;
    int number = 0;
    for (const Cue& cue : cues)
        out += fmt::format("{}\n{} --> {}\n{}\n\n", ++number, Clock(cue.llStart, ','), Clock(cue.llEnd, ','),
                           WithoutEmptyLines(cue.szText));
    return out;
}

std::string WebVttText(const std::string& header, const std::vector<Cue>& cues) {
    // A header that does not begin with the required word is replaced whole, not prefixed.
    std::string out = WithoutEmptyLines(header.rfind("WEBVTT", 0) == 0 ? header : "WEBVTT") + "\n\n";
    for (const Cue& cue : cues) {
        if (!cue.szId.empty()) out += WithoutEmptyLines(cue.szId) + "\n";
        out += Clock(cue.llStart, '.') + " --> " + Clock(cue.llEnd, '.');
        if (!cue.szSettings.empty()) out += " " + WithoutEmptyLines(cue.szSettings);
        // wvtt payloads are WebVTT already; timed text is plain text with style tags.
        out += "\n" + WithoutEmptyLines(cue.szText) + "\n\n";
    }
    return out;
}

// Works on the text without parsing the XML, and copies paragraphs as written. Styles or regions
// defined in the later documents are not carried over.
std::string TtmlText(const std::vector<std::string>& documents) {
    if (documents.empty()) return {};
    std::string out = documents[0];
    std::string added;
    for (size_t i = 1; i < documents.size(); ++i) {
        const std::string& doc = documents[i];
        for (size_t at = doc.find("<p"); at != std::string::npos; at = doc.find("<p", at)) {
            // <p> or <p ...>, not <parameter>.
            if (at + 2 < doc.size() && doc[at + 2] != '>' && doc[at + 2] != ' ' && doc[at + 2] != '\n') {
                at += 2;
                continue;
            }
            size_t end = doc.find("</p>", at);
            // A paragraph without an end tag ends the search in this document; those already
            // collected stay.
            if (end == std::string::npos) break;
            added += doc.substr(at, end + 4 - at) + "\n";
            at = end + 4;
        }
    }
    if (added.empty()) return out;
    // The insertion goes before the last closing tag, so the added paragraphs follow the existing
    // ones. A first document with neither tag is returned unchanged.
    size_t at = out.rfind("</div>");
    if (at == std::string::npos) at = out.rfind("</body>");
    if (at == std::string::npos) return out;
    out.insert(at, added);
    return out;
}

std::string SubtitleForm(const std::string& format, const std::string& output) {
    // Only the tail is lowered before the comparison, so "Movie.VTT" matches and the suffixes
    // given must be in lower case.
    auto endsWith = [&](const char* suffix) {
        std::string s(suffix);
        if (output.size() < s.size()) return false;
        std::string tail = output.substr(output.size() - s.size());
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
        return tail == s;
    };
    if (format == "tx3g" || format == "text") return endsWith(".vtt") || endsWith(".webvtt") ? "vtt" : "srt";
    if (format == "wvtt") return "vtt";
    if (format == "stpp") return "ttml";
    return {};
}

}  // namespace tool
