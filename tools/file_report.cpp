/*
 * Probes one media file through the plug-in, copies the results into a FileReport and turns that
 * report into JSON. GatherFileReport opens the file, runs the probe, then hands the same stream to
 * a demuxer for the deeper facts, so a report can hold probe data without facts. Probe streams and
 * demuxer tracks are joined by their numeric ID, which the lookups, the bit rate fallback and the
 * JSON writers all depend on. The JSON functions only read the report, so it has to be gathered
 * first.
 */
#include "tools/file_report.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tools/input.h"
#include "tools/text.h"

namespace tool {

// Used as JSON keys and indexed in step with arTags, which is filled from the probe's szMeta by
// the same index; reordering this list would label values with the wrong tag.
const char* const kTagNames[MEDIA_META_COUNT] = {"artist", "title", "track", "album", "date", "genre", "publisher"};

namespace {

// Lets a unique_ptr give the probe's result back through MFIRelease on every return path.
struct FileInfoDeleter {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};

// Fills only the picture or the sound part, as the flag says; readers have to check bVideo before
// using either.
StreamEntry StreamOf(const StreamInfo& info, bool video) {
    StreamEntry stream;
    stream.bVideo = video;
    stream.dwType = info.dwType;
    stream.dwID = info.dwID;
    stream.dwFourCC = info.dwFourCC;
    stream.szName = WideToUtf8(info.szName);
    stream.szDescription = WideToUtf8(info.szDescription);
    stream.nState = info.nState;
    stream.dbLength = info.dbLength;
    stream.dwBitRate = info.dwBitRate;
    stream.llStartPTS = info.llStartPTS;
    stream.llPTSOffset = info.llPTSOffset;
    if (video) stream.stPicture = info.stVideo;
    if (!video) stream.stSound = info.stAudio;
    return stream;
}

void ReadProbe(const MEDIA_FILE_INFO& info, FileReport* report) {
    report->dwFormat = info.dwFourCC;
    report->szFormatName = WideToUtf8(info.szFileName);
    report->szFormatDescription = WideToUtf8(info.szDescription);
    report->dbLength = info.dbMediaLength;
    report->dwBitRate = info.dwBitrate;
    for (int i = 0; i < MEDIA_META_COUNT; ++i) report->arTags[i] = WideToUtf8(info.szMeta[i]);
    // A null array counts as empty whatever its count says; the stream and subpicture loops below
    // follow the same rule.
    for (int p = 0; info.pPrograms && p < info.nProgramCount; ++p) {
        const ProgramInfo& source = info.pPrograms[p];
        ProgramEntry program;
        program.dwNumber = source.dwNumber;
        program.dwID = source.dwID;
        program.dbLength = source.dbMediaLength;
        program.dwBitrate = source.dwBitrate;
        program.dwReferenceStream = source.dwTimeStampRefStreamID;
        // Video goes in before audio, so a lookup by ID meets a program's video streams first.
        for (int i = 0; source.pVideo && i < source.nVideoCount; ++i)
            program.vStreams.push_back(StreamOf(source.pVideo[i], true));
        for (int i = 0; source.pAudio && i < source.nAudioCount; ++i)
            program.vStreams.push_back(StreamOf(source.pAudio[i], false));
        for (int i = 0; source.pSubPic && i < source.nSubPicCount; ++i) {
            const SubPicStreamInfo& sub = source.pSubPic[i];
            program.vSubPictures.push_back(
                {sub.dwType, sub.dwID, sub.dwFourCC, WideToUtf8(sub.szLanguage), WideToUtf8(sub.szDescription)});
        }
        report->vPrograms.push_back(std::move(program));
    }
}

}  // namespace

// Returns the first match in program order, so an ID listed in several programs yields the
// earliest entry. Subpictures are not searched. The pointer refers into vPrograms and is good only
// while that vector stays unchanged.
const StreamEntry* FileReport::FindStream(unsigned int id) const {
    for (const ProgramEntry& program : vPrograms)
        for (const StreamEntry& stream : program.vStreams)
            if (stream.dwID == id) return &stream;
    return nullptr;
}

// Null when no facts were read, since vTracks is then empty; callers have to cope with a stream
// that has no track.
const TrackFactsAndEdits* FileReport::FindTrack(unsigned int id) const {
    for (const TrackFactsAndEdits& track : facts.vTracks)
        if (track.stFacts.nTrackID == id) return &track;
    return nullptr;
}

// True means the probe described the file, even if the demuxer then refused it; that refusal is
// left in szDemuxError. On false, szError holds the reason.
bool GatherFileReport(const Plugin& plugin, const std::string& path, FileReport* report,
                      const BeforeProbe& beforeProbe) {
    report->szPath = path;
    std::unique_ptr<host::FileStream> stream = OpenInput(path, &report->szError);
    if (!stream) return false;
    report->llFileSize = stream->Size();
    PFN_GET_FILE_INFO probe = plugin.Probe();
    if (!probe) {
        report->szError = "the plug-in offers no file probe";
        return false;
    }
    if (beforeProbe) beforeProbe(*stream);
    // The callback receives the stream itself and may have moved its position, so the probe is put
    // back at the start.
    stream->Seek(0, 0);
    std::unique_ptr<MEDIA_FILE_INFO, FileInfoDeleter> info(probe(stream->Reader()));
    if (!info) {
        report->bRefused = true;
        // The refusal is asked for with the same reader the probe was given, while the stream is
        // still owned here. Without a structured error, bHasOpenError stays false and only the
        // text is reported.
        report->bHasOpenError = ReadRefusal(plugin, stream->Reader(), &report->stOpenError);
        report->szError = RefusalText(plugin, stream->Reader(), "not a file the plug-in can read (probe failed)");
        return false;
    }
    ReadProbe(*info, report);
    // The facts need a demux handle; a file the demuxer refuses is still described.
    report->pFile = DemuxFile::FromStream(plugin, std::move(stream), info->dwFourCC, info.get(), &report->szDemuxError);
    // The stream has been moved away by now and must not be used again here. Without a demuxer,
    // facts and timed keep their initial state.
    if (report->pFile) {
        const FactsApi api = FactsApi::Find(plugin);
        report->facts = ReadFacts(api, *report->pFile);
        std::vector<unsigned int> ids;
        for (const TrackFactsAndEdits& track : report->facts.vTracks) ids.push_back(track.stFacts.nTrackID);
        // Stored after ReadFacts, because that assignment replaces the whole facts structure, tags
        // included.
        report->facts.stTags = ReadTagFacts(api.stTags, *report->pFile, ids);
        report->timed = ReadTimedFacts(plugin, *report->pFile, ids);
    }
    return true;
}

// The probe's stream length wins whenever the ID is found, even if it is zero. Otherwise media
// units are divided by the timescale: 1440000 units at 48000 per second give 30 seconds. A zero
// timescale gives 0 instead of a division by zero.
double TrackSeconds(const FileReport& report, const TrackFactsAndEdits& track) {
    if (const StreamEntry* stream = report.FindStream(track.stFacts.nTrackID)) return stream->dbLength;
    const MP4_TRACK_FACTS& t = track.stFacts;
    return t.nMediaTimescale ? static_cast<double>(t.llMediaDuration) / t.nMediaTimescale : 0;
}

// Bits per second, or 0 when unknown. A nonzero rate from the probe wins; otherwise it is the
// average over the samples: 480000 bytes in 30 seconds give 128000.
double TrackBitRate(const FileReport& report, const TrackFactsAndEdits& track) {
    const StreamEntry* stream = report.FindStream(track.stFacts.nTrackID);
    if (stream && stream->dwBitRate) return stream->dwBitRate;
    double seconds = TrackSeconds(report, track);
    // Written as a negated comparison so that a NaN duration is turned away along with zero and
    // negative ones.
    if (!(seconds > 0) || track.stFacts.llSampleBytes == 0) return 0;
    return static_cast<double>(track.stFacts.llSampleBytes) * 8 / seconds;
}

namespace {

// Null for any other status, which makes ErrorJson leave the key out.
const char* OpenStatusName(int status) {
    switch (status) {
        case MP4_OPEN_TRUNCATED: return "truncated";
        case MP4_OPEN_INVALID: return "invalid";
        case MP4_OPEN_UNSUPPORTED: return "unsupported";
        default: return nullptr;
    }
}

Json ErrorJson(const FileReport& report) {
    Json error = {{"message", report.szError}};
    if (!report.bHasOpenError) return error;
    const MP4_OPEN_ERROR& e = report.stOpenError;
    if (const char* status = OpenStatusName(e.nStatus)) error["status"] = status;
    error["reason"] = std::string(e.szReason);
    if (e.dwBoxType) error["box_type"] = FourCCJson(e.dwBoxType);
    // Offset 0 is a real position, so absence is shown by a negative value or by a missing box
    // type, not by zero.
    if (e.dwBoxType && e.llBoxOffset >= 0) error["box_offset"] = e.llBoxOffset;
    if (e.dwTopLevelType) error["top_level_type"] = FourCCJson(e.dwTopLevelType);
    if (e.dwTopLevelType && e.llTopLevelOffset >= 0) error["top_level_offset"] = e.llTopLevelOffset;
    return error;
}

// Set only when the text says something: absent facts are absent.
void PutText(Json& out, const char* name, const std::string& text) {
    if (!text.empty()) out[name] = text;
}

// Merges the probe's stream with the demuxer's track of the same ID; without a track, the probe's
// values stand alone.
Json StreamJson(const FileReport& report, const StreamEntry& s) {
    Json out = {{"type", StreamTypeName(s.dwType)}, {"id", s.dwID}, {"fourcc", FourCCJson(s.dwFourCC)}};
    const TrackFactsAndEdits* track = report.FindTrack(s.dwID);
    const MP4_TRACK_FACTS* t = track ? &track->stFacts : nullptr;
    // The original format is preferred to the sample entry, so a protected track is named after
    // the codec inside. The configuration record is passed only when dwConfig is set; otherwise
    // the name rests on the two codes.
    PutText(out, "codec_name",
            CodecName(t ? (t->dwOriginalFormat ? t->dwOriginalFormat : t->dwSampleEntry) : 0, s.dwFourCC,
                      t && t->stCodec.dwConfig ? &t->stCodec : nullptr));
    PutText(out, "name", s.szName);
    PutText(out, "description", s.szDescription);
    out["state"] = s.nState;
    out["duration_s"] = s.dbLength;
    const double bitRate = track ? TrackBitRate(report, *track) : s.dwBitRate;
    // Adding 0.5 before the cast rounds to the nearest whole number: 128000.6 becomes 128001. An
    // unknown rate of 0 is left out.
    if (bitRate > 0) out["bit_rate_bps"] = static_cast<long long>(bitRate + 0.5);
    out["start_pts_100ns"] = s.llStartPTS;
    out["pts_offset_100ns"] = s.llPTSOffset;
    if (s.bVideo) {
        out["width"] = s.stPicture.nWidth;
        out["height"] = s.stPicture.nHeight;
        // JSON has no form for infinity or NaN, so such a rate is dropped, as is one that is not
        // positive.
        if (std::isfinite(s.stPicture.dbFrameRate) && s.stPicture.dbFrameRate > 0)
            out["frame_rate_fps"] = s.stPicture.dbFrameRate;
        out["frame_count"] = s.stPicture.nFrameCount;
        if (s.stPicture.nDepth > 0) out["depth_bits"] = s.stPicture.nDepth;
    } else {
        out["sample_rate_hz"] = s.stSound.nSampleRate;
        out["channels"] = s.stSound.nChannels;
        if (s.stSound.nBitsPerSample > 0) out["bits_per_sample"] = s.stSound.nBitsPerSample;
        out["bytes_per_second"] = s.stSound.nAvgBytesPerSec;
    }
    return out;
}

}  // namespace

Json FileReportJson(const FileReport& report) {
    Json out = {{"schema_version", kJsonSchemaVersion}, {"file", report.szPath}};
    if (report.llFileSize >= 0) out["file_size_bytes"] = report.llFileSize;
    // A file that could not be described ends here, with the error in place of all the format and
    // stream keys.
    if (!report.Described()) {
        out["error"] = ErrorJson(report);
        return out;
    }
    out["fourcc"] = FourCCJson(report.dwFormat);
    PutText(out, "format", report.szFormatName);
    PutText(out, "description", report.szFormatDescription);
    out["duration_s"] = report.dbLength;
    if (report.dwBitRate) out["bit_rate_bps"] = report.dwBitRate;
    // Written even when no tag has text, so readers find an empty object and not a missing key.
    Json metadata = Json::object();
    for (int i = 0; i < MEDIA_META_COUNT; ++i) PutText(metadata, kTagNames[i], report.arTags[i]);
    out["metadata"] = metadata;
    Json programs = Json::array();
    for (const ProgramEntry& p : report.vPrograms) {
        Json video = Json::array(), audio = Json::array(), subPictures = Json::array();
        // The mixed stream list is split by kind, keeping the order within each.
        for (const StreamEntry& s : p.vStreams) (s.bVideo ? video : audio).push_back(StreamJson(report, s));
        for (const SubPictureEntry& s : p.vSubPictures) {
            Json sub = {{"type", StreamTypeName(s.dwType)}, {"id", s.dwID}, {"fourcc", FourCCJson(s.dwFourCC)}};
            PutText(sub, "language", s.szLanguage);
            PutText(sub, "description", s.szDescription);
            subPictures.push_back(sub);
        }
        Json program = {{"number", p.dwNumber}, {"id", p.dwID}, {"duration_s", p.dbLength}};
        if (p.dwBitrate) program["bit_rate_bps"] = p.dwBitrate;
        program["reference_stream_id"] = p.dwReferenceStream;
        program["video"] = video;
        program["audio"] = audio;
        program["subpictures"] = subPictures;
        programs.push_back(program);
    }
    out["programs"] = programs;
    if (report.facts.bValid) {
        out["facts"] = FileFactsJson(report.facts);
        // The rates the headers of a fragmented file leave out, from the tracks' bytes.
        for (Json& track : out["facts"]["tracks"]) {
            // Relies on FileFactsJson having written each track's nTrackID as a number under "id".
            const TrackFactsAndEdits* facts = report.FindTrack(track["id"].get<unsigned int>());
            const double bitRate = facts ? TrackBitRate(report, *facts) : 0;
            // Replaces any rate already there; when none can be worked out, the entry stays as
            // FileFactsJson wrote it.
            if (bitRate > 0) track["bit_rate_bps"] = static_cast<long long>(bitRate + 0.5);
        }
        // Extends the facts object made above, so it has to come after that assignment.
        AddTimedJson(report.timed, &out["facts"]);
    }
    return out;
}

}  // namespace tool
