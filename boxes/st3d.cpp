/*
 * Reads what a file says about stereoscopic and spherical video, from the binary st3d and sv3d
 * boxes and from the older XML form. The binary readers work on payloads already in memory, and
 * ReadSv3d uses FindChild twice, first for proj and then inside it. ReadSphericalXml does plain
 * text searches through ElementText and Flag, without an XML parser.
 */
#include "boxes/st3d.h"

#include <cstddef>
#include <string>

#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

unsigned int TypeAt(const unsigned char* p) { return FourCCBytes(p[0], p[1], p[2], p[3]); }

// The payload (start, size) of the first child of `type` among the boxes in [begin, end).
bool FindChild(const std::vector<unsigned char>& data, size_t begin, size_t end, unsigned int type, size_t* start,
               size_t* size) {
    for (size_t at = begin; at + 8 <= end;) {
        size_t boxSize = Be32At(&data[at]);
        // Since at never passes end, the subtraction can't wrap. A box that overruns its parent
        // ends the search, even if a match would follow.
        if (boxSize < 8 || boxSize > end - at) return false;
        if (TypeAt(&data[at + 4]) == type) {
            *start = at + 8;
            *size = boxSize - 8;
            return true;
        }
        at += boxSize;
    }
    return false;
}

}  // namespace

bool ReadSt3d(const std::vector<unsigned char>& payload, SphericalVideo* out) {
    // Four bytes of version and flags come before the mode, hence five at least. The mode is
    // stored without a range check.
    if (payload.size() < 5) return false;
    out->nStereoMode = payload[4];
    return true;
}

bool ReadSv3d(const std::vector<unsigned char>& payload, SphericalVideo* out) {
    out->bSpherical = true;
    size_t proj = 0, projSize = 0;
    // Without a proj the video still counts as spherical, and dwProjection stays as the caller had
    // it.
    if (!FindChild(payload, 0, payload.size(), FourCC("proj"), &proj, &projSize)) return true;
    // The order here decides, not the order in the file: equi wins over an mshp that precedes it.
    for (unsigned int type : {FourCC("equi"), FourCC("cbmp"), FourCC("mshp")}) {
        size_t start = 0, size = 0;
        if (FindChild(payload, proj, proj + projSize, type, &start, &size)) {
            out->dwProjection = type;
            break;
        }
    }
    return true;
}

const unsigned char kSphericalXmlUuid[16] = {0xFF, 0xCC, 0x82, 0x63, 0xF8, 0x55, 0x4A, 0x93,
                                             0x88, 0x14, 0x58, 0x7A, 0x02, 0x52, 0x1F, 0xDD};

namespace {

// The text of the first <GSpherical:name> element, trimmed; false without one.
bool ElementText(const std::string& xml, const std::string& name, std::string* text) {
    const std::string open = "<GSpherical:" + name + ">", close = "</GSpherical:" + name + ">";
    const size_t start = xml.find(open);
    if (start == std::string::npos) return false;
    const size_t from = start + open.size();
    const size_t end = xml.find(close, from);
    if (end == std::string::npos) return false;
    const char* kSpace = " \t\r\n";
    const size_t first = xml.find_first_not_of(kSpace, from);
    // In a blank element this search runs back to the tag's '>', so last falls before first and
    // the text becomes empty.
    const size_t last = xml.find_last_not_of(kSpace, end - 1);
    *text = first < end && last != std::string::npos && last >= first ? xml.substr(first, last - first + 1) : "";
    return true;
}

// Gives 1 for true and 0 for false in either letter case, -1 for a missing element or other text.
int Flag(const std::string& xml, const std::string& name) {
    std::string text;
    if (!ElementText(xml, name, &text)) return -1;
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text == "true" ? 1 : text == "false" ? 0 : -1;
}

}  // namespace

bool ReadSphericalXml(const std::vector<unsigned char>& payload, SphericalXml* out) {
    const std::string xml(payload.begin(), payload.end());
    if (xml.find("<GSpherical:") == std::string::npos) return false;
    // Filled apart from out, which is then replaced as a whole; absent texts keep their defaults.
    SphericalXml read;
    read.bPresent = true;
    read.nSpherical = Flag(xml, "Spherical");
    read.nStitched = Flag(xml, "Stitched");
    std::string text;
    if (ElementText(xml, "ProjectionType", &text)) read.szProjection = text.substr(0, 31);
    if (ElementText(xml, "StereoMode", &text))
        read.nStereoMode = text == "mono" ? 0 : text == "top-bottom" ? 1 : text == "left-right" ? 2 : -1;
    *out = read;
    return true;
}
