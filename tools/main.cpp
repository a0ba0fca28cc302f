// mp4demux: looks into MP4, QuickTime and 3GPP files through the demux plug-in, loaded
// the way any host loads it.
#include <cmath>
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "tools/commands.h"

namespace {

// Seconds that stay finite and whose 100-ns count fits in 64 bits.
const CLI::Validator kSeekSeconds(
    [](std::string& text) -> std::string {
        try {
            size_t used = 0;
            double seconds = std::stod(text, &used);
            if (used == text.size() && std::isfinite(seconds) && seconds >= 0 && seconds <= 9.0e11) return {};
        } catch (const std::exception&) {
        }
        return "expected a number of seconds from 0 to 900000000000, got " + text;
    },
    "SECONDS");

}  // namespace

int main(int argc, char** argv) {
    using namespace tool;

    CLI::App app{"Looks into MP4, QuickTime and 3GPP files through the mp4demux plug-in.", "mp4demux"};
    app.require_subcommand(1);
    app.fallthrough();
    std::string pluginPath = Plugin::DefaultPath();
    app.add_option("--plugin", pluginPath, "The plug-in library to load")->capture_default_str();

    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info", "Format, length, metadata, programs and streams of each file");
    infoCommand->add_option("FILE", info.vFiles, "Files to describe")->required();
    infoCommand->add_flag("--json", info.bJson, "One JSON object per file, one per line");

    PacketsOptions packets;
    CLI::App* packetsCommand = app.add_subcommand("packets", "Every block the demuxer delivers, one line each");
    packetsCommand->add_option("FILE", packets.szFile, "The file to demultiplex")->required();
    CLI::Option* packetsTrack =
        packetsCommand->add_option("--track", packets.nTrack, "Only this track (its ID)");
    packetsCommand->add_flag("--per-stream", packets.bPerStream, "Ask for the track's own blocks")
        ->needs(packetsTrack);
    CLI::Option* packetsLimit =
        packetsCommand->add_option("--limit", packets.llLimit, "Stop after N blocks")->check(CLI::NonNegativeNumber);
    packetsCommand->add_flag("--summary", packets.bSummary, "Only the totals of each track");
    packetsCommand->add_flag("--json", packets.bJson, "One JSON object per line");

    ExtractOptions extract;
    CLI::App* extractCommand =
        app.add_subcommand("extract", "Write a track's blocks to a file, and its codec configuration to FILE.config");
    extractCommand->add_option("FILE", extract.szFile, "The file to demultiplex")->required();
    extractCommand->add_option("--track", extract.nTrack, "The track (its ID)")->required();
    extractCommand->add_option("-o,--output", extract.szOutput, "Output file, - for standard output")->required();
    extractCommand->add_flag("--raw", extract.bRaw, "The blocks as delivered: no Annex-B start codes, no ADTS headers");
    extractCommand->add_flag("--json", extract.bJson, "A JSON summary (on stderr when the stream goes to standard output)");

    SeekOptions seek;
    CLI::App* seekCommand = app.add_subcommand("seek", "Seek a track and show the block that follows");
    seekCommand->add_option("FILE", seek.szFile, "The file to demultiplex")->required();
    seekCommand->add_option("--track", seek.nTrack, "The track (its ID)")->required();
    seekCommand->add_option("--to", seek.dbSeconds, "Target time in seconds")->required()->check(kSeekSeconds);
    seekCommand->add_flag("--json", seek.bJson, "One JSON object");

    ReportOptions report;
    CLI::App* reportCommand = app.add_subcommand(
        "report", "One self-contained HTML page: the facts, bit rate, frame sizes, file layout and box tree");
    reportCommand->add_option("FILE", report.szFile, "The file to describe")->required();
    reportCommand->add_option("-o,--output", report.szOutput, "The HTML file to write, - for standard output")
        ->required();

    FormatsOptions formats;
    CLI::App* formatsCommand = app.add_subcommand("formats", "The plug-in's version and descriptor tables");
    formatsCommand->add_flag("--json", formats.bJson, "One JSON object");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        return code == 0 ? kExitOk : kExitUsage;
    }
    packets.bHasTrack = packetsTrack->count() > 0;
    packets.bHasLimit = packetsLimit->count() > 0;

    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(pluginPath, &error);
    if (!plugin) {
        fmt::print(stderr, "mp4demux: {}\n", error);
        return kExitFailed;
    }
    if (infoCommand->parsed()) return RunInfo(*plugin, info);
    if (packetsCommand->parsed()) return RunPackets(*plugin, packets);
    if (extractCommand->parsed()) return RunExtract(*plugin, extract);
    if (seekCommand->parsed()) return RunSeek(*plugin, seek);
    if (reportCommand->parsed()) return RunReport(*plugin, report);
    return RunFormats(*plugin, formats);
}
