/*
 * Rebuilds tracks from media data whose index is lost by walking its bytes and letting parsers
 * claim frames. Tracks come from a reference's setups or, without one, from the stream's own
 * headers. At each position video is tried first, then the sound tracks starting with the one
 * furthest behind in time; a claimed frame goes to its track, and unclaimed bytes collect into
 * gaps. Timing and picture order are settled after the walk, because they need the full sample
 * counts and the sound's length. The gaps later lower the confidence given to a track.
 */
#include "recover/recover.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "recover/audio_frames.h"
#include "recover/sample_entries.h"
#include "recover/video_units.h"

namespace recover {

namespace {

const uint32_t kVideo = 0x76696465;  // vide

// The first place in the media where a stream opens with its parameter sets: an H.264
// SPS or an HEVC VPS, followed by a whole access unit.
std::unique_ptr<VideoStream> FindInBandVideo(const unsigned char* file, const ByteRange& range, Codec* codec) {
    // Recorders write the parameter sets with the first picture; a stream found later
    // than this still is, but the search over a whole file would be slow.
    const uint64_t searched = std::min<uint64_t>(range.llEnd - range.llStart, 64ull << 20);
    // The bound keeps six bytes readable: a 4-byte length followed by the two bytes tested as a
    // unit header.
    for (uint64_t at = range.llStart; at + 6 <= range.llStart + searched; ++at) {
        const unsigned char* p = file + at;
        // A parameter set is short, so the upper half of its length is zero; this cheap test
        // discards most positions before a parser is built.
        if (p[0] != 0 || p[1] != 0) continue;
        // For H.264 the mask keeps the forbidden bit, which must be 0, and the type, which must be
        // 7, while the reference bits must not be 0: 0x67 passes, 0x07 does not. For HEVC 0x40
        // 0x01 is type 32, a VPS, in the base layer.
        const bool avc = (p[4] & 0x9F) == 0x07 && (p[4] & 0x60) != 0;
        const bool hevc = p[4] == 0x40 && p[5] == 0x01;
        if (!avc && !hevc) continue;
        auto stream = std::make_unique<VideoStream>(avc ? Codec::kAvc : Codec::kHevc, 4);
        // A new stream is made for each candidate, so a failed attempt leaves no state for the
        // next. The unit may run on to the end of the range, past the searched part.
        if (stream->UnitAt(p, file + range.llEnd) && stream->HasParameterSets()) {
            *codec = avc ? Codec::kAvc : Codec::kHevc;
            return stream;
        }
    }
    return nullptr;
}

// Rates people record at; a measured rate close to one of them is taken as it.
double NearestCommonRate(double rate) {
    static const double kRates[] = {23.976, 24, 25, 29.97, 30, 48, 50, 59.94, 60, 120};
    double best = 0;
    for (double common : kRates)
        if (std::fabs(common - rate) < common * 0.02) best = common;
    // Zero means that no common rate lies within 2 percent, as for a measured 15; the caller then
    // falls back to an assumed rate.
    return best;
}

// Picks the frame duration from the first source that has one: the timing in the stream, the
// picture count divided by the sound's length, or an assumed 25 per second. szDurationSource
// records which it was. The samples must be complete, or the measured rate comes out too low.
void SetVideoTiming(Track* track, const VideoStream& stream, double audioSeconds) {
    TrackSetup& setup = track->stSetup;
    const SequenceInfo* info = stream.Sequence();
    if (info && info->nTicks > 0 && info->nTimeScale > 0) {
        const uint64_t ticks = 2ull * info->nTicks;
        // Two ticks make a frame. 90000 is used only if the frame duration comes out whole, so no
        // rounding builds up: 1001 ticks at 60000 give 3003. With 500 at 23976 it would be
        // 3753.75, so the stream's own scale is kept, with a duration of 1000.
        if (90000ull * ticks % info->nTimeScale == 0 && 90000ull * ticks / info->nTimeScale <= 0xFFFFFFFFull) {
            setup.nTimescale = 90000;
            setup.nSampleDuration = static_cast<uint32_t>(90000ull * ticks / info->nTimeScale);
        } else {
            setup.nTimescale = info->nTimeScale;
            setup.nSampleDuration = static_cast<uint32_t>(std::min<uint64_t>(ticks, 0xFFFFFFFFull));
        }
        track->szDurationSource = "stream timing";
        return;
    }
    double rate = 0;
    if (audioSeconds > 0 && !track->vSamples.empty())
        rate = NearestCommonRate(static_cast<double>(track->vSamples.size()) / audioSeconds);
    if (rate > 0) {
        track->szDurationSource = "audio clock";
    } else {
        rate = 25;
        setup.bDurationAssumed = true;
        track->szDurationSource = "assumed 25 frames per second";
    }
    // 1001-based rates exactly, the others in a timescale that ffmpeg would choose too.
    const bool ntsc = std::fabs(rate - std::round(rate)) > 0.01;
    // The duration is fixed at 1001 or 512 and the timescale follows from it: 23.976 gives 24000
    // with 1001, and 25 gives 12800 with 512.
    setup.nTimescale =
        ntsc ? static_cast<uint32_t>(std::round(rate * 1.001)) * 1000 : static_cast<uint32_t>(rate) * 512;
    setup.nSampleDuration = ntsc ? 1001 : 512;
}

// Composition offsets from picture order counts: within each run between resets, the
// picture with the k-th smallest count is shown at the k-th decode time, all shifted by
// the largest reordering so that no picture is shown before it is decoded.
void SetCompositionOffsets(Track* track) {
    // Decoding I P B B with counts 0, 6, 2, 4 gives the ranks 0, 3, 1, 2. The B pictures are
    // decoded one place later than shown, so the delay is 1 and the offsets become 1, 3, 0, 0.
    std::vector<Sample>& samples = track->vSamples;
    std::vector<int32_t> rank(samples.size(), 0);
    size_t begin = 0;
    while (begin < samples.size()) {
        // The run's first picture is taken without a test, so the loop moves on even if it carries
        // the reset flag. Counts from different runs are not comparable, since they start over.
        size_t end = begin + 1;
        while (end < samples.size() && !samples[end].bPocReset) ++end;
        std::vector<size_t> order(end - begin);
        for (size_t i = 0; i < order.size(); ++i) order[i] = begin + i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return samples[a].nOrder < samples[b].nOrder; });
        // Ranks are places in the whole track, not in the run, so they can be compared directly
        // with the decode index.
        for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<int32_t>(begin + k);
        begin = end;
    }
    int32_t delay = 0;
    bool reordered = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        delay = std::max(delay, static_cast<int32_t>(i) - rank[i]);
        reordered = reordered || rank[i] != static_cast<int32_t>(i);
    }
    // Tracks already in display order keep an empty offset list, which makes the writer leave out
    // the ctts box.
    if (!reordered) return;
    track->nCompositionDelay = delay;
    track->vCompositionOffsets.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        track->vCompositionOffsets[i] = rank[i] - static_cast<int32_t>(i) + delay;
}

// Appends claimed frames to their tracks and remembers where each track's last one ended, to tell
// whether the next adjoins it.
struct Placer {
    Recovery* pRecovery;
    // Indexed like vTracks, in positions of the input file. It needs a slot for each track that
    // may still be added during the walk.
    std::vector<uint64_t> vLastEnd;

    void Place(size_t track, uint64_t at, uint32_t size, uint32_t header, bool key, int32_t poc, bool reset) {
        Track& t = pRecovery->vTracks[track];
        const bool adjacent = vLastEnd[track] == at && !t.vSamples.empty();
        // The end and the byte count cover the whole frame with its header, although the sample
        // stored below leaves the header out.
        vLastEnd[track] = at + size;
        t.llBytes += size;
        // PCM frames of one run stay one sample here: a run is a chunk.
        if (t.stSetup.eCodec == Codec::kPcm && adjacent) {
            t.vSamples.back().nSize += size;
            return;
        }
        Sample sample;
        sample.llOffset = at + header;
        sample.nSize = size - header;
        sample.bKey = key;
        sample.nOrder = poc;
        sample.bPocReset = reset;
        sample.bNewChunk = !adjacent;
        t.vSamples.push_back(sample);
    }
};

// How far a sound track has come in its decode times; 0 while its frame duration is unknown.
double SecondsPlaced(const Track& track) {
    // Runs in constant time, as it is called while sorting at nearly each unclaimed byte; that is
    // why PCM is measured by llBytes and not by adding up its runs. The result can be negative: a
    // delay of 1024 at 48000 starts a track at about -0.021 seconds, so it is tried before one
    // starting at 0.
    const TrackSetup& setup = track.stSetup;
    if (setup.bVideo || setup.nTimescale == 0 || setup.nSampleDuration == 0) return 0;
    uint64_t units = 0;
    if (setup.eCodec == Codec::kPcm)
        units = track.llBytes / std::max(1u, setup.nPcmFrameBytes);
    else
        units = track.vSamples.size();
    // The encoder delay shifts where a track starts, which decides the first turns.
    return (static_cast<double>(units) * setup.nSampleDuration - static_cast<double>(setup.llEditMediaTime)) /
           setup.nTimescale;
}

// Records the bytes between two claimed frames; an empty gap, as between adjoining frames, adds
// nothing. Gaps made purely of zeros are marked, and the check stops at the first other byte.
void AddGap(Recovery* recovery, const unsigned char* file, uint64_t start, uint64_t end) {
    if (end <= start) return;
    bool zeros = true;
    for (uint64_t i = start; i < end && zeros; ++i) zeros = file[i] == 0;
    recovery->vUnassigned.push_back({start, end, zeros});
    recovery->llUnassignedBytes += end - start;
}

}  // namespace

const char* CodecName(Codec codec) {
    switch (codec) {
        case Codec::kAvc: return "H.264";
        case Codec::kHevc: return "HEVC";
        case Codec::kAac: return "AAC";
        case Codec::kAdts: return "AAC (ADTS)";
        case Codec::kPcm: return "PCM";
        case Codec::kMp3: return "MPEG audio";
        case Codec::kAc3: return "AC-3";
        default: return "unknown";
    }
}

// `file` must hold `size` bytes. An empty `reference` means that tracks are discovered from the
// data. Problems are reported as notes and not as failures, and the result may have no tracks.
Recovery Recover(const unsigned char* file, uint64_t size, const std::vector<TrackSetup>& reference,
                 const Options& options) {
    Recovery recovery;
    recovery.stMedia = FindMediaData(file, size);
    for (const ByteRange& range : recovery.stMedia.vRanges) recovery.llMediaBytes += range.llEnd - range.llStart;

    std::unique_ptr<VideoStream> video;
    size_t videoTrack = 0;
    // Runs parallel to vTracks, with null for tracks that are not raw AAC. Whoever adds a track
    // must add an entry here too, or the walk pairs a track with the wrong decoder.
    std::vector<std::unique_ptr<AacFrameLengths>> aac;
    for (const TrackSetup& setup : reference) {
        if (setup.bVideo && video) {
            recovery.vNotes.push_back("only the first video track of the reference is looked for");
            continue;
        }
        if (setup.bVideo && (setup.eCodec == Codec::kAvc || setup.eCodec == Codec::kHevc)) {
            video = std::make_unique<VideoStream>(setup.eCodec, 4);
            // A bad configuration does not drop the track, since the stream may bring its own
            // parameter sets.
            if (!video->LoadConfig(setup.vConfig))
                recovery.vNotes.push_back(
                    "the reference's video configuration is damaged; in-band parameter "
                    "sets are needed");
            videoTrack = recovery.vTracks.size();
        } else if (setup.bVideo) {
            recovery.vNotes.push_back(std::string("video in ") + CodecName(setup.eCodec) + " cannot be split");
            continue;
        }
        std::unique_ptr<AacFrameLengths> lengths;
        if (setup.eCodec == Codec::kAac) {
            lengths = AacFrameLengths::Open(setup.vConfig);
            if (!lengths) {
                recovery.vNotes.push_back(AacFrameLengths::Available()
                                              ? "the reference's AAC configuration is refused by the decoder"
                                              : "raw AAC needs libavcodec, which this build of the tool lacks");
                // Raw AAC frames carry no length, so the track is left out when nothing can
                // measure them.
                continue;
            }
        }
        Track track;
        track.stSetup = setup;
        track.szDurationSource = "reference";
        recovery.vTracks.push_back(std::move(track));
        aac.push_back(std::move(lengths));
    }
    if (reference.empty()) {
        for (const ByteRange& range : recovery.stMedia.vRanges) {
            Codec codec = Codec::kUnknown;
            video = FindInBandVideo(file, range, &codec);
            if (!video) continue;
            Track track;
            track.stSetup.eCodec = codec;
            track.stSetup.bVideo = true;
            track.stSetup.nHandler = kVideo;
            videoTrack = recovery.vTracks.size();
            recovery.vTracks.push_back(std::move(track));
            aac.push_back(nullptr);
            // The first range that yields a stream settles the one video track; later ranges are
            // walked with the same parser.
            break;
        }
        if (!options.szPcm.empty()) {
            std::string error;
            std::optional<TrackSetup> pcm = PcmSetup(options.szPcm, &error);
            if (pcm) {
                Track track;
                track.stSetup = *pcm;
                track.szDurationSource = "the PCM format given";
                recovery.vTracks.push_back(std::move(track));
                aac.push_back(nullptr);
            }
        }
    }

    // The spare slots are for tracks detected during the walk, which adds at most one per codec.
    // The starting value matches no file position.
    Placer placer{&recovery, std::vector<uint64_t>(recovery.vTracks.size() + 8, ~0ull)};
    for (const ByteRange& range : recovery.stMedia.vRanges) {
        const unsigned char* end = file + range.llEnd;
        // at is the byte being tried and gapStart the first byte not yet claimed. Each range
        // starts its own gap, so none spans two ranges.
        uint64_t at = range.llStart;
        uint64_t gapStart = at;
        std::vector<size_t> turns;  // kept across bytes: zero-filled stretches are tried byte by byte
        while (at < range.llEnd) {
            const unsigned char* p = file + at;
            if (video) {
                // Video goes first. Its frames are passed over unless a parser exists, so a
                // sound-only file goes straight to the turns.
                if (std::optional<AccessUnit> unit = video->UnitAt(p, end)) {
                    AddGap(&recovery, file, gapStart, at);
                    placer.Place(videoTrack, at, unit->nSize, 0, unit->bKey, unit->nPoc, unit->bPocReset);
                    at += unit->nSize;
                    gapStart = at;
                    continue;
                }
            }
            bool placed = false;
            const size_t count = recovery.vTracks.size();
            // Writers interleave by time: the sound track that is furthest behind comes
            // next (the first in track order on a tie), which tells apart tracks whose
            // frames would all parse as either.
            turns.clear();
            for (size_t k = 0; k < count; ++k) turns.push_back(k);
            // With one track at 1.00 seconds and another at 0.98, the second is tried first. Video
            // counts as 0 in this order but is skipped in the loop below.
            std::stable_sort(turns.begin(), turns.end(), [&](size_t a, size_t b) {
                return SecondsPlaced(recovery.vTracks[a]) < SecondsPlaced(recovery.vTracks[b]);
            });
            for (size_t k = 0; k < count && !placed; ++k) {
                const size_t i = turns[k];
                if (recovery.vTracks[i].stSetup.bVideo) continue;
                const TrackSetup& setup = recovery.vTracks[i].stSetup;
                std::optional<AudioFrame> frame = AudioFrameAt(setup, aac[i].get(), p, end);
                if (!frame) continue;
                // A header found by chance in other bytes rarely ends where something
                // valid begins: the end of the data, the next frame or a picture.
                const bool headed = setup.eCodec == Codec::kMp3 || setup.eCodec == Codec::kAc3 ||
                                    setup.eCodec == Codec::kAdts || (setup.eCodec == Codec::kAac && !frame->bFollowed);
                const unsigned char* next = p + frame->nSize;
                // PCM and raw AAC followed by another frame skip this test. Unconfirmed raw AAC
                // needs the end of the range or a picture after it; the other kinds may also be
                // followed by a frame of their own, whole or cut short. Failing the test passes
                // the turn to the next track.
                if (headed && next != end &&
                    (setup.eCodec == Codec::kAac ||
                     (!AudioFrameAt(setup, nullptr, next, end) && !StartsCutFrame(setup, next, end))) &&
                    !(video && (video->UnitAt(next, end) || video->StartsCutUnit(next, end))))
                    continue;
                // The gap must be closed before gapStart moves past this frame, or its bytes would
                // go unreported.
                AddGap(&recovery, file, gapStart, at);
                placer.Place(i, at, frame->nSize, frame->nHeader, true, 0, false);
                at += frame->nSize;
                gapStart = at;
                placed = true;
            }
            if (placed) continue;
            if (reference.empty()) {
                bool confirmed = false;
                uint32_t length = 0;
                std::optional<TrackSetup> detected = DetectFramedAudio(p, end, &confirmed, &length);
                // A lone frame counts when a picture follows it, as sound and video take turns.
                if (detected && !confirmed && !(video && video->UnitAt(p + length, end))) detected.reset();
                if (detected) {
                    bool known = false;
                    // One track per codec: later headers of a known kind are left to that track
                    // and never open a second one.
                    for (const Track& track : recovery.vTracks)
                        known = known || track.stSetup.eCodec == detected->eCodec;
                    if (!known) {
                        Track track;
                        track.stSetup = *detected;
                        track.szDurationSource = "frame headers";
                        recovery.vTracks.push_back(std::move(track));
                        aac.push_back(nullptr);
                        // at has not moved, so the same frame is tried again with the new track in
                        // place. This cannot repeat without end, because the codec is now known
                        // and a refused frame falls through to the step below.
                        continue;  // placed by the loop above on the next turn
                    }
                }
            }
            // Nothing claimed this byte, so it stays in the open gap and the search resumes one
            // byte later.
            ++at;
        }
        AddGap(&recovery, file, gapStart, range.llEnd);
    }

    // The longest sound track serves as the clock for video without timing of its own. Tracks with
    // no known duration are passed over, and 0 means that there is no clock.
    double audioSeconds = 0;
    for (Track& track : recovery.vTracks) {
        const TrackSetup& setup = track.stSetup;
        if (setup.bVideo || setup.nTimescale == 0 || setup.nSampleDuration == 0) continue;
        uint64_t units = 0;
        for (const Sample& sample : track.vSamples)
            units += setup.eCodec == Codec::kPcm ? sample.nSize / std::max(1u, setup.nPcmFrameBytes) : 1;
        audioSeconds = std::max(audioSeconds, static_cast<double>(units) * setup.nSampleDuration / setup.nTimescale);
    }
    if (video && videoTrack < recovery.vTracks.size()) {
        Track& track = recovery.vTracks[videoTrack];
        if (reference.empty()) {
            // The size and configuration are filled in before the sample entry, which embeds them.
            // Without sequence information the size stays 0.
            const SequenceInfo* info = video->Sequence();
            const bool avc = track.stSetup.eCodec == Codec::kAvc;
            track.stSetup.nWidth = info ? info->nWidth : 0;
            track.stSetup.nHeight = info ? info->nHeight : 0;
            track.stSetup.vConfig = video->BuildConfig();
            track.stSetup.vSampleEntry = VisualEntry(avc ? "avc1" : "hev1", avc ? "avcC" : "hvcC", track.stSetup.nWidth,
                                                     track.stSetup.nHeight, track.stSetup.vConfig);
            SetVideoTiming(&track, *video, audioSeconds);
        } else if (track.stSetup.nSampleDuration == 0) {
            SetVideoTiming(&track, *video, audioSeconds);
        }
        // Needs the finished sample list, as the delay is the largest reordering in the whole
        // track.
        SetCompositionOffsets(&track);
    }
    // Tracks that got nothing are left out.
    recovery.vTracks.erase(std::remove_if(recovery.vTracks.begin(), recovery.vTracks.end(),
                                          [](const Track& track) { return track.vSamples.empty(); }),
                           recovery.vTracks.end());
    // Counted after the empty tracks are removed, so this also covers reference tracks that were
    // skipped during setup.
    if (!reference.empty() && recovery.vTracks.size() < reference.size())
        recovery.vNotes.push_back("some of the reference's tracks were not found in the media data");
    return recovery;
}

// Starts from the share of media bytes that were claimed, which is the same for the tracks of one
// recovery, and lowers it for weaker timing. With 50 of 1000 bytes unclaimed it is 0.95, which
// becomes 0.57 for an assumed rate or 0.855 for the audio clock. No media at all gives 0.
double TrackConfidence(const Recovery& recovery, const Track& track) {
    const double placed = recovery.llMediaBytes == 0 ? 0
                                                     : 1.0 - static_cast<double>(recovery.llUnassignedBytes) /
                                                                 static_cast<double>(recovery.llMediaBytes);
    double confidence = placed;
    if (track.stSetup.bDurationAssumed) confidence *= 0.6;
    // Must match the text that SetVideoTiming stores; rewording one without the other would drop
    // this reduction unnoticed.
    if (track.szDurationSource == "audio clock") confidence *= 0.9;
    return std::max(0.0, std::min(1.0, confidence));
}

}  // namespace recover
