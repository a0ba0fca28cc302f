// packets --samples and --timeline (tools/timeline_command.cpp).
#pragma once

#include "tools/commands.h"

#include <vector>

#include "tools/facts.h"

namespace tool {

// A video track whose first presented sample (after the edit list) is not a key frame: a
// player starting there shows nothing, or garbage, until the next one.
struct FirstPresented {
    unsigned int nTrackID;
    unsigned int nSample;
    long long llTime;  // 100-ns
    bool bRecoveryPoint;
};
std::vector<FirstPresented> FirstPresentedNotKey(const Plugin& plugin, const DemuxFile& file, const FileFacts& facts);

// Every sample of the tables, track by track in decode order, with ffprobe's packet columns.
int PrintSamples(const Plugin& plugin, const DemuxFile& file, const PacketsOptions& options);
// Each track's time line: the edit list explained, where it starts, fragment decode times.
int PrintTimeline(const Plugin& plugin, const DemuxFile& file, const PacketsOptions& options);

}  // namespace tool
