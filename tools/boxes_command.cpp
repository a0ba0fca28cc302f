// mp4demux boxes: the box tree as the plug-in lists it, also for files it cannot open.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "host/streams.h"
#include "tools/commands.h"
#include "tools/facts.h"

namespace tool {

namespace {

// Records held at once: a file of nothing but empty boxes has one per 8 bytes, and a
// listing of a quarter million boxes is already more than anyone reads.
const int kMaxShownBoxes = 1 << 18;

// Metadata items are named with a leading 0xA9, the copyright sign in Latin-1.
std::string TypeText(unsigned int type) {
    // The low byte holds the type's first character. The substr(4) relies on FourCCText spelling
    // that one byte with four characters, so a change to its escape form must be matched here.
    if ((type & 0xFF) != 0xA9) return FourCCText(type);
    return "\u00a9" + FourCCText(type).substr(4);
}

// The marks are independent bits, so one box can carry several. Each text brings its own leading
// space, which lets RunBoxes append the result directly, and no marks give an empty string.
std::string MarksText(unsigned int marks) {
    std::string text;
    if (marks & MP4_BOX_PAST_PARENT) text += " [overruns its parent]";
    if (marks & MP4_BOX_PAST_FILE) text += " [overruns the file]";
    if (marks & MP4_BOX_TOO_SMALL) text += " [smaller than its header]";
    if (marks & MP4_BOX_TOO_DEEP) text += " [children not shown: too deep]";
    return text;
}

// "a=1; b=x,y" as JSON members; whole numbers become numbers.
Json FieldsJson(const std::string& fields) {
    // A piece without '=' is dropped, and a repeated name keeps its last value. Empty input gives
    // an empty object.
    Json out = Json::object();
    size_t start = 0;
    while (start < fields.size()) {
        size_t end = fields.find("; ", start);
        if (end == std::string::npos) end = fields.size();
        std::string field = fields.substr(start, end - start);
        size_t equals = field.find('=');
        if (equals != std::string::npos) {
            std::string name = field.substr(0, equals), value = field.substr(equals + 1);
            // The length test comes before std::stoll because that throws on overflow: at most 18
            // characters always fit in 64 bits. Longer digit strings stay text, as does a lone
            // "-", which would otherwise pass the digit search starting at index 1.
            bool number = !value.empty() && value.size() < 19 &&
                          value.find_first_not_of("0123456789", value[0] == '-' ? 1 : 0) == std::string::npos &&
                          value != "-";
            if (number)
                out[name] = std::stoll(value);
            else
                out[name] = value;
        }
        // Steps over the two-character separator. For "a=1; b=x,y" the first end is 3 and the next
        // start 5; after the last field start lands beyond the size and ends the loop.
        start = end + 2;
    }
    return out;
}

// Converts one box without its descendants; RunBoxes fills "children" afterwards. Version and
// flags appear for full boxes only, and "marks" only when a bit is set.
Json BoxJson(const MP4_BOX& box) {
    Json out = {{"offset", box.llOffset},
                {"size", box.llSize},
                {"header_size", box.nHeaderSize},
                {"type", FourCCJson(box.dwType)},
                {"depth", box.nDepth}};
    if (box.bFullBox) {
        out["version"] = box.nVersion;
        out["flags"] = box.nFlags;
    }
    out["fields"] = FieldsJson(box.szFields);
    Json marks = Json::array();
    if (box.dwMarks & MP4_BOX_PAST_PARENT) marks.push_back("past_parent");
    if (box.dwMarks & MP4_BOX_PAST_FILE) marks.push_back("past_file");
    if (box.dwMarks & MP4_BOX_TOO_SMALL) marks.push_back("too_small");
    if (box.dwMarks & MP4_BOX_TOO_DEEP) marks.push_back("too_deep");
    if (!marks.empty()) out["marks"] = marks;
    out["children"] = Json::array();
    return out;
}

}  // namespace

// Reads through host::FileStream and not DemuxFile::Open, so the listing does not depend on the
// plug-in accepting the file.
int RunBoxes(const Plugin& plugin, const BoxesOptions& options) {
    FactsApi api = FactsApi::Find(plugin);
    if (!api.pfnBoxTree) return ReportFileError(options.szFile, "the plug-in offers no box tree");
    std::string error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(options.szFile, &error);
    if (!stream) return ReportFileError(options.szFile, error);

    // The plug-in returns the total count even when the array is too small, so a second call
    // follows only if needed. With 1000 boxes the first call fills 256 and returns 1000, and the
    // second gets room for all.
    std::vector<MP4_BOX> boxes(256);
    int count = api.pfnBoxTree(stream->Reader(), boxes.data(), static_cast<int>(boxes.size()));
    if (count > static_cast<int>(boxes.size())) {
        boxes.resize(static_cast<size_t>(std::min(count, kMaxShownBoxes)));
        count = api.pfnBoxTree(stream->Reader(), boxes.data(), static_cast<int>(boxes.size()));
    }
    // Has to precede the cast to size_t below, where a negative count would become huge and leave
    // unfilled records in the list.
    if (count < 0) return ReportFileError(options.szFile, "cannot read the file");
    if (count > static_cast<int>(boxes.size()))
        fmt::print(stderr, "mp4demux: {}: note: {} boxes; the first {} are shown\n", options.szFile, count,
                   boxes.size());
    boxes.resize(std::min(static_cast<size_t>(count), boxes.size()));

    if (options.bJson) {
        // Children nest inside their parents' objects; parents always come first.
        std::vector<std::vector<size_t>> children(boxes.size());
        std::vector<size_t> top;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // A parent is accepted only at a smaller index, which rules out cycles and lets the
            // recursion in build end. Any other value puts the box at the top level, so it is
            // still shown.
            int parent = boxes[i].nParent;
            if (parent >= 0 && static_cast<size_t>(parent) < i)
                children[static_cast<size_t>(parent)].push_back(i);
            else
                top.push_back(i);
        }
        std::function<Json(size_t)> build = [&](size_t i) {
            Json node = BoxJson(boxes[i]);
            for (size_t child : children[i]) node["children"].push_back(build(child));
            return node;
        };
        Json tree = Json::array();
        for (size_t i : top) tree.push_back(build(i));
        fmt::print("{}\n", JsonLine({{"file", options.szFile}, {"file_size", stream->Size()}, {"boxes", tree}}));
        return kExitOk;
    }
    fmt::print("{}  ({} bytes)\n", options.szFile, stream->Size());
    for (const MP4_BOX& box : boxes) {
        // The empty string padded to twice the depth makes the indent: depth 2 gives four spaces.
        std::string head =
            fmt::format("{:{}}{} @{} size {}", "", 2 * box.nDepth, TypeText(box.dwType), box.llOffset, box.llSize);
        // Eight bytes is the usual header, a 32-bit size and the type. Other lengths are worth
        // showing, such as 16 when a 64-bit size follows.
        if (box.nHeaderSize != 8) head += fmt::format(" (header {})", box.nHeaderSize);
        if (box.bFullBox) head += fmt::format(" v{} flags 0x{:06x}", box.nVersion, box.nFlags);
        if (box.szFields[0]) head += std::string("  ") + box.szFields;
        fmt::print("{}{}\n", head, MarksText(box.dwMarks));
    }
    return kExitOk;
}

}  // namespace tool
