// mp4demux: looks into MP4, QuickTime and 3GPP files through the demux plug-in, loaded
// the way any host loads it.
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "host/zor_log.h"
#include "tools/commands.h"

namespace {

// Seconds that stay finite and whose 100-ns count fits in 64 bits.
const CLI::Validator kSeekSeconds(
    [](std::string& text) -> std::string {
        // stod throws when the text starts with no number or the value is out of range; both land
        // in the empty handler and so in the message below.
        try {
            size_t used = 0;
            double seconds = std::stod(text, &used);
            // An empty string tells CLI11 the value is accepted. Comparing the used length refuses
            // trailing text: for "12.5s" stod reads 4 of 5 characters. stod also takes "inf" and
            // "nan", hence the finite test. The upper bound gives 9.0e11 * 10,000,000 = 9.0e18
            // units of 100 ns, just under the signed 64-bit limit of about 9.22e18.
            if (used == text.size() && std::isfinite(seconds) && seconds >= 0 && seconds <= 9.0e11) return {};
        } catch (const std::exception&) {
        }
        return "expected a number of seconds from 0 to 900000000000, got " + text;
    },
    "SECONDS");

// A whole number from 0 to `most`, refused in words: "a track ID" below names it.
CLI::Validator WholeNumber(const std::string& what, unsigned long long most) {
    // The lambda holds its own copies of both arguments, because the validator runs during
    // parsing, long after this call has returned.
    return CLI::Validator(
        [what, most](std::string& text) -> std::string {
            // Checked before stoull, which would skip leading spaces, accept a sign, stop quietly
            // at trailing letters and turn "-1" into a huge positive number.
            const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
            if (!digits) {
                // Only a minus sign followed by nothing but digits gets the "0 or more" wording,
                // so "-5" is told about the range, while "-", "-x" and an empty text are told that
                // a whole number is wanted.
                if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos)
                    return fmt::format("expected {}, 0 or more, got {}", what, text);
                return fmt::format("expected {}, a whole number, got {}", what, text);
            }
            try {
                // Two ways of being too large share the message below. With a limit of 4294967295,
                // the text 4294967296 converts but fails the comparison, and a number beyond 64
                // bits makes stoull throw out_of_range.
                if (std::stoull(text) <= most) return {};
            } catch (const std::out_of_range&) {
            }
            return fmt::format("{} is too large for {} (at most {})", text, what, most);
        },
        "N");
}

// CLI11's own messages, with the program's name in front as every other message has.
int UsageError(const CLI::App& app, const CLI::ParseError& error) {
    std::string help = "mp4demux --help";
    // Without arguments this lists the subcommands met on the command line, not all those defined.
    // An error inside "info" therefore points to "mp4demux info --help", and one before any
    // subcommand keeps the general hint.
    for (const CLI::App* command : app.get_subcommands()) help = "mp4demux " + command->get_name() + " --help";
    fmt::print(stderr, "mp4demux: {}\nRun '{}' for the options.\n", error.what(), help);
    return tool::kExitUsage;
}

}  // namespace

// Declares the options first, then parses, checks the rules that span several options, sets
// verbosity and the log sink, and hands over to one Run function whose result becomes the exit
// status. The order matters: the sink is in place before the plug-in is loaded, so what it logs
// while loading already goes to the chosen place.
int main(int argc, char** argv) {
    using namespace tool;
    // The limit is that of unsigned int, so an accepted ID is meant to fit the option field it is
    // stored in.
    const CLI::Validator kTrackID = WholeNumber("a track ID", std::numeric_limits<unsigned int>::max());

    CLI::App app{"Looks into MP4, QuickTime and 3GPP files through the mp4demux plug-in.", "mp4demux"};
    // The library's version; the plug-in's own stays what GetMultiVersion writes (formats).
    app.set_version_flag("--version", "mp4demux " MP4DEMUX_VERSION, "The library's version");
    app.footer(
        "Examples:\n  mp4demux info movie.mp4\n  mp4demux boxes movie.mp4\n  mp4demux packets movie.mp4 --summary\n\n"
        "A FILE of - is standard input (a pipe is first kept in a temporary file).\n\n"
        "Exit status: 0 success, 1 a file could not be opened or probed, or has no such --track,\n"
        "2 a usage error, 3 a file is cut short (samples missing; what is there is still shown).\n"
        "Run 'mp4demux SUBCOMMAND --help' for each subcommand's options.");
    // Exactly one subcommand must be given. The dispatch at the end of main relies on this when it
    // runs the last command without a test.
    app.require_subcommand(1);
    // Lets the general options follow the subcommand, as in "mp4demux info movie.mp4 --verbose":
    // what the subcommand does not know is passed up to the main app. Subcommands copy this
    // setting when they are created, so it has to come before the first add_subcommand.
    app.fallthrough();
    std::string pluginPath = Plugin::DefaultPath();
    // The variable already holds the default path, which capture_default_str records at this
    // moment for the help text; without --plugin it keeps that value.
    app.add_option("--plugin", pluginPath, "The plug-in library to load")->capture_default_str();
    std::string logPath;
    app.add_option("--log", logPath,
                   "Append the plug-in's log lines to this file (without it they are dropped, or shown with "
                   "--verbose)");
    bool quiet = false, verbose = false;
    CLI::Option* quietFlag =
        app.add_flag("-q,--quiet", quiet, "Only errors on standard error: no notes, warnings, summaries or progress");
    // Giving both flags is a usage error, so the choice of verbosity after parsing never has to
    // weigh one against the other.
    app.add_flag("-v,--verbose", verbose, "Also say which plug-in was loaded, and show its log lines")
        ->excludes(quietFlag);

    // CLI11 keeps references to the fields of this and the later option structs and fills them
    // during parse, so they must live in main's own scope and not in an inner block.
    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand("info", "Format, length, metadata, programs and streams of each file");
    infoCommand->add_option("FILE", info.vFiles, "Files to describe, - for standard input")->required();
    infoCommand->add_flag("--json", info.bJson, "One JSON document: an object for one file, an array for several");
    infoCommand->footer(
        "Example:\n  mp4demux info movie.mp4 song.m4a\n  mp4demux info --json movie.mp4\n"
        "Shows brands, dates, the place of the movie header, every track's codec profile and\n"
        "level, language, rotation, handler, edits, sample and key-frame counts, timecode\n"
        "and chapters, every tag, the cover pictures and how protected tracks are encrypted.\n"
        "Exits with 3 (and a warning) when the file is cut short.");

    PacketsOptions packets;
    CLI::App* packetsCommand = app.add_subcommand("packets", "Every block the demuxer delivers, one line each");
    packetsCommand->add_option("FILE", packets.vFiles, "The file to demultiplex (several with --summary)")->required();
    // The option itself is kept, as well as its value: after parsing, its count tells whether
    // --track was given, which the number alone cannot, since the validator accepts 0 too.
    CLI::Option* packetsTrack =
        packetsCommand->add_option("--track", packets.nTrack, "Only this track (its ID)")->check(kTrackID);
    // Refused without --track, because a stream of its own can only be asked for once a track is
    // named.
    packetsCommand->add_flag("--per-stream", packets.bPerStream, "Ask for the track's own blocks")->needs(packetsTrack);
    // The largest accepted count is that of a signed 64-bit integer, matching the counter it is
    // compared with. A limit of 0 is valid and takes no block at all.
    CLI::Option* packetsLimit = packetsCommand->add_option("--limit", packets.llLimit, "Stop after N blocks")
                                    ->check(WholeNumber("a number of blocks", std::numeric_limits<long long>::max()));
    packetsCommand->add_flag("--summary", packets.bSummary, "Only the totals of each track");
    packetsCommand->add_flag("--json", packets.bJson, "One JSON object per line");
    CLI::Option* packetsSamples = packetsCommand->add_flag(
        "--samples", packets.bSamples,
        "The tables' samples instead of the blocks: pts, dts, duration, key and discard as ffprobe -show_packets");
    // The two modes each replace the block listing with output of their own, so only one of them
    // can be asked for.
    packetsCommand
        ->add_flag("--timeline", packets.bTimeline,
                   "Each track's time line: its edit list, first presented sample, start offset, fragment times")
        ->excludes(packetsSamples);
    packetsCommand->footer(
        "Example:\n  mp4demux packets movie.mp4 --track 1 --limit 10\n"
        "  mp4demux packets movie.mp4 --summary --json\n"
        "  mp4demux packets movie.mp4 --samples --track 1\n"
        "Exits with 3 (and a warning) when samples lie past the end of the file.");

    ExtractOptions extract;
    CLI::App* extractCommand =
        app.add_subcommand("extract",
                           "Write a track as a stream players read (H.264 and HEVC as Annex-B, AAC as "
                           "ADTS, subtitles as SubRip, WebVTT or TTML, others raw), and its codec "
                           "configuration to OUT.config");
    extractCommand->add_option("FILE", extract.szFile, "The file to demultiplex")->required();
    // Not marked as required, since --cover can stand in for it. The test after parsing asks for
    // one of the two, and the exclusion below forbids both.
    CLI::Option* extractTrack =
        extractCommand->add_option("--track", extract.nTrack, "The track (its ID)")->check(kTrackID);
    extractCommand
        ->add_flag("--cover", extract.bCover, "Write the file's cover picture (JPEG, PNG or BMP) instead of a track")
        ->excludes(extractTrack);
    extractCommand->add_option("-o,--output", extract.szOutput, "Output file, - for standard output")->required();
    extractCommand->add_flag("--raw", extract.bRaw, "The blocks as delivered: no Annex-B start codes, no ADTS headers");
    extractCommand->add_flag("--json", extract.bJson,
                             "A JSON summary (on stderr when the stream goes to standard output); for "
                             "timed-metadata and caption tracks with every sample's time, duration and bytes");
    extractCommand->footer(
        "Example:\n  mp4demux extract movie.mp4 --track 1 -o video.h264\n"
        "  mp4demux extract movie.mp4 --track 2 -o sound.aac --json\n"
        "  mp4demux extract movie.mp4 --track 2 -o sound.raw --raw\n"
        "  mp4demux extract movie.mp4 --track 3 -o subtitles.srt   # or .vtt; TTML tracks as .ttml\n"
        "  mp4demux extract gopro.mp4 --track 4 -o gpmd.bin --json\n"
        "  mp4demux extract song.m4a --cover -o cover.jpg");

    SeekOptions seek;
    CLI::App* seekCommand = app.add_subcommand("seek", "Seek a track and show the block that follows");
    seekCommand->add_option("FILE", seek.szFile, "The file to demultiplex")->required();
    seekCommand->add_option("--track", seek.nTrack, "The track (its ID)")->required()->check(kTrackID);
    // The validator runs on the text before it is converted, so a negative, endless or
    // trailing-text time is a usage error and never reaches the seek.
    seekCommand->add_option("--to", seek.dbSeconds, "Target time in seconds")->required()->check(kSeekSeconds);
    seekCommand->add_flag("--json", seek.bJson, "One JSON object");
    seekCommand->footer("Example:\n  mp4demux seek movie.mp4 --track 1 --to 12.5");

    BoxesOptions boxes;
    CLI::App* boxesCommand =
        app.add_subcommand("boxes", "The box tree: offsets, sizes, headers, versions, flags and main fields");
    boxesCommand->add_option("FILE", boxes.vFiles, "Files to list")->required();
    boxesCommand->add_flag("--json", boxes.bJson, "One JSON document, children nested in their parents");
    boxesCommand->footer(
        "Example:\n  mp4demux boxes movie.mp4\n  mp4demux boxes --json broken.mp4\n"
        "Several files are listed one after the other (with --json, an array of documents).\n"
        "Boxes that overrun their parent or the file are marked; files the demuxer refuses\n"
        "are listed as far as their boxes go.");

    ReportOptions report;
    CLI::App* reportCommand = app.add_subcommand(
        "report", "One self-contained HTML page: the facts, bit rate, frame sizes, file layout and box tree");
    reportCommand->add_option("FILE", report.szFile, "The file to describe")->required();
    reportCommand->add_option("-o,--output", report.szOutput, "The HTML file to write, - for standard output")
        ->required();
    reportCommand->footer(
        "Example:\n  mp4demux report movie.mp4 -o report.html   # then open report.html in a browser");

    RecoverOptions recover;
    CLI::App* recoverCommand =
        app.add_subcommand("recover", "Rebuild a playable file from a recording whose movie header was never written");
    recoverCommand->add_option("FILE", recover.szFile, "The broken recording (only read)")->required();
    recoverCommand->add_option("-o,--output", recover.szOutput, "The new file")->required();
    recoverCommand->add_option("--reference", recover.szReference,
                               "A healthy file from the same device: its tracks describe the recording's");
    recoverCommand->add_option("--pcm", recover.szPcm,
                               "Sound is PCM of this format (s16le, s16be or u8:RATE:CHANNELS)");
    recoverCommand->add_flag("--faststart", recover.bFaststart, "Put the movie header before the media data");
    recoverCommand->add_flag("--json", recover.bJson, "One JSON object");
    recoverCommand->footer(
        "Example:\n  mp4demux recover cut.mp4 -o fixed.mp4 --reference good.mp4\n"
        "  mp4demux recover cut.mp4 -o fixed.mp4 --pcm s16le:48000:2 --json\n"
        "Exit status: 0 every byte of media data was placed, 3 some bytes were left\n"
        "unassigned (they stay in the new file), 1 nothing could be recovered.");

    FormatsOptions formats;
    CLI::App* formatsCommand = app.add_subcommand("formats", "The plug-in's version and descriptor tables");
    formatsCommand->add_flag("--json", formats.bJson, "One JSON object");
    formatsCommand->footer("Example:\n  mp4demux formats --json");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version come this way too.
        if (error.get_exit_code() == 0) return app.exit(error);
        return UsageError(app, error);
    }
    // This rule depends on how many files were given, so it is checked here by hand after parsing.
    // With another subcommand the list is empty and the test passes.
    if (packets.vFiles.size() > 1 && !packets.bSummary) {
        fmt::print(stderr,
                   "mp4demux: packets: several files only with --summary\nRun 'mp4demux packets --help' "
                   "for the options.\n");
        return kExitUsage;
    }
    // Looks at parsed() first, because the other subcommands leave both the cover flag and the
    // track count unset and would otherwise be refused here.
    if (extractCommand->parsed() && !extract.bCover && extractTrack->count() == 0) {
        fmt::print(stderr,
                   "mp4demux: --track is required (or --cover)\nRun 'mp4demux extract --help' for the options.\n");
        return kExitUsage;
    }
    // Set before the log is opened or a command runs, since the commands ask for the verbosity
    // through Quiet() and Verbose() while they work.
    SetVerbosity(quiet ? Verbosity::kQuiet : verbose ? Verbosity::kVerbose : Verbosity::kNormal);
    // Passed on as separate flags because 0 is accepted for both values and so cannot stand for
    // "not given".
    packets.bHasTrack = packetsTrack->count() > 0;
    packets.bHasLimit = packetsLimit->count() > 0;

    // The plug-in's log is for whoever looks into the plug-in, not the user's terminal:
    // lines about a file's inner workings would mix with the output and the warnings.
    std::unique_ptr<FILE, int (*)(FILE*)> log(nullptr, std::fclose);
    if (!logPath.empty()) {
        // Opened for appending, so earlier runs' lines stay. The owner is declared before the
        // plug-in's pointer and thus destroyed after it, which keeps the file open while the
        // plug-in is being released.
        log.reset(std::fopen(logPath.c_str(), "a"));
        if (!log) {
            fmt::print(stderr, "mp4demux: cannot open the log {}\n", logPath);
            return kExitFailed;
        }
    }
    // A log file wins over --verbose: with both, the lines go to the file only. The lambdas
    // capture nothing so that they can convert to plain function pointers, and the file travels
    // through the sink's context argument instead.
    if (log)
        ZorLogSetSink([](void* file, const char* line) { std::fprintf(static_cast<FILE*>(file), "%s\n", line); },
                      log.get());
    else if (verbose)  // asked for: then the lines go to standard error, marked as the plug-in's
        ZorLogSetSink([](void*, const char* line) { std::fprintf(stderr, "mp4demux: plug-in log: %s\n", line); },
                      nullptr);
    else
        ZorLogSetSink([](void*, const char*) {}, nullptr);

    // Comes before the plug-in is loaded, because recovery is not handed one: it works even where
    // the plug-in library is absent or cannot be loaded.
    if (recoverCommand->parsed()) return RunRecover(recover);

    std::string error;
    std::unique_ptr<Plugin> plugin = Plugin::Load(pluginPath, &error);
    if (!plugin) {
        fmt::print(stderr, "mp4demux: {}\n", error);
        return kExitFailed;
    }
    if (verbose) fmt::print(stderr, "mp4demux: plug-in {} (version {})\n", pluginPath, plugin->Version());
    if (infoCommand->parsed()) return RunInfo(*plugin, info);
    if (packetsCommand->parsed()) return RunPackets(*plugin, packets);
    if (extractCommand->parsed()) return RunExtract(*plugin, extract);
    if (seekCommand->parsed()) return RunSeek(*plugin, seek);
    if (reportCommand->parsed()) return RunReport(*plugin, report);
    if (boxesCommand->parsed()) return RunBoxes(*plugin, boxes);
    // No test is needed here: one subcommand is required and the others have returned above, so
    // only formats is left.
    return RunFormats(*plugin, formats);
}
