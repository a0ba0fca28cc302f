// mp4demux report: one HTML page that shows a file to a person.
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/output_file.h"
#include "tools/report_data.h"
#include "tools/report_html.h"

namespace tool {

int RunReport(const Plugin& plugin, const ReportOptions& options) {
    ReportData data;
    std::string error;
    if (!GatherReport(plugin, options.szFile, &data, &error)) return ReportFileError(options.szFile, error);
    std::string page = RenderReport(data);

    bool toStdout = options.szOutput == "-";
    std::unique_ptr<OutputFile> outputFile;
    if (!toStdout) {
        outputFile = OutputFile::Create(options.szOutput, options.szFile, &error);
        if (!outputFile) return ReportFileError(options.szFile, error);
    }
    FILE* out = toStdout ? stdout : outputFile->Stream();
    bool written = std::fwrite(page.data(), 1, page.size(), out) == page.size();
    // A page that was not written whole never takes the place of the target.
    written = written && (toStdout ? std::fflush(out) == 0 : outputFile->Commit());
    if (!written) return ReportFileError(options.szFile, "cannot write " + options.szOutput);
    if (!toStdout && !Quiet())
        fmt::print(stderr, "report of {} ({} bytes) written to {}\n", options.szFile, page.size(), options.szOutput);
    // The page shows what boxes there are, but the file itself did not open.
    if (!data.szOpenError.empty()) return ReportFileError(options.szFile, data.szOpenError);
    if (WarnIfIncomplete(options.szFile, data.report.facts)) return kExitIncomplete;
    return kExitOk;
}

}  // namespace tool
