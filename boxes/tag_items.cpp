/*
 * Turns the payloads of metadata boxes into TagItem records and answers a few questions about
 * related data: a picture's dimensions, a key list, a uuid's identity. The three item readers each
 * fill a local TagItem and move it to the caller only at the end, so a false return leaves the
 * caller's item as it was. Names come from one table through TagNameOf, while item-list values go
 * through ValueText, which looks at the item type before the declared data type. Lengths read from
 * the payload are checked against the bytes present before they are used. Nothing here keeps state
 * between calls, so their order is free.
 */
#include "boxes/tag_items.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/wide_text.h"
#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

// Size and type, then the four bytes of version and flags that stand before the text of a mean or
// name box.
const size_t kFullBoxHeader = 8 + 4;
const size_t kDataHeader = 8 + 4 + 4;  // size, type, type indicator, locale

// Data box type indicators (the "well-known types" of the item list); pictures (13 JPEG,
// 14 PNG, 27 BMP) are told apart by their own headers.
const int kUtf8 = 1, kUtf16 = 2, kSignedInt = 21, kUnsignedInt = 22, kFloat32 = 23, kFloat64 = 24, kImplicit = 0;

// One row of the name table; a null name marks the end, so no real row may have one.
struct TagName {
    unsigned int type;
    const char* name;
};

// Types that begin with byte 0xA9, given as a number so that the source file's encoding cannot
// change it.
unsigned int Copyright(char a, char b, char c) { return FourCCBytes(0xA9, a, b, c); }

// ffprobe's names, so that a tool can set the two side by side.
const TagName* Names() {
    // The search runs from the top and compares all four bytes, so case matters: PRD and prd need
    // a row each. Several types share a name, so a name does not lead back to a single type.
    static const TagName kNames[] = {
        {FourCC("aART"), "album_artist"},
        {FourCC("catg"), "category"},
        {FourCC("cpil"), "compilation"},
        {FourCC("cprt"), "copyright"},
        {FourCC("desc"), "description"},
        {FourCC("disk"), "disc"},
        {FourCC("egid"), "episode_uid"},
        {FourCC("gnre"), "genre"},
        {FourCC("hdvd"), "hd_video"},
        {FourCC("keyw"), "keywords"},
        {FourCC("ldes"), "synopsis"},
        {FourCC("pcst"), "podcast"},
        {FourCC("pgap"), "gapless_playback"},
        {FourCC("purd"), "purchase_date"},
        {FourCC("rtng"), "rating"},
        {FourCC("soaa"), "sort_album_artist"},
        {FourCC("soal"), "sort_album"},
        {FourCC("soar"), "sort_artist"},
        {FourCC("soco"), "sort_composer"},
        {FourCC("sonm"), "sort_name"},
        {FourCC("sosn"), "sort_show"},
        {FourCC("stik"), "media_type"},
        {FourCC("tmpo"), "tempo"},
        {FourCC("trkn"), "track"},
        {FourCC("tven"), "episode_id"},
        {FourCC("tves"), "episode_sort"},
        {FourCC("tvnn"), "network"},
        {FourCC("tvsh"), "show"},
        {FourCC("tvsn"), "season_number"},
        {FourCC("covr"), "cover"},
        {Copyright('A', 'R', 'T'), "artist"},
        {Copyright('P', 'R', 'D'), "producer"},
        {Copyright('a', 'l', 'b'), "album"},
        {Copyright('a', 'u', 't'), "artist"},
        {Copyright('c', 'h', 'p'), "chapter"},
        {Copyright('c', 'm', 't'), "comment"},
        {Copyright('c', 'o', 'm'), "composer"},
        {Copyright('c', 'p', 'y'), "copyright"},
        {Copyright('d', 'a', 'y'), "date"},
        {Copyright('d', 'e', 's'), "description"},
        {Copyright('d', 'i', 'r'), "director"},
        {Copyright('d', 'i', 's'), "disclaimer"},
        {Copyright('e', 'd', '1'), "edit_date"},
        {Copyright('e', 'n', 'c'), "encoder"},
        {Copyright('f', 'm', 't'), "original_format"},
        {Copyright('g', 'e', 'n'), "genre"},
        {Copyright('g', 'r', 'p'), "grouping"},
        {Copyright('h', 's', 't'), "host_computer"},
        {Copyright('i', 'n', 'f'), "comment"},
        {Copyright('l', 'y', 'r'), "lyrics"},
        {Copyright('m', 'a', 'k'), "make"},
        {Copyright('m', 'o', 'd'), "model"},
        {Copyright('n', 'a', 'm'), "title"},
        {Copyright('o', 'p', 'e'), "original_artist"},
        {Copyright('p', 'r', 'd'), "producer"},
        {Copyright('p', 'r', 'f'), "performers"},
        {Copyright('r', 'e', 'q'), "playback_requirements"},
        {Copyright('s', 'r', 'c'), "original_source"},
        {Copyright('s', 't', '3'), "subtitle"},
        {Copyright('s', 'w', 'r'), "encoder"},
        {Copyright('t', 'o', 'o'), "encoder"},
        {Copyright('t', 'r', 'k'), "track"},
        {Copyright('u', 'r', 'l'), "URL"},
        {Copyright('w', 'r', 'n'), "warning"},
        {Copyright('w', 'r', 't'), "composer"},
        {Copyright('x', 'y', 'z'), "location"},
        // 3GPP asset boxes
        {FourCC("titl"), "title"},
        {FourCC("dscp"), "description"},
        {FourCC("perf"), "artist"},
        {FourCC("auth"), "author"},
        {FourCC("albm"), "album"},
        {FourCC("yrrc"), "date"},
        {FourCC("kywd"), "keywords"},
        {FourCC("loci"), "location"},
        {FourCC("clsf"), "classification"},
        // QuickTime: a track's name
        {FourCC("name"), "title"},
        {0, nullptr},
    };
    return kNames;
}

// The ID3v1 genres an iTunes gnre item numbers from 1.
const char* const kGenres[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychadelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
};

// Stops at the first zero unit and ignores an odd last byte. A surrogate pair becomes one
// character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string Utf16ToUtf8(const unsigned char* data, size_t size, bool bigEndian) {
    std::string out;
    for (size_t i = 0; i + 1 < size; i += 2) {
        unsigned int unit = bigEndian ? (data[i] << 8 | data[i + 1]) : (data[i + 1] << 8 | data[i]);
        if (unit == 0) break;
        unsigned int code = unit;
        // Without a complete unit after it, a high surrogate stays unpaired and ends up as a
        // question mark below.
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < size) {
            unsigned int low = bigEndian ? (data[i + 2] << 8 | data[i + 3]) : (data[i + 3] << 8 | data[i + 2]);
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // Steps over the low half; the loop's own step covers the high one.
                i += 2;
            }
        }
        // Joined pairs are 0x10000 or more, so only unpaired halves fall in this range, and UTF-8
        // has no valid form for them.
        if (code >= 0xD800 && code < 0xE000) code = '?';  // a lone surrogate
        host::AppendUtf8(out, static_cast<char32_t>(code));
    }
    return out;
}

// The limit counts bytes of the finished text. The readers record the stored length separately in
// llValueBytes, which the cut does not change.
std::string Cut(std::string text) {
    if (text.size() > kMaxTagValueBytes) text.resize(kMaxTagValueBytes);
    return text;
}

// A big-endian integer of 1 to 8 bytes.
bool Integer(const unsigned char* data, size_t size, bool isSigned, long long* value) {
    // Widths such as 0 or 3 are refused, with *value left untouched.
    if (size != 1 && size != 2 && size != 4 && size != 8) return false;
    unsigned long long bits = 0;
    for (size_t i = 0; i < size; ++i) bits = bits << 8 | data[i];
    // Extends the sign: the single byte 0xFE gets its upper 56 bits set and reads as -2. Eight
    // bytes need no extension, and a shift by 64 would be undefined.
    if (isSigned && size < 8 && (data[0] & 0x80)) bits |= ~0ULL << (8 * size);
    *value = static_cast<long long>(bits);
    return true;
}

// Items whose untyped data may be read as a number. Track, disc and genre are absent because
// ValueText handles them before it looks at the data type.
bool IsIntegerItem(unsigned int type) {
    static const char* const kItems[] = {"cpil", "pgap", "hdvd", "stik", "rtng", "tmpo", "tves",
                                         "tvsn", "pcst", "akID", "egid", "sfID", "cnID", "geID"};
    for (const char* item : kItems)
        if (type == FourCCBytes(item[0], item[1], item[2], item[3])) return true;
    return false;
}

std::string ValueText(unsigned int type, int dataType, const unsigned char* data, size_t size) {
    // Two bytes are skipped, then come number and total: 00 00 00 03 00 0C gives "3/12", and a
    // total of 0 gives just "3". Data shorter than six bytes falls through to its declared type.
    if ((type == FourCC("trkn") || type == FourCC("disk")) && size >= 6) {
        unsigned int number = Be16At(data + 2), total = Be16At(data + 4);
        return total ? std::to_string(number) + "/" + std::to_string(total) : std::to_string(number);
    }
    if (type == FourCC("gnre") && size >= 2) {
        unsigned int genre = Be16At(data);
        // Numbers start at 1 and the array at 0: 1 is "Blues", 18 is "Rock". Zero and numbers past
        // the list are returned as digits.
        if (genre >= 1 && genre <= sizeof(kGenres) / sizeof(kGenres[0])) return kGenres[genre - 1];
        return std::to_string(genre);
    }
    long long number = 0;
    switch (dataType) {
        case kUtf8: return Cut(std::string(reinterpret_cast<const char*>(data), size));
        case kUtf16: return Cut(Utf16ToUtf8(data, size, true));
        case kSignedInt:
        case kUnsignedInt:
            // Integer hands back signed 64 bits. An eight-byte unsigned value with its top bit set
            // would print as negative, so that case is cast back; narrower ones always fit.
            if (Integer(data, size, dataType == kSignedInt, &number))
                return dataType == kUnsignedInt && size == 8 ? std::to_string(static_cast<unsigned long long>(number))
                                                             : std::to_string(number);
            return {};
        case kFloat32:
        case kFloat64: {
            // The byte count, not the indicator, picks the precision: four bytes are read as a
            // single even when the type says 64-bit.
            if (size != 4 && size != 8) return {};
            unsigned long long bits = 0;
            // Assembling the bits by shifts makes the result independent of the host's byte order;
            // the copy below then reinterprets them, so 0x3F800000 becomes 1.
            for (size_t i = 0; i < size; ++i) bits = bits << 8 | data[i];
            double value = 0;
            if (size == 4) {
                float single;
                unsigned int low = static_cast<unsigned int>(bits);
                std::memcpy(&single, &low, 4);
                value = single;
            } else {
                std::memcpy(&value, &bits, 8);
            }
            char text[64];
            // %g keeps six significant digits and drops trailing zeros.
            std::snprintf(text, sizeof(text), "%g", value);
            return text;
        }
        case kImplicit:
            // Older writers store flags and counts without naming their type.
            if (IsIntegerItem(type) && Integer(data, size, false, &number)) return std::to_string(number);
            return {};
        // Pictures and other indicators give an empty text; ReadIlstItem still reports such an
        // item, with its type and byte count.
        default: return {};
    }
}

// Three letters of five bits each, counted from 0x60: 0x15C7 splits into 5, 14 and 7, which is
// "eng". Values below 0x400 are QuickTime's numeric language codes and 0x7FFF means unspecified;
// both give an empty string.
std::string PackedLanguage(unsigned int packed) {
    if (packed < 0x400 || packed == 0x7FFF) return {};
    std::string code;
    for (int shift = 10; shift >= 0; shift -= 5) {
        unsigned int letter = (packed >> shift & 0x1F) + 0x60;
        // Five bits reach 31 but the letters end at 26, so one bad group voids the whole code.
        if (letter < 'a' || letter > 'z') return {};
        code += static_cast<char>(letter);
    }
    return code;
}

// A 3GPP string: UTF-16 after a byte-order mark, else UTF-8; up to its terminator.
std::string ThreeGppText(const unsigned char* data, size_t size) {
    // The mark only selects the byte order and is not passed on as text.
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) return Utf16ToUtf8(data + 2, size - 2, true);
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) return Utf16ToUtf8(data + 2, size - 2, false);
    // With no terminator the search ends at data + size, and the whole rest is the text.
    size_t length = std::find(data, data + size, 0) - data;
    return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace

// Returns an empty string for a type without a row.
std::string TagNameOf(unsigned int type) {
    for (const TagName* row = Names(); row->name; ++row)
        if (row->type == type) return row->name;
    return {};
}

// The payload is a run of child boxes. Only a data box makes the item count; mean and name merely
// label it, and other children are stepped over.
bool ReadIlstItem(unsigned int type, const std::vector<unsigned char>& payload, TagItem* out) {
    TagItem item;
    item.dwSource = FourCC("ilst");
    item.dwType = type;
    std::string mean, name;
    bool valued = false;
    for (size_t at = 0; at + 8 <= payload.size();) {
        size_t size = Be32At(&payload[at]);
        // A size below 8 could stall the walk, and one past the end would read outside the
        // payload. Either ends the walk but keeps what was gathered before it.
        if (size < 8 || size > payload.size() - at) break;
        const unsigned char* box = &payload[at];
        unsigned int boxType = FourCCBytes(box[4], box[5], box[6], box[7]);
        if (boxType == FourCC("mean") && size >= kFullBoxHeader) {
            mean.assign(reinterpret_cast<const char*>(box) + kFullBoxHeader, size - kFullBoxHeader);
        } else if (boxType == FourCC("name") && size >= kFullBoxHeader) {
            name.assign(reinterpret_cast<const char*>(box) + kFullBoxHeader, size - kFullBoxHeader);
        } else if (boxType == FourCC("data") && size >= kDataHeader && !valued) {
            // The type indicator's lowest 24 bits; the byte above says which set they come from.
            item.nDataType = static_cast<int>(Be32At(box + 8) & 0xFFFFFF);
            item.llValueBytes = size - kDataHeader;
            item.szValue = ValueText(type, item.nDataType, box + kDataHeader, size - kDataHeader);
            // The first data box wins; later ones, such as further cover pictures, are passed
            // over.
            valued = true;
        }
        at += size;
    }
    if (!valued) return false;
    // Built after the walk because the labels may stand in any order around the data. A mean of
    // "abc" and a name of "MOOD" give the key "abc:MOOD" and the name "MOOD".
    if (type == FourCC("----")) {
        item.szKey = mean + ":" + name;
        item.szName = name.empty() ? item.szKey : name;
    } else {
        item.szName = TagNameOf(type);
    }
    *out = std::move(item);
    return true;
}

// The layout is a 16-bit length, a 16-bit language, then the text. Only the first string is read.
bool ReadQuickTimeTextItem(unsigned int type, const std::vector<unsigned char>& payload, TagItem* out) {
    if (payload.size() < 4) return false;
    // A length larger than the payload is cut to what is there: 50 claimed in a payload of 10
    // bytes reads 6. The size check above keeps the subtraction from wrapping.
    size_t length = std::min<size_t>(Be16At(payload.data()), payload.size() - 4);
    if (length == 0) return false;
    TagItem item;
    item.dwSource = FourCC("udta");
    item.dwType = type;
    item.szName = TagNameOf(type);
    item.llValueBytes = length;
    item.szValue = Cut(std::string(reinterpret_cast<const char*>(payload.data()) + 4, length));
    item.szLanguage = PackedLanguage(Be16At(payload.data() + 2));
    *out = std::move(item);
    return true;
}

bool ReadThreeGppAsset(unsigned int type, const std::vector<unsigned char>& payload, TagItem* out) {
    static const char* const kTextAssets[] = {"titl", "dscp", "cprt", "perf", "auth", "gnre", "albm", "loci"};
    bool text = false;
    for (const char* asset : kTextAssets) text = text || type == FourCCBytes(asset[0], asset[1], asset[2], asset[3]);
    // The year box is tested apart from the list because it holds a number where the others hold a
    // language.
    if (!text && type != FourCC("yrrc")) return false;
    // Four bytes of version and flags plus two of year or language; the offsets 4 and 6 below rely
    // on this.
    if (payload.size() < 6) return false;
    TagItem item;
    item.dwSource = FourCC("3gpp");
    item.dwType = type;
    item.szName = TagNameOf(type);
    if (type == FourCC("yrrc")) {
        item.szValue = std::to_string(Be16At(payload.data() + 4));
        item.llValueBytes = 2;
    } else {
        item.szLanguage = PackedLanguage(Be16At(payload.data() + 4) & 0x7FFF);
        item.szValue = Cut(ThreeGppText(payload.data() + 6, payload.size() - 6));
        // Counts everything after the language, including a byte-order mark, the terminator and
        // any fields behind the text.
        item.llValueBytes = payload.size() - 6;
        if (item.szValue.empty()) return false;
    }
    *out = std::move(item);
    return true;
}

// Works on the beginning of a picture and recognises it by its signature. On false, neither width
// nor height has been written.
bool PictureSize(const std::vector<unsigned char>& head, unsigned int* width, unsigned int* height) {
    const size_t size = head.size();
    const unsigned char* p = head.data();
    // PNG: the signature, then IHDR with width and height.
    if (size >= 24 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        *width = Be32At(p + 16);
        *height = Be32At(p + 20);
        return true;
    }
    // BMP: the file header, then the info header's signed 32-bit width and height.
    if (size >= 26 && p[0] == 'B' && p[1] == 'M') {
        // BMP stores its numbers little-endian, unlike the other two formats.
        auto le32 = [&](size_t at) {
            return static_cast<unsigned int>(p[at]) | p[at + 1] << 8 | p[at + 2] << 16 |
                   static_cast<unsigned int>(p[at + 3]) << 24;
        };
        // A negative height marks rows stored top to bottom, so -480 is reported as 480. Widening
        // before the negation keeps the smallest int from overflowing.
        int w = static_cast<int>(le32(18)), h = static_cast<int>(le32(22));
        *width = static_cast<unsigned int>(w < 0 ? -static_cast<long long>(w) : w);
        *height = static_cast<unsigned int>(h < 0 ? -static_cast<long long>(h) : h);
        return true;
    }
    // JPEG: markers up to the first start of frame, each segment skipped by its length.
    if (size < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
    // Each round needs a marker and the length after it, four bytes in all. If the frame header
    // lies beyond the bytes given, the loop runs out and the answer is false.
    for (size_t at = 2; at + 4 <= size;) {
        if (p[at] != 0xFF) return false;
        unsigned int marker = p[at + 1];
        if (marker == 0xFF) {  // fill byte
            // Moves a single byte, since the second 0xFF may itself begin the real marker.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        size_t length = Be16At(p + at + 2);
        // C4, C8 and CC lie within the range of frame markers but do not start a frame.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Marker, length and one byte of precision come first, then height before width,
            // ending at offset 9.
            if (at + 9 > size) return false;
            *height = Be16At(p + at + 5);
            *width = Be16At(p + at + 7);
            return true;
        }
        // The length includes its own two bytes but not the marker: a segment at 2 with length 16
        // is followed by one at 20.
        if (length < 2) return false;
        at += 2 + length;
    }
    return false;
}

// The payload begins with the count. Keys keep their stored order, since metadata items refer to
// them by position.
std::vector<std::string> ReadMetadataKeys(const std::vector<unsigned char>& payload) {
    std::vector<std::string> keys;
    if (payload.size() < 4) return keys;
    const unsigned int count = Be32At(payload.data());
    // The declared count is only an upper limit; the bytes present decide how many keys are read,
    // and nothing is reserved from the count.
    for (size_t at = 4; keys.size() < count && at + 8 <= payload.size();) {
        size_t size = Be32At(&payload[at]);
        // The size covers the eight bytes before the key text, so 8 means an empty key, which is
        // kept to hold its position. A damaged entry ends the list, as the start of the next is
        // then unknown.
        if (size < 8 || size > payload.size() - at) break;
        keys.emplace_back(reinterpret_cast<const char*>(&payload[at + 8]), size - 8);
        at += size;
    }
    return keys;
}

// Takes no length: the caller must pass at least 16 readable bytes.
bool IsXmpUuid(const unsigned char* uuid) {
    static const unsigned char kXmp[16] = {0xBE, 0x7A, 0xCF, 0xCB, 0x97, 0xA9, 0x42, 0xE8,
                                           0x9C, 0x71, 0x99, 0x94, 0x91, 0xE3, 0xAF, 0xAC};
    return std::memcmp(uuid, kXmp, 16) == 0;
}
