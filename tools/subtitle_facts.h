// Subtitles, captions and timed metadata as the tool shows them: the plug-in's timed
// facts (Mp4GetTimedTrackFacts, Mp4GetMetadataKey, Mp4GetEventMessage) read once per
// file, printed for people and added to the JSON facts.
#pragma once

#include <map>
#include <vector>

#include "plugin/mp4_facts.h"
#include "tools/plugin_host.h"
#include "tools/text.h"

namespace tool {

struct TimedTrack {
    MP4_TIMED_TRACK_FACTS stFacts;
    std::vector<MP4_METADATA_KEY> vKeys;
};

struct TimedFacts {
    std::map<unsigned int, TimedTrack> mapTracks;  // by track ID; empty with an older plug-in
    std::vector<MP4_EVENT_MESSAGE> vEvents;
};

// `trackIDs`: the tracks to ask for (those of the file's facts).
TimedFacts ReadTimedFacts(const Plugin& plugin, const DemuxFile& file, const std::vector<unsigned int>& trackIDs);

// Named rows of the track's subtitles, captions or metadata; none when it has none.
FactRows TimedTrackRows(const TimedFacts& facts, unsigned int trackID);
// One row per event message.
FactRows EventMessageRows(const TimedFacts& facts);

// Adds "timed" and "captions" objects to the tracks of `factsJson` (the file's facts
// object with its "tracks") and the "event_messages" array; what is absent stays absent.
void AddTimedJson(const TimedFacts& facts, Json* factsJson);

}  // namespace tool
