// packets --samples and --timeline (tools/timeline_command.cpp).
#pragma once

#include "tools/commands.h"

namespace tool {

// Every sample of the tables, track by track in decode order, with ffprobe's packet columns.
int PrintSamples(const Plugin& plugin, const DemuxFile& file, const PacketsOptions& options);
// Each track's time line: the edit list explained, where it starts, fragment decode times.
int PrintTimeline(const Plugin& plugin, const DemuxFile& file, const PacketsOptions& options);

}  // namespace tool
