#include "boxes/timed_entry.h"

#include <algorithm>

#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

// Format, six reserved bytes and the data reference index come first in every entry.
const size_t kEntryHead = 4 + 6 + 2;

// tx3g: display flags, justifications, background colour, default text box and style
// record come before the font table box.
const size_t kTx3gFixed = kEntryHead + 4 + 1 + 1 + 4 + 8 + 12;
// QuickTime text: the fields before the font name (a Pascal string).
const size_t kTextFixed = kEntryHead + 4 + 4 + 6 + 8 + 8 + 2 + 2 + 1 + 2 + 6;

// A key table holds a few keys; a table claiming more is read this far.
const size_t kMaxKeys = 256;
const size_t kMaxKeyText = 1024;

unsigned int TypeAt(const unsigned char* p) { return FourCCBytes(p[0], p[1], p[2], p[3]); }

// The zero-terminated strings from `pos` on, as many as asked; a string the entry ends
// inside is what it holds.
std::vector<std::string> Strings(const std::vector<unsigned char>& bytes, size_t* pos, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count && *pos < bytes.size(); ++i) {
        auto begin = bytes.begin() + static_cast<long>(*pos);
        auto end = std::find(begin, bytes.end(), 0);
        out.emplace_back(begin, end);
        *pos = static_cast<size_t>(end - bytes.begin()) + (end == bytes.end() ? 0 : 1);
    }
    out.resize(static_cast<size_t>(count));
    return out;
}

// The boxes in [begin, end): type, payload start and payload size, stopping at the first
// box that does not fit.
struct ChildBox {
    unsigned int dwType;
    size_t nStart, nSize;
};

std::vector<ChildBox> Children(const std::vector<unsigned char>& bytes, size_t begin, size_t end) {
    std::vector<ChildBox> out;
    end = std::min(end, bytes.size());
    while (begin + 8 <= end) {
        size_t size = Be32At(&bytes[begin]);
        if (size < 8 || size > end - begin) break;
        out.push_back({TypeAt(&bytes[begin + 4]), begin + 8, size - 8});
        begin += size;
    }
    return out;
}

std::string TextOf(const std::vector<unsigned char>& bytes, const ChildBox& box) {
    auto begin = bytes.begin() + static_cast<long>(box.nStart);
    auto end = begin + static_cast<long>(std::min(box.nSize, kMaxKeyText));
    return std::string(begin, std::find(begin, end, 0));
}

void ReadTx3gFont(const std::vector<unsigned char>& bytes, TimedEntry* out) {
    for (const ChildBox& box : Children(bytes, kTx3gFixed, bytes.size())) {
        // ftab: entry count, then font ID, name length and name.
        if (box.dwType != FourCC("ftab") || box.nSize < 2 + 2 + 1) continue;
        size_t length = std::min<size_t>(bytes[box.nStart + 4], box.nSize - 5);
        auto name = bytes.begin() + static_cast<long>(box.nStart + 5);
        out->szFontName.assign(name, name + static_cast<long>(length));
        return;
    }
}

// keys: one box per key, typed by its local ID, holding keyd (namespace, value) and
// dtyp (type namespace, then for the basic namespace 0 a 32-bit type).
void ReadKeyTable(const std::vector<unsigned char>& bytes, const ChildBox& keys, TimedEntry* out) {
    for (const ChildBox& key : Children(bytes, keys.nStart, keys.nStart + keys.nSize)) {
        if (out->vKeys.size() >= kMaxKeys) return;
        MetadataKey entry;
        entry.nLocalId = Be32OfType(key.dwType);
        for (const ChildBox& part : Children(bytes, key.nStart, key.nStart + key.nSize)) {
            const unsigned char* p = &bytes[part.nStart];
            if (part.dwType == FourCC("keyd") && part.nSize >= 4) {
                entry.dwNamespace = TypeAt(p);
                size_t length = std::min(part.nSize - 4, kMaxKeyText);
                entry.szValue.assign(p + 4, p + 4 + length);
            } else if (part.dwType == FourCC("dtyp") && part.nSize >= 8 && Be32At(p) == 0) {
                entry.dwDataType = Be32At(p + 4);
            }
        }
        out->vKeys.push_back(entry);
    }
}

}  // namespace

TimedKind TimedKindOf(unsigned int format) {
    switch (format) {
        case FourCC("tx3g"):
        case FourCC("text"):
        case FourCC("wvtt"):
        case FourCC("stpp"):
        case FourCC("sbtt"): return TimedKind::kSubtitles;
        case FourCC("c608"):
        case FourCC("c708"): return TimedKind::kCaptions;
        case FourCC("gpmd"):
        case FourCC("camm"):
        case FourCC("mebx"):
        case FourCC("rtmd"):
        case FourCC("djmd"):
        case FourCC("mett"):
        case FourCC("metx"): return TimedKind::kMetadata;
        default: return TimedKind::kNone;
    }
}

void ReadTimedEntry(const std::vector<unsigned char>& bytes, TimedEntry* out) {
    if (bytes.size() < 4) return;
    *out = TimedEntry();
    out->dwFormat = TypeAt(bytes.data());
    size_t pos = kEntryHead;
    switch (out->dwFormat) {
        case FourCC("tx3g"): ReadTx3gFont(bytes, out); break;
        case FourCC("text"):
            // Some writers put the timed-text layout, font table included, in a text entry.
            ReadTx3gFont(bytes, out);
            if (out->szFontName.empty() && bytes.size() > kTextFixed) {
                size_t length = std::min<size_t>(bytes[kTextFixed], bytes.size() - kTextFixed - 1);
                auto name = bytes.begin() + static_cast<long>(kTextFixed + 1);
                out->szFontName.assign(name, name + static_cast<long>(length));
            }
            break;
        case FourCC("wvtt"):
            for (const ChildBox& box : Children(bytes, kEntryHead, bytes.size())) {
                if (box.dwType == FourCC("vttC")) out->szConfig = TextOf(bytes, box);
                if (box.dwType == FourCC("vlab")) out->szLabel = TextOf(bytes, box);
            }
            break;
        case FourCC("stpp"): {
            std::vector<std::string> s = Strings(bytes, &pos, 3);
            out->szNamespace = s[0];
            out->szSchemaLocation = s[1];
            out->szMimeTypes = s[2];
            break;
        }
        case FourCC("sbtt"):
        case FourCC("mett"): {
            std::vector<std::string> s = Strings(bytes, &pos, 2);
            out->szContentEncoding = s[0];
            out->szMimeTypes = s[1];
            break;
        }
        case FourCC("metx"): {
            std::vector<std::string> s = Strings(bytes, &pos, 3);
            out->szContentEncoding = s[0];
            out->szNamespace = s[1];
            out->szSchemaLocation = s[2];
            break;
        }
        case FourCC("mebx"):
            for (const ChildBox& box : Children(bytes, kEntryHead, bytes.size()))
                if (box.dwType == FourCC("keys")) ReadKeyTable(bytes, box, out);
            break;
        default: break;
    }
}
