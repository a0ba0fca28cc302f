// mp4demux report: one HTML page that shows a file to a person.
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "tools/commands.h"
#include "tools/report_data.h"
#include "tools/report_html.h"

namespace tool {

int RunReport(const Plugin& plugin, const ReportOptions& options) {
    ReportData data;
    std::string error;
    if (!GatherReport(plugin, options.szFile, &data, &error)) return ReportFileError(options.szFile, error);
    std::string page = RenderReport(data);

    bool toStdout = options.szOutput == "-";
    FILE* out = toStdout ? stdout : std::fopen(options.szOutput.c_str(), "wb");
    if (!out) return ReportFileError(options.szFile, "cannot create " + options.szOutput);
    bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    written = (toStdout ? std::fflush(out) : std::fclose(out)) == 0 && written;
    if (!written) return ReportFileError(options.szFile, "cannot write " + options.szOutput);
    if (!toStdout)
        fmt::print(stderr, "report of {} ({} bytes) written to {}\n", options.szFile, page.size(), options.szOutput);
    // The page shows what boxes there are, but the file itself did not open.
    if (!data.szOpenError.empty()) return ReportFileError(options.szFile, data.szOpenError);
    return kExitOk;
}

}  // namespace tool
