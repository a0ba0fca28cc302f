// mp4demux packets --samples and --timeline: each track's samples as the tables give them,
// with the columns ffprobe -show_packets prints, and each track's time line explained: its
// edit list, where its first picture or sound is presented, and where fragment decode
// times (tfdt) disagree with the durations.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "plugin/mp4_timeline.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/text.h"
#include "tools/timeline.h"

namespace tool {

namespace {

// Entry points looked up by name, so either can be null. The public functions below give up
// without pfnSamples; pfnFragment is optional, and without it TimelineOf leaves the fragment count
// at 0.
struct TimelineApi {
    decltype(&Mp4GetSamplesEx) pfnSamples = nullptr;
    decltype(&Mp4GetTrackFragment) pfnFragment = nullptr;
    static TimelineApi Find(const Plugin& plugin) {
        TimelineApi api;
        api.pfnSamples = reinterpret_cast<decltype(&Mp4GetSamplesEx)>(plugin.Symbol("Mp4GetSamplesEx"));
        api.pfnFragment = reinterpret_cast<decltype(&Mp4GetTrackFragment)>(plugin.Symbol("Mp4GetTrackFragment"));
        return api;
    }
};

// A timescale of 0 gives 0.0 instead of a division by zero. 3003 ticks at 90000 give about 0.0334.
double Seconds(long long ticks, unsigned int timescale) {
    return timescale ? static_cast<double>(ticks) / timescale : 0.0;
}

// ffprobe's flags: K a key frame, D discarded (C, corrupt, is never set here).
std::string FlagsText(const MP4_SAMPLE_FACTS2& s) {
    return fmt::format("{}{}_", s.bKeyFrame ? 'K' : '_', s.bDiscard ? 'D' : '_');
}

// Calls `each` with every sample of the track, in decode order.
template <typename Each>
void ForEachSample(const TimelineApi& api, const DemuxFile& file, unsigned int trackID, Each each) {
    // One buffer serves every batch, so the reference handed to `each` holds good during that call
    // alone; a callback that wants to keep a sample must copy it, as TimelineOf does with stFirst.
    std::vector<MP4_SAMPLE_FACTS2> samples(4096);
    unsigned int first = 0;
    for (;;) {
        // Set again before every batch, because the previous call wrote its results into this same
        // record.
        samples[0].cbSize = sizeof(MP4_SAMPLE_FACTS2);
        const int got = api.pfnSamples(file.Handle(), trackID, first, samples.data(), static_cast<int>(samples.size()));
        for (int i = 0; i < got; ++i) each(samples[static_cast<size_t>(i)]);
        // A batch that is not full is the last one: 10000 samples arrive as 4096, 4096 and 1808. A
        // track of exactly 4096 takes a second call, which yields nothing. A negative result ends
        // the walk the same way as an empty one.
        if (got <= 0 || static_cast<size_t>(got) < samples.size()) return;
        first += static_cast<unsigned int>(got);
    }
}

// One line per sample: written directly, as a long track has a great many of them; every
// value is a number, a boolean or a plain ASCII string, so nothing needs escaping.
std::string SampleJsonLine(const MP4_SAMPLE_FACTS2& s, unsigned int trackID, unsigned int timescale) {
    // The record's flags are integers, which would print as 0 and 1 rather than as JSON booleans.
    auto flag = [](int value) { return value ? "true" : "false"; };
    // Doubled braces are fmt's escape for a literal one. The object is left open here so that the
    // optional members can follow, and the return statement closes it. The times pass through Json
    // so that doubles look as they do in the lines JsonLine writes. Arguments must stay in the
    // order of the placeholders.
    std::string line = fmt::format(
        "{{\"schema_version\": {}, \"track_id\": {}, \"sample\": {}, \"pts\": {}, \"pts_time\": {}, \"dts\": {}, "
        "\"dts_time\": {}, "
        "\"duration\": {}, \"duration_time\": {}, \"size\": {}, \"pos\": {}, \"flags\": \"{}\", \"key\": {}, "
        "\"discard\": {}, \"composition_time\": {}, \"composition_offset\": {}, \"recovery_point\": {}, "
        "\"leading\": {}, \"description_index\": {}",
        kJsonSchemaVersion, trackID, s.nSample, s.llPresentationTicks,
        Json(Seconds(s.llPresentationTicks, timescale)).dump(), s.llDecodeTime,
        Json(Seconds(s.llDecodeTime, timescale)).dump(), s.nDuration, Json(Seconds(s.nDuration, timescale)).dump(),
        s.nSize, s.llOffset, FlagsText(s), flag(s.bKeyFrame), flag(s.bDiscard), s.llCompositionTime,
        s.nCompositionOffset, flag(s.bRecoveryPoint), flag(s.bLeading), s.nDescriptionIndex);
    // Members from here on are written when nonzero; a reader should take a missing one as zero or
    // false.
    if (s.dwSampleFlags) line += fmt::format(", \"sample_flags\": \"{}\"", Hex32(s.dwSampleFlags));
    if (s.nRollDistance) line += fmt::format(", \"roll_distance\": {}", s.nRollDistance);
    if (s.bMissing) line += ", \"missing\": true";
    return line + "}";
}

}  // namespace

int PrintSamples(const Plugin& plugin, const DemuxFile& file, const PacketsOptions& options) {
    const TimelineApi api = TimelineApi::Find(plugin);
    const FileFacts facts = ReadFacts(FactsApi::Find(plugin), file);
    // The track list comes from the facts, so both are needed. Checking before the heading is
    // printed keeps standard output empty on failure.
    if (!api.pfnSamples || !facts.bValid) {
        fmt::print(stderr, "mp4demux: the plug-in lists no samples (it lacks Mp4GetSamplesEx)\n");
        return kExitFailed;
    }
    // The column widths repeat those of the row format below; change the two together.
    if (!options.bJson)
        fmt::print("{:>5} {:>8} {:>12} {:>12} {:>12} {:>8} {:>10} {:>12} {:>5} {:>4}\n", "track", "sample", "dts",
                   "pts", "cts", "duration", "size", "pos", "flags", "desc");
    // Counts across tracks, so the limit covers the whole listing: with a limit of 10 and two
    // tracks of 8 samples, the first prints 8 and the second 2.
    long long taken = 0;
    for (const TrackFactsAndEdits& track : facts.vTracks) {
        const unsigned int id = track.stFacts.nTrackID;
        if (options.bHasTrack && id != options.nTrack) continue;
        const unsigned int timescale = track.stFacts.nMediaTimescale;
        ForEachSample(api, file, id, [&](const MP4_SAMPLE_FACTS2& s) {
            // Leaves the lambda, not the walk: ForEachSample still goes through the remaining
            // samples, which then print nothing.
            if (options.bHasLimit && taken >= options.llLimit) return;
            ++taken;
            if (options.bJson)
                fmt::print("{}\n", SampleJsonLine(s, id, timescale));
            else
                fmt::print("{:>5} {:>8} {:>12} {:>12} {:>12} {:>8} {:>10} {:>12} {:>5} {:>4}\n", id, s.nSample,
                           s.llDecodeTime, s.llPresentationTicks, s.llCompositionTime, s.nDuration, s.nSize, s.llOffset,
                           FlagsText(s), s.nDescriptionIndex);
        });
    }
    std::fflush(stdout);
    return kExitOk;
}

namespace {

// What one pass over a track yields, independent of the output form; the text, the JSON and the
// key frame check all read from it. stFirst has meaning only while bHasFirst is set, which it is
// not for an empty track or one whose samples are all discarded. vDisagreeing holds a subset of
// the nFragments fragments.
struct TrackTimeline {
    unsigned int nTrackID = 0;
    unsigned int dwHandler = 0;
    unsigned int nTimescale = 0;
    unsigned int nSamples = 0;
    unsigned int nDiscarded = 0;
    bool bHasFirst = false;
    MP4_SAMPLE_FACTS2 stFirst{};  // the sample presented first, among those not discarded
    int nLowestOffset = 0, nHighestOffset = 0;
    std::vector<MP4_TRACK_FRAGMENT> vDisagreeing;
    unsigned int nFragments = 0;
};

// Reads the samples once, keeping running totals instead of the samples themselves, then asks for
// the track's fragments one by one. The caller must have checked pfnSamples, which is called here
// without a test.
TrackTimeline TimelineOf(const TimelineApi& api, const DemuxFile& file, const TrackFactsAndEdits& track) {
    TrackTimeline out;
    out.nTrackID = track.stFacts.nTrackID;
    out.dwHandler = track.stFacts.dwHandlerType;
    out.nTimescale = track.stFacts.nMediaTimescale;
    // Makes the first sample seed both bounds. Starting from the default 0 instead would report
    // offsets of 1001 to 3003 as 0 to 3003.
    bool first = true;
    ForEachSample(api, file, out.nTrackID, [&](const MP4_SAMPLE_FACTS2& s) {
        ++out.nSamples;
        out.nLowestOffset = first ? s.nCompositionOffset : std::min(out.nLowestOffset, s.nCompositionOffset);
        out.nHighestOffset = first ? s.nCompositionOffset : std::max(out.nHighestOffset, s.nCompositionOffset);
        first = false;
        // Comes after the count and the offset range, so discarded samples are part of both, but
        // ahead of the search for the first presented sample, which they must not win.
        if (s.bDiscard) {
            ++out.nDiscarded;
            return;
        }
        // Decode order is not presentation order, so every kept sample is compared: with
        // presentation ticks 2002, 0, 1001 the second sample wins. The strict comparison keeps the
        // earlier one in decode order on a tie.
        if (!out.bHasFirst || s.llPresentationTicks < out.stFirst.llPresentationTicks) {
            out.stFirst = s;
            out.bHasFirst = true;
        }
    });
    if (api.pfnFragment) {
        MP4_TRACK_FRAGMENT fragment{};
        fragment.cbSize = sizeof(fragment);
        // The index runs until the call reports failure, which ends the list. The total is taken
        // from each record, so it stays 0 for a track that has no fragments.
        for (unsigned int i = 0; api.pfnFragment(file.Handle(), out.nTrackID, i, &fragment); ++i) {
            out.nFragments = fragment.nFragmentCount;
            // Without a decode time of its own a fragment has nothing to compare, so it is not
            // listed as disagreeing.
            if (fragment.bHasDecodeTime && fragment.llDecodeTimeGap != 0) out.vDisagreeing.push_back(fragment);
            fragment.cbSize = sizeof(fragment);
        }
    }
    return out;
}

double Milliseconds(long long ticks, unsigned int timescale) { return Seconds(ticks, timescale) * 1000.0; }

// The first edit that plays media, or null.
const MP4_EDIT* FirstMediaEdit(const TrackFactsAndEdits& track) {
    // A media time of -1 marks an empty edit, which presents nothing for its duration. The result
    // points into track.vEdits and is valid only as long as that vector is unchanged.
    for (const MP4_EDIT& edit : track.vEdits)
        if (edit.llMediaTime != -1) return &edit;
    return nullptr;
}

// Builds one track's line. Members that do not apply are left out rather than written as null, so
// a reader has to test for their presence.
Json TimelineJson(const TrackTimeline& t, const TrackFactsAndEdits& track, unsigned int movieTimescale) {
    Json line = Json::object();
    line.update({{"schema_version", kJsonSchemaVersion},
                 {"track_id", t.nTrackID},
                 {"handler", FourCCJson(t.dwHandler)},
                 {"timescale", t.nTimescale},
                 {"samples", t.nSamples},
                 {"discarded_samples", t.nDiscarded}});
    Json edits = Json::array();
    // Edits follow one another without gaps, so each starts at the sum of the durations before it.
    // With a movie timescale of 1000, an empty edit of 500 puts the next one at start_ms 500.
    long long start = 0;
    for (const MP4_EDIT& edit : track.vEdits) {
        // Segment durations count in the movie's timescale, media times in the track's own;
        // swapping the two would scale the results wrongly.
        Json e = {{"start_ms", Milliseconds(start, movieTimescale)},
                  {"duration_ms", Milliseconds(static_cast<long long>(edit.llSegmentDuration), movieTimescale)}};
        if (edit.llMediaTime == -1)
            e["empty"] = true;
        else
            e["media_time_ms"] = Milliseconds(edit.llMediaTime, t.nTimescale);
        edits.push_back(e);
        start += static_cast<long long>(edit.llSegmentDuration);
    }
    line["edits"] = edits;
    // Written unconverted, in ticks of the track's timescale, and also when it is 0; the text form
    // shows it only above 0.
    if (const MP4_EDIT* media = FirstMediaEdit(track); media && t.dwHandler == MP4_FOURCC('s', 'o', 'u', 'n'))
        line["priming_samples"] = media->llMediaTime;
    if (t.nHighestOffset != 0 || t.nLowestOffset != 0) {
        line["composition_offset_min"] = t.nLowestOffset;
        line["composition_offset_max"] = t.nHighestOffset;
    }
    if (t.bHasFirst) {
        line["first_presented_sample"] = t.stFirst.nSample;
        // Presentation time is in units of 100 ns, 10000 to the millisecond: 333667 becomes
        // 33.3667.
        line["first_presented_ms"] = static_cast<double>(t.stFirst.llPresentationTime) / 10000.0;
        line["first_presented_key"] = t.stFirst.bKeyFrame != 0;
    }
    // Left out when no fragments were reported. When present, an empty tfdt_disagreements array
    // means that no fragment showed a nonzero gap.
    if (t.nFragments) {
        line["fragments"] = t.nFragments;
        Json disagree = Json::array();
        for (const MP4_TRACK_FRAGMENT& f : t.vDisagreeing)
            disagree.push_back({{"sequence", f.nSequenceNumber},
                                {"moof_offset", f.llMoofOffset},
                                {"first_sample", f.nFirstSample},
                                {"samples", f.nSampleCount},
                                {"tfdt", f.llDecodeTime},
                                {"summed", f.llSummedDecodeTime},
                                {"gap", f.llDecodeTimeGap},
                                {"gap_ms", Milliseconds(f.llDecodeTimeGap, t.nTimescale)}});
        line["tfdt_disagreements"] = disagree;
    }
    return line;
}

// The same facts as TimelineJson, for people: a heading for the track, then indented lines, most
// of which appear only when there is something to tell.
void PrintTrackTimeline(const TrackTimeline& t, const TrackFactsAndEdits& track, unsigned int movieTimescale) {
    fmt::print("track {} {}, timescale {}, {} samples\n", t.nTrackID, FourCCText(t.dwHandler), t.nTimescale,
               t.nSamples);
    if (track.vEdits.empty()) {
        fmt::print("  no edit list: samples are presented at their composition times\n");
    } else {
        fmt::print("  edit list of {} edit{}:\n", track.vEdits.size(), track.vEdits.size() == 1 ? "" : "s");
        for (const MP4_EDIT& edit : track.vEdits) fmt::print("    {}\n", EditText(edit, movieTimescale, t.nTimescale));
        if (track.vEdits.size() == 1 && track.vEdits[0].llMediaTime == 0)
            fmt::print("    (one edit from media time 0: delivery takes it as no edit list)\n");
    }
    // An edit from media time 0 skips nothing and gets no line. For sound, 1024 ticks at a
    // timescale of 48000 read as 1024 samples (21.333 ms).
    if (const MP4_EDIT* media = FirstMediaEdit(track); media && media->llMediaTime > 0) {
        if (t.dwHandler == MP4_FOURCC('s', 'o', 'u', 'n'))
            fmt::print("  priming: {} samples ({:.3f} ms) skipped at the media start\n", media->llMediaTime,
                       Milliseconds(media->llMediaTime, t.nTimescale));
        else
            fmt::print("  media starts at {:.3f} ms of composition time\n",
                       Milliseconds(media->llMediaTime, t.nTimescale));
    }
    if (t.nHighestOffset != 0 || t.nLowestOffset != 0)
        fmt::print("  composition offsets from {} to {} ticks ({:.3f} to {:.3f} ms)\n", t.nLowestOffset,
                   t.nHighestOffset, Milliseconds(t.nLowestOffset, t.nTimescale),
                   Milliseconds(t.nHighestOffset, t.nTimescale));
    if (t.nDiscarded) fmt::print("  {} samples lie outside every edit (discarded)\n", t.nDiscarded);
    // The recovery point is considered only for a sample that is not a key frame; a key frame gets
    // no remark.
    if (t.bHasFirst)
        fmt::print("  first presented: sample {} at {}{}\n", t.stFirst.nSample,
                   HostTimeText(t.stFirst.llPresentationTime),
                   t.stFirst.bKeyFrame        ? ""
                   : t.stFirst.bRecoveryPoint ? " (a recovery point, not a key frame)"
                                              : " (not a key frame)");
    if (t.nFragments) {
        fmt::print("  {} track fragments", t.nFragments);
        if (t.vDisagreeing.empty()) {
            fmt::print(", tfdt agrees with the summed durations (or is absent)\n");
        } else {
            fmt::print(", tfdt disagrees with the summed durations in {}:\n", t.vDisagreeing.size());
            // The sign picks the word and the size is printed without it: a gap of -900 ticks at
            // 90000 reads "overlap of 10.000 ms".
            for (const MP4_TRACK_FRAGMENT& f : t.vDisagreeing)
                fmt::print("    moof at {} (sequence {}): tfdt {}, summed {}, {} of {:.3f} ms\n", f.llMoofOffset,
                           f.nSequenceNumber, f.llDecodeTime, f.llSummedDecodeTime,
                           f.llDecodeTimeGap > 0 ? "gap" : "overlap",
                           Milliseconds(f.llDecodeTimeGap < 0 ? -f.llDecodeTimeGap : f.llDecodeTimeGap, t.nTimescale));
        }
    }
}

}  // namespace

// An empty result also comes back when the samples or facts cannot be read, so it does not prove
// that every video track starts on a key frame.
std::vector<FirstPresented> FirstPresentedNotKey(const Plugin& plugin, const DemuxFile& file, const FileFacts& facts) {
    std::vector<FirstPresented> out;
    const TimelineApi api = TimelineApi::Find(plugin);
    if (!api.pfnSamples || !facts.bValid) return out;
    for (const TrackFactsAndEdits& track : facts.vTracks) {
        // TimelineOf goes through the whole track, so tracks that cannot qualify are passed over
        // first: those that are not video and those made up of key frames alone.
        if (track.stFacts.dwHandlerType != MP4_FOURCC('v', 'i', 'd', 'e') || track.stFacts.bAllKeyFrames) continue;
        const TrackTimeline t = TimelineOf(api, file, track);
        if (t.bHasFirst && !t.stFirst.bKeyFrame)
            out.push_back({t.nTrackID, t.stFirst.nSample, t.stFirst.llPresentationTime, t.stFirst.bRecoveryPoint != 0});
    }
    return out;
}

// Prints each track as soon as it is summed up and keeps the summaries, because the comparison of
// sound and picture at the end needs two tracks at once.
int PrintTimeline(const Plugin& plugin, const DemuxFile& file, const PacketsOptions& options) {
    const TimelineApi api = TimelineApi::Find(plugin);
    const FileFacts facts = ReadFacts(FactsApi::Find(plugin), file);
    if (!api.pfnSamples || !facts.bValid) {
        fmt::print(stderr, "mp4demux: the plug-in lists no samples (it lacks Mp4GetSamplesEx)\n");
        return kExitFailed;
    }
    const unsigned int movieTimescale = facts.stFile.nMovieTimescale;
    // Both point into `timelines`, so they are set in a second loop, once the vector has stopped
    // growing and its elements can no longer move.
    const TrackTimeline* firstVideo = nullptr;
    const TrackTimeline* firstSound = nullptr;
    std::vector<TrackTimeline> timelines;
    timelines.reserve(facts.vTracks.size());
    for (const TrackFactsAndEdits& track : facts.vTracks) {
        if (options.bHasTrack && track.stFacts.nTrackID != options.nTrack) continue;
        timelines.push_back(TimelineOf(api, file, track));
        if (!options.bJson) {
            // A blank line between tracks, none ahead of the first.
            if (timelines.size() > 1) fmt::print("\n");
            PrintTrackTimeline(timelines.back(), track, movieTimescale);
        } else {
            fmt::print("{}\n", JsonLine(TimelineJson(timelines.back(), track, movieTimescale)));
        }
    }
    for (const TrackTimeline& t : timelines) {
        // A track with no presented sample has no start to compare, so a later track of the same
        // kind can take its place.
        if (!t.bHasFirst) continue;
        if (!firstVideo && t.dwHandler == MP4_FOURCC('v', 'i', 'd', 'e')) firstVideo = &t;
        if (!firstSound && t.dwHandler == MP4_FOURCC('s', 'o', 'u', 'n')) firstSound = &t;
    }
    // Needs one track of each kind; when the options select a single track there is no offset to
    // report.
    if (firstVideo && firstSound) {
        // Positive when sound starts later: picture at 0 and sound at 213330 give 21.333 ms
        // "after". The JSON keeps the sign, while the text prints the size and puts the direction
        // into words.
        const double offset =
            static_cast<double>(firstSound->stFirst.llPresentationTime - firstVideo->stFirst.llPresentationTime) /
            10000.0;
        if (options.bJson)
            fmt::print("{}\n", JsonLine({{"schema_version", kJsonSchemaVersion},
                                         {"video_track_id", firstVideo->nTrackID},
                                         {"audio_track_id", firstSound->nTrackID},
                                         {"av_start_offset_ms", offset}}));
        else
            fmt::print("\nA/V start offset: sound (track {}) starts {:.3f} ms {} picture (track {})\n",
                       firstSound->nTrackID, offset < 0 ? -offset : offset, offset < 0 ? "before" : "after",
                       firstVideo->nTrackID);
    }
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace tool
