// mp4demux formats: the plug-in's version and its two descriptor tables.
#include <cstdio>

#include <fmt/format.h>

#include "tools/commands.h"
#include "tools/text.h"

namespace tool {

namespace {

// "4,2,1,4" as GetMultiVersion writes it becomes "4.2.1", the form --version shows;
// anything else is shown as written.
std::string DottedVersion(const std::string& multiVersion) {
    // Everything starts at zero, `used` included, because sscanf leaves the targets it does not
    // reach untouched.
    int major = 0, minor = 0, patch = 0, build = 0, used = 0;
    // sscanf does not count %n in its result, so 4 means that all four numbers were read.
    // Comparing `used` with the length then rules out trailing text: "4,2,1,4" consumes 7 of 7
    // characters and is converted, while "4,2,1,4b" also yields four numbers but consumes 7 of 8
    // and is returned unchanged.
    if (std::sscanf(multiVersion.c_str(), "%d,%d,%d,%d%n", &major, &minor, &patch, &build, &used) != 4 ||
        static_cast<size_t>(used) != multiVersion.size())
        return multiVersion;
    // The fourth number is read only to check the shape of the text and is then dropped.
    return fmt::format("{}.{}.{}", major, minor, patch);
}

}  // namespace

// Both output forms walk the same two descriptor tables, so a field added to one usually belongs
// in the other too.
int RunFormats(const Plugin& plugin, const FormatsOptions& options) {
    if (options.bJson) {
        Json demux = Json::array();
        for (const DEMUX_INFO* mode : plugin.DemuxModes())
            demux.push_back(
                {{"fourcc", FourCCJson(mode->dwFourCC)}, {"name", WideToUtf8(mode->szName)}, {"flags", mode->dwFlags}});
        Json formats = Json::array();
        for (const FILE_FORMAT_INFO* format : plugin.FileFormats())
            formats.push_back({{"fourcc", FourCCJson(format->dwFourCC)},
                               {"description", WideToUtf8(format->szDescription)},
                               {"extensions", WideToUtf8(format->szExtensions)},
                               {"flags", format->dwFlags}});
        // The raw version goes in beside the dotted one, which has lost the fourth number.
        fmt::print("{}\n", JsonLine({{"version", DottedVersion(plugin.Version())},
                                     {"multi_version", plugin.Version()},
                                     {"demux", demux},
                                     {"file_formats", formats}}));
        return kExitOk;
    }
    fmt::print("version {}\n", DottedVersion(plugin.Version()));
    fmt::print("demux modes:\n");
    // The width in {:#04x} includes the 0x prefix, so flags of 1 print as 0x01.
    for (const DEMUX_INFO* mode : plugin.DemuxModes())
        fmt::print("  {:<6}  flags {:#04x}  {}\n", FourCCText(mode->dwFourCC), mode->dwFlags, WideToUtf8(mode->szName));
    fmt::print("file formats:\n");
    for (const FILE_FORMAT_INFO* format : plugin.FileFormats())
        fmt::print("  {:<6}  flags {:#04x}  {}  ({})\n", FourCCText(format->dwFourCC), format->dwFlags,
                   WideToUtf8(format->szDescription), WideToUtf8(format->szExtensions));
    return kExitOk;
}

}  // namespace tool
