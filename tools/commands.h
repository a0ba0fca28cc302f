// The subcommands. Each returns the program's exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/plugin_host.h"

namespace tool {

// 3: the file is cut short (samples missing); what is there was still delivered.
enum ExitStatus { kExitOk = 0, kExitFailed = 1, kExitUsage = 2, kExitIncomplete = 3 };

struct InfoOptions {
    std::vector<std::string> vFiles;
    bool bJson = false;
};

struct PacketsOptions {
    std::string szFile;
    bool bHasTrack = false;
    unsigned int nTrack = 0;
    bool bPerStream = false;
    bool bHasLimit = false;
    long long llLimit = 0;
    bool bSummary = false;
    bool bJson = false;
};

struct ExtractOptions {
    std::string szFile;
    unsigned int nTrack = 0;
    std::string szOutput;  // "-" for stdout
    bool bRaw = false;     // the blocks as delivered, no start codes or ADTS headers
    bool bJson = false;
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
    std::string szFile;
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

// "mp4demux: PATH: reason" on stderr; returns kExitFailed.
int ReportFileError(const std::string& path, const std::string& reason);

}  // namespace tool
