// mp4demux seek: where DemuxSeek lands for a track, and the block that follows there.
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "tools/block_reader.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/text.h"

namespace tool {

// The seek comes before the reader is created on the same open file, and one Next call then
// supplies the block shown as following the point reached. A failure on the way returns through a
// reporting helper before the result is printed.
int RunSeek(const Plugin& plugin, const SeekOptions& options) {
    std::string error;
    std::unique_ptr<DemuxFile> file = DemuxFile::Open(plugin, options.szFile, &error);
    if (!file) return ReportFileError(options.szFile, error);

    const TrackKind* listed = file->FindTrack(options.nTrack);
    if (!listed && !FileHasTrack(plugin, *file, options.nTrack))
        return ReportUnknownTrack(plugin, *file, options.szFile, options.nTrack);
    // A track that FindTrack does not list but the file does have gets a local entry typed as
    // video, with zeros in the remaining fields. It lives at function scope because `track` may
    // refer to it and the reader is given its address.
    TrackKind unlisted = {options.nTrack, AV_STREAM_TYPE_VIDEO, 0, 0.0};
    const TrackKind& track = listed ? *listed : unlisted;

    // The option check keeps the seconds finite and small enough for 64 bits.
    long long target = std::llround(options.dbSeconds * 1e7);
    // The target counts 100-ns units, so 1.5 s is 15000000. A negative result means the seek
    // failed; zero is a valid position.
    long long reached = file->Demux().pfnSeek(file->Handle(), target, 0, options.nTrack);
    if (reached < 0)
        return ReportFileError(options.szFile,
                               fmt::format("track {} cannot seek to {} s", options.nTrack, options.dbSeconds));

    std::unique_ptr<BlockReader> reader = BlockReader::Create(*file, &track, &error);
    if (!reader) return ReportFileError(options.szFile, error);
    Block block;
    bool hasBlock = reader->Next(&block);

    double seconds = static_cast<double>(reached) / 1e7;
    if (options.bJson) {
        Json out = {{"schema_version", kJsonSchemaVersion},
                    {"track_id", options.nTrack},
                    {"target_100ns", target},
                    {"time_100ns", reached},
                    {"time_s", seconds}};
        // No block after the point reached: the member is absent.
        if (hasBlock) {
            Json delivered = BlockJson(block);
            // The outer object already carries the schema version, so the nested block drops its
            // own.
            delivered.erase("schema_version");
            out["block"] = delivered;
        }
        fmt::print("{}\n", JsonLine(out));
    } else {
        fmt::print("track {}: seek to {:.6f} s reached {:.6f} s ({} in 100-ns units)\n", options.nTrack,
                   options.dbSeconds, seconds, reached);
        if (hasBlock)
            fmt::print("{}\n{}\n", BlockTableHeader(), BlockTableLine(block));
        else
            fmt::print("no block follows\n");
    }
    std::fflush(stdout);
    WarnAboutReading(options.szFile, *reader);
    // The result has been printed by now, so incomplete facts change the exit code and not the
    // output.
    if (WarnIfIncomplete(options.szFile, ReadFacts(FactsApi::Find(plugin), *file))) return kExitIncomplete;
    return kExitOk;
}

}  // namespace tool
