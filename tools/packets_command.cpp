// mp4demux packets: every block the plug-in delivers, or one line of totals per track.
#include <zlib.h>

#include <cstdio>
#include <map>

#include <fmt/format.h>

#include "tools/block_reader.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/text.h"
#include "tools/timeline.h"

namespace tool {

namespace {

// Running sums for one track. The checksum starts from zlib's initial value and is carried from
// block to block, so it equals the Adler-32 of the track's taken blocks joined in order, however
// they are cut.
struct TrackTotals {
    unsigned int dwStreamType = 0;
    unsigned int dwFourCC = 0;
    long long llBlocks = 0;
    unsigned long long llBytes = 0;
    unsigned long ulAdler = adler32_z(0, nullptr, 0);
};

// `file` names the file on each line (JSON) or above its lines; empty for a lone file.
void PrintTotals(const std::map<unsigned int, TrackTotals>& totals, bool json, const std::string& file) {
    if (!json && !file.empty()) fmt::print("{}:\n", file);
    for (const auto& [track, t] : totals) {
        if (json) {
            Json line = {{"schema_version", kJsonSchemaVersion}};
            if (!file.empty()) line["file"] = file;
            line.update({{"track_id", track},
                         {"type", StreamTypeName(t.dwStreamType)},
                         {"fourcc", FourCCJson(t.dwFourCC)},
                         {"block_count", t.llBlocks},
                         {"size_bytes", t.llBytes},
                         {"adler32", Hex32(t.ulAdler)}});
            fmt::print("{}\n", JsonLine(line));
        } else
            fmt::print("track {} {} {}: {} blocks, {} bytes, adler32 {}\n", track, StreamTypeName(t.dwStreamType),
                       FourCCText(t.dwFourCC), t.llBlocks, t.llBytes, Hex32(t.ulAdler));
    }
}

// Handles one file: opens it, settles the track, then either hands over to the sample or time line
// listing or reads blocks itself. The returned status is what RunPackets combines.
int PacketsOfFile(const Plugin& plugin, const PacketsOptions& options, const std::string& path, bool several) {
    std::string error;
    std::unique_ptr<DemuxFile> file = DemuxFile::Open(plugin, path, &error);
    if (!file) return ReportFileError(path, error);

    const TrackKind* track = options.bHasTrack ? file->FindTrack(options.nTrack) : nullptr;
    if (options.bHasTrack && !track) {
        // Missing from the probe's list is not yet an error: only a track that FileHasTrack does
        // not find either ends the run, while others go on with a note.
        if (!FileHasTrack(plugin, *file, options.nTrack))
            return ReportUnknownTrack(plugin, *file, path, options.nTrack);
        if (!Quiet())
            fmt::print(stderr, "mp4demux: {}: note: the probe lists no video or audio track {}\n", path,
                       options.nTrack);
    }
    if (options.bSamples) return PrintSamples(plugin, *file, options);
    if (options.bTimeline) return PrintTimeline(plugin, *file, options);
    // A track the probe does not list is still asked for, as a non-sound stream.
    TrackKind unlisted = {options.nTrack, AV_STREAM_TYPE_VIDEO, 0, 0.0};
    // Without --per-stream this stays null and the reader is not tied to one track; the loop below
    // then picks out the wanted one.
    const TrackKind* stream = options.bPerStream ? (track ? track : &unlisted) : nullptr;

    std::unique_ptr<BlockReader> reader = BlockReader::Create(*file, stream, &error);
    if (!reader) return ReportFileError(path, error);

    bool table = !options.bJson && !options.bSummary;
    if (table) fmt::print("{}\n", BlockTableHeader());
    std::map<unsigned int, TrackTotals> totals;
    long long taken = 0;
    Block block;
    // The limit is tested before Next, so no block is read once it is reached. Blocks of other
    // tracks are skipped before counting: "--track 1 --limit 10" gives ten blocks of track 1,
    // however many others lie between.
    while ((!options.bHasLimit || taken < options.llLimit) && reader->Next(&block)) {
        if (options.bHasTrack && block.nTrack != options.nTrack) continue;
        ++taken;
        if (options.bSummary) {
            TrackTotals& t = totals[block.nTrack];
            // The track's first block supplies type and code. The test uses the block count and
            // not the bytes, so an empty first block counts as well.
            if (t.llBlocks == 0) {
                t.dwStreamType = block.dwStreamType;
                t.dwFourCC = block.dwFourCC;
            }
            ++t.llBlocks;
            t.llBytes += block.nSize;
            t.ulAdler = adler32_z(t.ulAdler, block.pData, block.nSize);
        } else if (options.bJson) {
            fmt::print("{}\n", JsonLine(BlockJson(block)));
        } else {
            fmt::print("{}\n", BlockTableLine(block));
        }
    }
    if (options.bSummary) PrintTotals(totals, options.bJson, several ? path : std::string());
    // Standard output is buffered, so it is flushed here to keep the warnings below from appearing
    // ahead of the listing.
    std::fflush(stdout);
    WarnAboutReading(path, *reader);
    // Completeness is judged from the file's facts and not from the blocks read, so a run stopped
    // early by --limit can still report a file that is cut short.
    if (WarnIfIncomplete(path, ReadFacts(FactsApi::Find(plugin), *file))) return kExitIncomplete;
    return kExitOk;
}

}  // namespace

// A file that fails does not stop the ones after it. Failure outranks incompleteness whatever the
// order: one file cut short and another that cannot be opened give kExitFailed.
int RunPackets(const Plugin& plugin, const PacketsOptions& options) {
    const bool several = options.vFiles.size() > 1;
    bool failed = false, incomplete = false;
    for (size_t i = 0; i < options.vFiles.size(); ++i) {
        // The blank line parts the files' text blocks. It is left out for JSON, where each line
        // must be an object.
        if (several && !options.bJson && i > 0) fmt::print("\n");
        int status = PacketsOfFile(plugin, options, options.vFiles[i], several);
        failed = failed || status == kExitFailed;
        incomplete = incomplete || status == kExitIncomplete;
    }
    return failed ? kExitFailed : incomplete ? kExitIncomplete : kExitOk;
}

}  // namespace tool
