/*
 * Keeps the verbosity setting the subcommands share, words their file errors and finds out which
 * track IDs a file has. TrackIDs merges the IDs the demuxer lists with those of the facts
 * extension. The existence check and the unknown-track error both use it, so they agree on what
 * exists.
 */
#include "tools/commands.h"

#include <cstdio>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "tools/facts.h"

namespace tool {

namespace {

Verbosity g_verbosity = Verbosity::kNormal;

std::set<unsigned int> TrackIDs(const Plugin& plugin, const DemuxFile& file) {
    std::set<unsigned int> ids;
    for (const TrackKind& track : file.Tracks()) ids.insert(track.dwID);
    FileFacts facts = ReadFacts(FactsApi::Find(plugin), file);
    for (const TrackFactsAndEdits& track : facts.vTracks) ids.insert(track.stFacts.nTrackID);
    return ids;
}

}  // namespace

void SetVerbosity(Verbosity verbosity) { g_verbosity = verbosity; }
bool Quiet() { return g_verbosity == Verbosity::kQuiet; }
bool Verbose() { return g_verbosity == Verbosity::kVerbose; }

int ReportFileError(const std::string& path, const std::string& reason) {
    std::fflush(stdout);
    // The host's file stream already names the file in its reasons.
    std::string prefix = path + ": ";
    // For a.mp4, the reason "a.mp4: not found" is printed as it stands, while "not found" gets
    // "a.mp4: " put in front.
    bool named = reason.compare(0, prefix.size(), prefix) == 0;
    fmt::print(stderr, "mp4demux: {}{}\n", named ? "" : prefix, reason);
    return kExitFailed;
}

bool FileHasTrack(const Plugin& plugin, const DemuxFile& file, unsigned int id) {
    return TrackIDs(plugin, file).count(id) > 0;
}

int ReportUnknownTrack(const Plugin& plugin, const DemuxFile& file, const std::string& path, unsigned int id) {
    std::set<unsigned int> ids = TrackIDs(plugin, file);
    // An empty set has its own wording, since the list would end in nothing.
    if (ids.empty()) return ReportFileError(path, fmt::format("no track {}: the file has no tracks", id));
    return ReportFileError(path, fmt::format("no track {}: the file's tracks are {}", id, fmt::join(ids, ", ")));
}

}  // namespace tool
