/*
 * Gathers the plug-in's facts about subtitle, caption and timed metadata tracks and turns them
 * into text rows and JSON. ReadTimedFacts makes the plug-in calls and fills a TimedFacts; the row
 * and JSON functions work from that result alone, so it has to be filled first. Track facts are
 * looked up by track ID, while event messages belong to the whole file and form one list. The
 * plug-in's functions are found by name, and one that it lacks leaves its part of the result
 * empty.
 */
#include "tools/subtitle_facts.h"

#include <fmt/format.h>

#include "tools/facts.h"

namespace tool {

namespace {

// A file has a few keys; a key table longer than this is shown in part.
const unsigned int kMaxKeysShown = 1024;
// There is no event count to ask for, so this also bounds the loop that reads events until the
// plug-in refuses an index.
const unsigned int kMaxEventsShown = 10000;

// The caller supplies the type through decltype of the declared function, so the cast is only
// right while the name and the declaration belong together. A null result has to be tested before
// the call.
template <typename Function>
Function Find(const Plugin& plugin, const char* name) {
    return reinterpret_cast<Function>(plugin.Symbol(name));
}

// These words serve both the printed rows and the "kind" member of the JSON, so changing one
// changes the JSON output too.
const char* KindName(int kind) {
    switch (kind) {
        case MP4_TIMED_SUBTITLES: return "subtitles";
        case MP4_TIMED_CAPTIONS: return "captions";
        case MP4_TIMED_METADATA: return "metadata";
        default: return "";
    }
}

// The well-known types of QuickTime metadata values that camera tracks use.
std::string DataTypeName(unsigned int type) {
    switch (type) {
        // The empty text makes TimedTrackRows leave out the parentheses after the key.
        case 0: return {};
        case 1: return "UTF-8";
        case 2: return "UTF-16";
        case 21: return "signed integer";
        case 22: return "unsigned integer";
        case 23: return "float32";
        case 24: return "float64";
        case 27: return "binary";
        case 70: return "point (float32 x, y)";
        case 71: return "size (float32 w, h)";
        case 72: return "rectangle (float32 x, y, w, h)";
        default: return fmt::format("type {}", type);
    }
}

std::string EventTime(const MP4_EVENT_MESSAGE& e) {
    std::string time = fmt::format("{} {}", e.nVersion == 0 ? "delta" : "at", e.llTime);
    if (e.nTimescale) time += fmt::format(" ({:.3f} s)", static_cast<double>(e.llTime) / e.nTimescale);
    return time;
}

}  // namespace

TimedFacts ReadTimedFacts(const Plugin& plugin, const DemuxFile& file, const std::vector<unsigned int>& trackIDs) {
    TimedFacts facts;
    auto track = Find<decltype(&Mp4GetTimedTrackFacts)>(plugin, "Mp4GetTimedTrackFacts");
    auto key = Find<decltype(&Mp4GetMetadataKey)>(plugin, "Mp4GetMetadataKey");
    auto event = Find<decltype(&Mp4GetEventMessage)>(plugin, "Mp4GetEventMessage");
    for (unsigned int id : trackIDs) {
        TimedTrack timed;
        timed.stFacts = MP4_TIMED_TRACK_FACTS{};
        // The size field is set before the call so that the plug-in can tell which layout of the
        // record it is given.
        timed.stFacts.cbSize = sizeof(MP4_TIMED_TRACK_FACTS);
        // A track without facts gets no map entry, and the functions below take a missing entry as
        // nothing to show.
        if (!track || !track(file.Handle(), id, &timed.stFacts)) continue;
        // The track's facts are kept even when the plug-in has no key function; the key list then
        // stays empty. A key that cannot be read is skipped and the next index is tried.
        for (unsigned int i = 0; key && i < timed.stFacts.nKeyCount && i < kMaxKeysShown; ++i) {
            MP4_METADATA_KEY listed = {};
            listed.cbSize = sizeof(listed);
            if (key(file.Handle(), id, i, &listed)) timed.vKeys.push_back(listed);
        }
        facts.mapTracks[id] = timed;
    }
    for (unsigned int i = 0; event && i < kMaxEventsShown; ++i) {
        MP4_EVENT_MESSAGE message = {};
        message.cbSize = sizeof(message);
        // Unlike a key, the first event that is refused ends the list, because that is the only
        // sign of its end.
        if (!event(file.Handle(), i, &message)) break;
        facts.vEvents.push_back(message);
    }
    return facts;
}

// Builds two independent groups: the rows of a timed track, and the closed captions row. A track
// whose kind is MP4_TIMED_NONE can still get the second, since captions in SEI travel inside video
// samples.
FactRows TimedTrackRows(const TimedFacts& facts, unsigned int trackID) {
    FactRows rows;
    auto found = facts.mapTracks.find(trackID);
    if (found == facts.mapTracks.end()) return rows;
    const MP4_TIMED_TRACK_FACTS& t = found->second.stFacts;
    if (t.nKind != MP4_TIMED_NONE) {
        std::string kind = t.bChapterTrack ? "chapter titles" : KindName(t.nKind);
        kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
        AddRow(&rows, kind, fmt::format("{} ({})", FieldText(t.szFormatName), CodeText(t.dwFormat)));
        const char* unit = t.nKind == MP4_TIMED_SUBTITLES ? "cues" : "samples";
        // A complete count stands alone, as "12". When counting stopped early the limit is added,
        // as in "12 cues in the first 65,536 samples".
        AddRow(&rows, t.nKind == MP4_TIMED_SUBTITLES ? "Cues" : "Timed samples",
               fmt::format("{}{}", t.nCueCount,
                           t.bCuesCounted ? "" : fmt::format(" {} in the first 65,536 samples", unit)));
        AddRow(&rows, "Font", FieldText(t.szFontName));
        AddRow(&rows, "Namespace", FieldText(t.szNamespace));
        AddRow(&rows, "Schema location", FieldText(t.szSchemaLocation));
        AddRow(&rows, "MIME types", FieldText(t.szMimeTypes));
        AddRow(&rows, "Content encoding", FieldText(t.szContentEncoding));
        AddRow(&rows, "WebVTT header", FieldText(t.szWebVttConfig));
        AddRow(&rows, "WebVTT label", FieldText(t.szWebVttLabel));
        for (size_t i = 0; i < found->second.vKeys.size(); ++i) {
            const MP4_METADATA_KEY& k = found->second.vKeys[i];
            std::string type = DataTypeName(k.nDataType);
            // Only the first key carries the label; the following rows leave it blank and so read
            // as one list.
            AddRow(&rows, i == 0 ? "Keys" : "",
                   fmt::format("{}: {} {}{}", k.nLocalId, CodeText(k.dwNamespace), FieldText(k.szKey),
                               type.empty() ? "" : " (" + type + ")"));
        }
    }
    if (t.nCaptionSamples) {
        // The name depends on which of the two pair counts are nonzero, and both are named when
        // both are.
        std::string kinds = t.nCea608Pairs && t.nCea708Pairs ? "CEA-608 and CEA-708"
                            : t.nCea708Pairs                 ? "CEA-708"
                                                             : "CEA-608";
        AddRow(&rows, "Closed captions",
               fmt::format("{} in SEI (GA94), in {} of the first {} samples: {} CEA-608 and {} "
                           "CEA-708 byte pairs",
                           kinds, t.nCaptionSamples, t.nCaptionScannedSamples, t.nCea608Pairs, t.nCea708Pairs));
    }
    return rows;
}

FactRows EventMessageRows(const TimedFacts& facts) {
    FactRows rows;
    for (const MP4_EVENT_MESSAGE& e : facts.vEvents) {
        std::string value = FieldText(e.szValue);
        // The label holds the offset of the message, which tells apart events with the same scheme
        // and ID. A duration of 0xFFFFFFFF is the format's mark for unknown and is not printed as
        // a number.
        AddRow(&rows, fmt::format("emsg at {}", e.llOffset),
               fmt::format("v{} {}{}, id {}, {}, duration {}, {} bytes", e.nVersion, FieldText(e.szSchemeIdUri),
                           value.empty() ? "" : " = " + value, e.nId, EventTime(e),
                           e.nEventDuration == 0xFFFFFFFFu ? std::string("unknown") : std::to_string(e.nEventDuration),
                           e.llMessageBytes));
    }
    return rows;
}

void AddTimedJson(const TimedFacts& facts, Json* factsJson) {
    // Without a "tracks" member the per-track part is skipped, but the event messages are still
    // added.
    if (factsJson->contains("tracks")) {
        for (Json& track : (*factsJson)["tracks"]) {
            // A track object without an ID is looked up as 0.
            auto found = facts.mapTracks.find(track.value("id", 0U));
            if (found == facts.mapTracks.end()) continue;
            const MP4_TIMED_TRACK_FACTS& t = found->second.stFacts;
            if (t.nKind != MP4_TIMED_NONE) {
                Json timed = {{"kind", KindName(t.nKind)},
                              {"format", FourCCJson(t.dwFormat)},
                              {"format_name", FieldText(t.szFormatName)},
                              {t.nKind == MP4_TIMED_SUBTITLES ? "cue_count" : "sample_count", t.nCueCount},
                              {"all_samples_counted", t.bCuesCounted != 0}};
                if (t.bChapterTrack) timed["chapter_track"] = true;
                const std::pair<const char*, std::string> texts[] = {
                    {"font", FieldText(t.szFontName)},
                    {"namespace", FieldText(t.szNamespace)},
                    {"schema_location", FieldText(t.szSchemaLocation)},
                    {"mime_types", FieldText(t.szMimeTypes)},
                    {"content_encoding", FieldText(t.szContentEncoding)},
                    {"webvtt_header", FieldText(t.szWebVttConfig)},
                    {"webvtt_label", FieldText(t.szWebVttLabel)}};
                // Empty texts are left out, so a reader of the JSON tests for the member and not
                // for an empty string.
                for (const auto& text : texts)
                    if (!text.second.empty()) timed[text.first] = text.second;
                if (!found->second.vKeys.empty()) {
                    Json keys = Json::array();
                    for (const MP4_METADATA_KEY& k : found->second.vKeys) {
                        Json key = {{"local_id", k.nLocalId},
                                    {"namespace", FourCCJson(k.dwNamespace)},
                                    {"key", FieldText(k.szKey)}};
                        if (k.nDataType) key["data_type"] = k.nDataType;
                        keys.push_back(key);
                    }
                    timed["keys"] = keys;
                }
                track["timed"] = timed;
            }
            // The test is on samples scanned, not on captions found: a scanned track without
            // captions is reported with zero counts here, while TimedTrackRows prints no row for
            // it.
            if (t.nCaptionScannedSamples)
                track["sei_captions"] = {{"scanned_samples", t.nCaptionScannedSamples},
                                         {"samples_with_captions", t.nCaptionSamples},
                                         {"cea608_pairs", t.nCea608Pairs},
                                         {"cea708_pairs", t.nCea708Pairs}};
        }
    }
    if (facts.vEvents.empty()) return;
    Json events = Json::array();
    for (const MP4_EVENT_MESSAGE& e : facts.vEvents) {
        Json event = {{"offset", e.llOffset},
                      {"version", e.nVersion},
                      {"scheme_id_uri", FieldText(e.szSchemeIdUri)},
                      {"value", FieldText(e.szValue)},
                      {"timescale", e.nTimescale},
                      {e.nVersion == 0 ? "presentation_time_delta" : "presentation_time", e.llTime}};
        // The seconds are added beside the raw time under a name that follows the version, and
        // only when there is a timescale to divide by.
        if (e.nTimescale)
            event[e.nVersion == 0 ? "presentation_time_delta_s" : "presentation_time_s"] =
                static_cast<double>(e.llTime) / e.nTimescale;
        if (e.nEventDuration != 0xFFFFFFFFu) event["event_duration"] = e.nEventDuration;
        event["id"] = e.nId;
        event["message_bytes"] = e.llMessageBytes;
        events.push_back(event);
    }
    (*factsJson)["event_messages"] = events;
}

}  // namespace tool
