// mp4demux boxes: the box tree as the plug-in lists it, also for files it cannot open.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "host/streams.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/input.h"

namespace tool {

namespace {

// Boxes listed from an array, for a plug-in without the visitor: every box costs a
// record in memory, so such a listing stops here. The visitor lists any number.
const int kMaxArrayBoxes = 1 << 20;

// Metadata items are named with a leading 0xA9, the copyright sign in Latin-1.
std::string TypeText(unsigned int type) {
    // The low byte holds the type's first character. The substr(4) relies on FourCCText spelling
    // that one byte with four characters, so a change to its escape form must be matched here.
    if ((type & 0xFF) != 0xA9) return FourCCText(type);
    return "\u00a9" + FourCCText(type).substr(4);
}

std::string MarksText(unsigned int marks, int depth) {
    std::string text;
    if (marks & MP4_BOX_PAST_PARENT) text += " [overruns its parent]";
    if (marks & MP4_BOX_PAST_FILE) text += " [overruns the file]";
    if (marks & MP4_BOX_TOO_SMALL) text += " [smaller than its header]";
    if (marks & MP4_BOX_TOO_DEEP) text += " [children not shown: too deep]";
    if (marks & MP4_BOX_TO_END)
        text += depth == 0 ? " [size 0: to the end of the file]" : " [size 0: to the end of its parent]";
    if (marks & MP4_BOX_HEADER_CUT) text += " [header cut short]";
    return text;
}

// A JSON string as JsonLine writes it; plain ASCII, the usual case, needs no encoder.
void AppendJsonString(std::string& out, const std::string& text) {
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
    if (!plain) {
        out += JsonLine(Json(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

// "a=1; b=x,y" as JSON members; whole numbers become numbers. A name given twice keeps
// its first place and its last value.
void AppendFieldsJson(std::string& out, const std::string& fields) {
    std::vector<std::pair<std::string, std::string>> members;  // name, value as JSON
    size_t start = 0;
    while (start < fields.size()) {
        size_t end = fields.find("; ", start);
        if (end == std::string::npos) end = fields.size();
        std::string field = fields.substr(start, end - start);
        size_t equals = field.find('=');
        if (equals != std::string::npos) {
            std::string name = field.substr(0, equals), value = field.substr(equals + 1);
            bool number = !value.empty() && value.size() < 19 &&
                          value.find_first_not_of("0123456789", value[0] == '-' ? 1 : 0) == std::string::npos &&
                          value != "-";
            std::string json;
            if (value.empty()) {
                // A field without a value is left out, as every absent fact is.
                start = end + 2;
                continue;
            }
            if (number)
                json = std::to_string(std::stoll(value));
            else
                AppendJsonString(json, value);
            auto same = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.first == name; });
            if (same != members.end())
                same->second = std::move(json);
            else
                members.emplace_back(std::move(name), std::move(json));
        }
        start = end + 2;
    }
    out += '{';
    for (size_t i = 0; i < members.size(); ++i) {
        if (i) out += ", ";
        AppendJsonString(out, members[i].first);
        out += ": ";
        out += members[i].second;
    }
    out += '}';
}

// The box's JSON object as JsonLine writes it, up to its children's array, left open.
std::string BoxJsonOpening(const MP4_BOX& box) {
    std::string out = fmt::format(R"({{"offset": {}, "size_bytes": {}, "header_size_bytes": {}, "type": )",
                                  box.llOffset, box.llSize, box.nHeaderSize);
    AppendJsonString(out, FourCCJson(box.dwType));
    out += fmt::format(R"(, "depth": {})", box.nDepth);
    if (box.bFullBox) out += fmt::format(R"(, "version": {}, "flags": {})", box.nVersion, box.nFlags);
    out += R"(, "fields": )";
    AppendFieldsJson(out, std::string(box.szFields, strnlen(box.szFields, sizeof(box.szFields))));
    std::vector<const char*> marks;
    if (box.dwMarks & MP4_BOX_PAST_PARENT) marks.push_back(R"("past_parent")");
    if (box.dwMarks & MP4_BOX_PAST_FILE) marks.push_back(R"("past_file")");
    if (box.dwMarks & MP4_BOX_TOO_SMALL) marks.push_back(R"("too_small")");
    if (box.dwMarks & MP4_BOX_TOO_DEEP) marks.push_back(R"("too_deep")");
    if (box.dwMarks & MP4_BOX_TO_END) marks.push_back(R"("to_end")");
    if (box.dwMarks & MP4_BOX_HEADER_CUT) marks.push_back(R"("header_cut")");
    if (!marks.empty()) out += fmt::format(R"(, "marks": [{}])", fmt::join(marks, ", "));
    out += R"(, "children": [)";
    return out;
}

// Writes the listing box by box as the plug-in reads them, so a file of any number of
// boxes is listed in little memory. The heading is written with the first box, or at
// the end when there is none, so a stream that cannot be read leaves no partial output.
class BoxListing {
public:
    // `lead` is written before the heading: what separates this listing from the one before.
    BoxListing(const BoxesOptions& options, const std::string& path, long long fileSize, std::string lead,
               bool closesLine)
        : m_Options(options),
          m_szPath(path),
          m_llFileSize(fileSize),
          m_szLead(std::move(lead)),
          m_bClosesLine(closesLine) {}

    bool Started() const { return m_bStarted; }

    void Add(const MP4_BOX& box) {
        if (!m_bStarted) Start();
        if (m_Options.bJson)
            AddJson(box, m_nCount);
        else
            AddText(box);
        ++m_nCount;
    }

    // Ends the listing of `count` boxes (the plug-in's answer); false when it is -1.
    bool Finish(int count) {
        if (count < 0) return false;
        if (!m_bStarted) Start();
        if (m_Options.bJson) {
            for (size_t i = 0; i < m_vOpen.size(); ++i) std::fputs("]}", stdout);
            std::fputs(m_bClosesLine ? "]}\n" : "]}", stdout);
        }
        // Only a listing from an array of a plug-in without the visitor stops short.
        if (count > m_nCount && !Quiet()) {
            std::fflush(stdout);
            fmt::print(stderr, "mp4demux: {}: note: {} boxes; the first {} are shown\n", m_szPath, count, m_nCount);
        }
        return true;
    }

private:
    struct OpenBox {
        int nIndex;
        bool bHasChildren;
    };

    void Start() {
        m_bStarted = true;
        std::fputs(m_szLead.c_str(), stdout);
        if (m_Options.bJson) {
            // The document's own members, its last one left open for the boxes.
            std::string head = JsonLine({{"schema_version", kJsonSchemaVersion},
                                         {"file", m_szPath},
                                         {"file_size_bytes", m_llFileSize},
                                         {"boxes", Json::array()}});
            head.resize(head.size() - 2);  // "]}"
            std::fputs(head.c_str(), stdout);
        } else {
            fmt::print("{}  ({} bytes)\n", m_szPath, m_llFileSize);
        }
    }

    void AddText(const MP4_BOX& box) {
        std::string head =
            fmt::format("{:{}}{} @{} size {}", "", 2 * box.nDepth, TypeText(box.dwType), box.llOffset, box.llSize);
        if (box.nHeaderSize != 8) head += fmt::format(" (header {})", box.nHeaderSize);
        if (box.bFullBox) head += fmt::format(" v{} flags 0x{:06x}", box.nVersion, box.nFlags);
        std::string fields(box.szFields, strnlen(box.szFields, sizeof(box.szFields)));
        if (!fields.empty()) head += "  " + TerminalText(fields);
        fmt::print("{}{}\n", head, MarksText(box.dwMarks, box.nDepth));
    }

    // Children nest inside their parents' objects. Parents come before their children,
    // so a box's parent is one of the boxes still open; the others are closed first.
    void AddJson(const MP4_BOX& box, int index) {
        const int parent = box.nParent >= 0 && box.nParent < index ? box.nParent : -1;
        size_t keep = m_vOpen.size();
        while (keep > 0 && m_vOpen[keep - 1].nIndex != parent) --keep;
        for (size_t i = keep; i < m_vOpen.size(); ++i) std::fputs("]}", stdout);
        m_vOpen.resize(keep);
        bool& hasSiblings = m_vOpen.empty() ? m_bHasTopBoxes : m_vOpen.back().bHasChildren;
        if (hasSiblings) std::fputs(", ", stdout);
        hasSiblings = true;
        std::fputs(BoxJsonOpening(box).c_str(), stdout);
        m_vOpen.push_back({index, false});
    }

    const BoxesOptions& m_Options;
    const std::string& m_szPath;
    long long m_llFileSize;
    std::string m_szLead;
    bool m_bClosesLine;
    int m_nCount = 0;
    bool m_bStarted = false;
    bool m_bHasTopBoxes = false;
    std::vector<OpenBox> m_vOpen;  // the box last listed and its ancestors
};

// Lists one file; false (the reason already given) when it cannot be read.
bool ListFile(const FactsApi& api, const BoxesOptions& options, const std::string& path, const std::string& lead,
              bool closesLine, bool* started) {
    std::string error;
    std::unique_ptr<host::FileStream> stream = OpenInput(path, &error);
    if (!stream) {
        ReportFileError(path, error);
        return false;
    }

    BoxListing listing(options, path, stream->Size(), lead, closesLine);
    int count;
    if (api.pfnVisitBoxTree) {
        count = api.pfnVisitBoxTree(
            stream->Reader(), [](void* context, const MP4_BOX* box) { static_cast<BoxListing*>(context)->Add(*box); },
            &listing);
    } else {
        // A plug-in without the visitor fills an array; it is listed from there.
        std::vector<MP4_BOX> boxes(256);
        count = api.pfnBoxTree(stream->Reader(), boxes.data(), static_cast<int>(boxes.size()));
        if (count > static_cast<int>(boxes.size())) {
            boxes.resize(static_cast<size_t>(std::min(count, kMaxArrayBoxes)));
            count = api.pfnBoxTree(stream->Reader(), boxes.data(), static_cast<int>(boxes.size()));
        }
        for (size_t i = 0; count >= 0 && i < std::min(static_cast<size_t>(count), boxes.size()); ++i)
            listing.Add(boxes[i]);
    }
    bool finished = listing.Finish(count);
    *started = listing.Started();
    if (!finished) ReportFileError(path, "cannot read the file");
    return finished;
}

}  // namespace

int RunBoxes(const Plugin& plugin, const BoxesOptions& options) {
    FactsApi api = FactsApi::Find(plugin);
    if (!api.pfnVisitBoxTree && !api.pfnBoxTree)
        return ReportFileError(options.vFiles.front(), "the plug-in offers no box tree");
    // Several files: the listings one after the other, a blank line between them, or
    // for JSON an array of the documents.
    const bool several = options.vFiles.size() > 1;
    const bool array = several && options.bJson;
    int status = kExitOk;
    bool anyListed = false;
    for (const std::string& path : options.vFiles) {
        std::string lead;
        if (array) lead = anyListed ? ", " : "[";
        if (several && !options.bJson && anyListed) lead = "\n";
        bool started = false;
        if (!ListFile(api, options, path, lead, !array, &started)) status = kExitFailed;
        anyListed = anyListed || started;
    }
    if (array) std::fputs(anyListed ? "]\n" : "[]\n", stdout);
    return status;
}

}  // namespace tool
