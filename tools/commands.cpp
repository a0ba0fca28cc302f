#include "tools/commands.h"

#include <cstdio>

#include <fmt/format.h>

namespace tool {

int ReportFileError(const std::string& path, const std::string& reason) {
    std::fflush(stdout);
    // The host's file stream already names the file in its reasons.
    std::string prefix = path + ": ";
    bool named = reason.compare(0, prefix.size(), prefix) == 0;
    fmt::print(stderr, "mp4demux: {}{}\n", named ? "" : prefix, reason);
    return kExitFailed;
}

}  // namespace tool
