// The subcommands. Each returns the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/plugin_host.h"

namespace tool {

// 3: the file is cut short (samples missing); what is there was still delivered.
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitIncomplete = 3 };

// How much goes to standard error besides the errors themselves: --quiet keeps notes,
// warnings, summaries and the progress bar off it; --verbose adds what was loaded and
// read, and the plug-in's log lines.
enum class Verbosity { kQuiet, kNormal, kVerbose };
void SetVerbosity(Verbosity verbosity);
bool Quiet();
bool Verbose();

struct InfoOptions {
    std::vector<std::string> vFiles;
    bool bJson = false;
};

struct PacketsOptions {
    std::vector<std::string> vFiles;  // several only with --summary
    bool bHasTrack = false;
    unsigned int nTrack = 0;
    bool bPerStream = false;
    bool bHasLimit = false;
    long long llLimit = 0;
    bool bSummary = false;
    bool bJson = false;
    bool bSamples = false;   // the tables' samples with ffprobe's packet columns
    bool bTimeline = false;  // each track's time line
};

struct ExtractOptions {
    std::string szFile;
    unsigned int nTrack = 0;
    std::string szOutput;  // "-" for stdout
    bool bRaw = false;     // the blocks as delivered, no start codes or ADTS headers
    bool bJson = false;
    bool bCover = false;  // the file's cover picture instead of a track
};

struct SeekOptions {
    std::string szFile;
    unsigned int nTrack = 0;
    double dbSeconds = 0;
    bool bJson = false;
};

struct ReportOptions {
    std::string szFile;
    std::string szOutput;  // "-" for stdout
};

struct BoxesOptions {
    std::vector<std::string> vFiles;
    bool bJson = false;
};

struct RecoverOptions {
    std::string szFile;
    std::string szOutput;
    std::string szReference;  // empty: none
    std::string szPcm;        // "s16le:48000:2", empty: none
    bool bFaststart = false;
    bool bJson = false;
};

struct FormatsOptions {
    bool bJson = false;
};

int RunInfo(const Plugin& plugin, const InfoOptions& options);
int RunPackets(const Plugin& plugin, const PacketsOptions& options);
int RunExtract(const Plugin& plugin, const ExtractOptions& options);
int RunSeek(const Plugin& plugin, const SeekOptions& options);
int RunBoxes(const Plugin& plugin, const BoxesOptions& options);
int RunFormats(const Plugin& plugin, const FormatsOptions& options);
int RunReport(const Plugin& plugin, const ReportOptions& options);
// Needs no plug-in: the input has no movie header for it to read.
int RunRecover(const RecoverOptions& options);

// "mp4demux: PATH: reason" on stderr; returns kExitFailed.
int ReportFileError(const std::string& path, const std::string& reason);

// Whether the file has a track with this ID: one the probe lists, or, with the facts
// extension, any track of the movie (text and data tracks too).
bool FileHasTrack(const Plugin& plugin, const DemuxFile& file, unsigned int id);
// The one error for a track the file does not have; returns kExitFailed.
int ReportUnknownTrack(const Plugin& plugin, const DemuxFile& file, const std::string& path, unsigned int id);

}  // namespace tool
