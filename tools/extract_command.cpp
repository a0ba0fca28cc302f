// mp4demux extract: one track's samples as a stream a decoder reads on its own (H.264
// and HEVC as Annex-B, AAC as ADTS, the rest raw), or with --raw the blocks as they
// come; and the track's codec configuration beside it.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "host/media_info.h"
#include "tools/block_reader.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/output_file.h"
#include "tools/playable_stream.h"
#include "tools/subtitle_facts.h"
#include "tools/subtitles.h"
#include "tools/text.h"

namespace tool {

namespace {

// Below this size extraction is over before a bar would be worth drawing.
const long long kProgressFileSize = 64LL << 20;

struct ExtraDataDeleter {
    void operator()(MEDIA_EXTRA_DATA* record) const { FreeExtraData(record); }
};

class ProgressBar {
public:
    ProgressBar(bool shown, const TrackKind* track, long long fileSize)
        : m_bShown(shown),
          m_llLength(track ? static_cast<long long>(track->dbLength * 1e7) : 0),
          m_llFileSize(fileSize) {}
    ~ProgressBar() { Finish(); }

    // Clears the bar so that later messages start on a clean line.
    void Finish() {
        if (m_bShown && m_nPercent >= 0) fmt::print(stderr, "\r{:60}\r", "");
        m_nPercent = -1;
    }

    // By time within the track when its length is known, else by bytes of the file.
    void Update(long long time, unsigned long long bytes) {
        if (!m_bShown) return;
        double done = m_llLength > 0 ? static_cast<double>(time) / static_cast<double>(m_llLength)
                                     : static_cast<double>(bytes) / static_cast<double>(m_llFileSize);
        int percent = done < 0 ? 0 : done > 1 ? 100 : static_cast<int>(done * 100);
        if (percent == m_nPercent) return;
        m_nPercent = percent;
        int filled = percent / 2;
        fmt::print(stderr, "\r[{:#<{}}{:.<{}}] {:3}%", "", filled, "", 50 - filled, percent);
        std::fflush(stderr);
    }

private:
    bool m_bShown;
    long long m_llLength;
    long long m_llFileSize;
    int m_nPercent = -1;
};

using ExtraData = std::unique_ptr<MEDIA_EXTRA_DATA, ExtraDataDeleter>;

// How the samples are written: the track's codec and configuration decide, and
// whatever cannot be made playable is written raw, with the reason.
struct OutputShape {
    enum Kind { kRaw, kAnnexB, kAdts } eKind = kRaw;
    NalConfig nal;
    AdtsConfig adts;
    std::string szNote;  // why a codec that is usually converted stays raw
};

const char* ShapeName(OutputShape::Kind kind) {
    switch (kind) {
        case OutputShape::kAnnexB: return "annexb";
        case OutputShape::kAdts: return "adts";
        default: return "raw";
    }
}

OutputShape ChooseShape(const DemuxFile& file, unsigned int track, unsigned int codec, bool raw) {
    OutputShape shape;
    if (raw) return shape;
    std::string name = FourCCText(codec);
    bool avc = name == "avc1" || name == "avc2" || name == "avc3" || name == "avc4";
    // Plug-ins that know HEVC give it the host's code; older ones pass the entry's on.
    bool hevc = name == "HEVC" || name == "hvc1" || name == "hev1";
    bool aac = name == "AAC ";
    if (!avc && !hevc && !aac) return shape;

    ExtraData extra(file.Demux().pfnGetExtraData(file.Handle(), track));
    const unsigned char* config = extra ? extra->pData[0] : nullptr;
    size_t configSize = config ? extra->nDataSize[0] : 0;
    if (!config || configSize == 0) {
        shape.szNote = "the track has no codec configuration";
        return shape;
    }
    if (aac) {
        std::optional<AdtsConfig> adts = ParseAdtsConfig(config, configSize, &shape.szNote);
        if (!adts) return shape;
        shape.eKind = OutputShape::kAdts;
        shape.adts = *adts;
        return shape;
    }
    std::optional<NalConfig> nal = avc ? ParseAvcConfig(config, configSize) : ParseHevcConfig(config, configSize);
    if (!nal) {
        shape.szNote = avc ? "the avcC record is damaged" : "the hvcC record is damaged";
        return shape;
    }
    shape.eKind = OutputShape::kAnnexB;
    shape.nal = std::move(*nal);
    return shape;
}

// Appends what the sample becomes; false when it cannot be converted (it is left out).
bool ShapeSample(const OutputShape& shape, const Block& block, Bytes* out) {
    switch (shape.eKind) {
        case OutputShape::kAnnexB: return AppendAnnexB(block.pData, block.nSize, shape.nal.nLengthSize, out);
        case OutputShape::kAdts:
            // An empty frame would be a header without a raw data block.
            return block.nSize > 0 && AppendAdtsFrame(shape.adts, block.pData, block.nSize, out);
        default: out->insert(out->end(), block.pData, block.pData + block.nSize); return true;
    }
}

// Writes the configuration when the track has one; false only when writing fails.
bool WriteConfiguration(const DemuxFile& file, const std::string& input, unsigned int track, const std::string& path,
                        size_t* written, std::string* error) {
    *written = 0;
    ExtraData extra(file.Demux().pfnGetExtraData(file.Handle(), track));
    if (!extra || !extra->pData[0] || extra->nDataSize[0] == 0) return true;
    std::unique_ptr<OutputFile> out = OutputFile::Create(path, input, error);
    if (!out) return false;
    if (std::fwrite(extra->pData[0], 1, extra->nDataSize[0], out->Stream()) != extra->nDataSize[0] || !out->Commit()) {
        *error = "cannot write " + path;
        return false;
    }
    *written = extra->nDataSize[0];
    return true;
}

bool WriteAll(FILE* out, const Bytes& bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Samples are asked for in pages of this many.
const int kSamplePage = 4096;

std::string Base64(const unsigned char* data, size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        unsigned int group = static_cast<unsigned int>(data[i]) << 16;
        if (i + 1 < size) group |= static_cast<unsigned int>(data[i + 1]) << 8;
        if (i + 2 < size) group |= data[i + 2];
        out += kDigits[group >> 18 & 63];
        out += kDigits[group >> 12 & 63];
        out += i + 1 < size ? kDigits[group >> 6 & 63] : '=';
        out += i + 2 < size ? kDigits[group & 63] : '=';
    }
    return out;
}

// Where a track's media time lands on the movie's timeline, as players show it: a
// leading empty edit delays it, the first edit that plays media starts at its media time.
struct Timeline {
    long long llMediaStart = 0;  // media timescale
    double dbDelay = 0;          // seconds
    unsigned int nTimescale = 0;

    double Seconds(long long decodeTime) const {
        return nTimescale ? static_cast<double>(decodeTime - llMediaStart) / nTimescale + dbDelay : 0;
    }
    long long Milliseconds(long long decodeTime) const { return std::llround(Seconds(decodeTime) * 1000); }
};

Timeline TimelineOf(const FileFacts& facts, unsigned int trackID) {
    Timeline timeline;
    for (const TrackFactsAndEdits& track : facts.vTracks) {
        if (track.stFacts.nTrackID != trackID) continue;
        timeline.nTimescale = track.stFacts.nMediaTimescale;
        for (const MP4_EDIT& edit : track.vEdits) {
            if (edit.llMediaTime >= 0) {
                timeline.llMediaStart = edit.llMediaTime;
                break;
            }
            if (facts.stFile.nMovieTimescale)
                timeline.dbDelay += static_cast<double>(edit.llSegmentDuration) / facts.stFile.nMovieTimescale;
        }
    }
    return timeline;
}

// Subtitle, caption and timed-metadata tracks are never delivered as blocks: their
// samples are read from where the tables place them. Subtitles become SubRip, WebVTT or
// TTML; anything else (and --raw) is written as the samples' bytes one after another,
// and --json lists each sample's time, duration, place in the output and bytes.
int ExtractTimedTrack(const Plugin& plugin, const DemuxFile& file, const ExtractOptions& options,
                      const MP4_TIMED_TRACK_FACTS& timed) {
    auto getSamples = reinterpret_cast<decltype(&Mp4GetSamples)>(plugin.Symbol("Mp4GetSamples"));
    if (!getSamples) return ReportFileError(options.szFile, "the plug-in does not list samples");
    const FileFacts facts = ReadFacts(FactsApi::Find(plugin), file);
    const Timeline timeline = TimelineOf(facts, options.nTrack);
    const std::string format = FourCCText(timed.dwFormat);
    const std::string form = options.bRaw ? std::string() : SubtitleForm(format, options.szOutput);

    std::vector<Cue> cues;
    std::vector<std::string> documents;
    Bytes raw;
    Json samples = Json::array();
    long long count = 0, missing = 0;
    std::vector<MP4_SAMPLE_FACTS> page(kSamplePage);
    std::vector<unsigned char> bytes;
    for (unsigned int first = 0;;) {
        const int filled = getSamples(file.Handle(), options.nTrack, first, page.data(), kSamplePage);
        for (int i = 0; i < filled; ++i) {
            const MP4_SAMPLE_FACTS& sample = page[static_cast<size_t>(i)];
            // A size is read only where the file holds it: the tables may claim anything.
            if (sample.bMissing || sample.llOffset < 0 || sample.nSize > file.FileSize() - sample.llOffset) {
                ++missing;
                continue;
            }
            bytes.resize(sample.nSize);
            if (!file.ReadAt(sample.llOffset, bytes.data(), sample.nSize)) {
                ++missing;
                continue;
            }
            ++count;
            const long long start = timeline.Milliseconds(sample.llDecodeTime);
            const long long end = timeline.Milliseconds(sample.llDecodeTime + sample.nDuration);
            if (form == "srt" || (form == "vtt" && format != "wvtt")) {
                if (std::optional<std::string> text = TimedTextOf(bytes.data(), bytes.size()))
                    cues.push_back({start, end, "", "", form == "vtt" ? WebVttEscaped(*text) : *text});
            } else if (form == "vtt") {
                for (Cue& cue : WebVttCuesOf(bytes.data(), bytes.size(), start, end)) AddCue(&cues, std::move(cue));
            } else if (form == "ttml") {
                documents.emplace_back(bytes.begin(), bytes.end());
            } else {
                if (options.bJson)
                    samples.push_back(
                        {{"time_s", timeline.Seconds(sample.llDecodeTime)},
                         {"duration_s",
                          timeline.nTimescale ? static_cast<double>(sample.nDuration) / timeline.nTimescale : 0.0},
                         {"output_offset", raw.size()},
                         {"size", sample.nSize},
                         {"data_base64", Base64(bytes.data(), bytes.size())}});
                raw.insert(raw.end(), bytes.begin(), bytes.end());
            }
        }
        if (filled < kSamplePage) break;
        first += static_cast<unsigned int>(filled);
    }

    std::string text = form == "srt"    ? SubRipText(cues)
                       : form == "vtt"  ? WebVttText(format == "wvtt" ? std::string(timed.szWebVttConfig) : "", cues)
                       : form == "ttml" ? TtmlText(documents)
                                        : std::string();
    if (!form.empty()) raw.assign(text.begin(), text.end());

    const bool toStdout = options.szOutput == "-";
    std::string error;
    std::unique_ptr<OutputFile> outputFile;
    if (!toStdout) {
        outputFile = OutputFile::Create(options.szOutput, options.szFile, &error);
        if (!outputFile) return ReportFileError(options.szFile, error);
    }
    FILE* out = toStdout ? stdout : outputFile->Stream();
    if (!WriteAll(out, raw) || (toStdout ? std::fflush(out) != 0 : !outputFile->Commit()))
        return ReportFileError(options.szFile, "cannot write " + options.szOutput);
    const int status = WarnIfIncomplete(options.szFile, facts) ? kExitIncomplete : kExitOk;

    if (options.bJson) {
        Json summary = {{"file", options.szFile},
                        {"track", options.nTrack},
                        {"output", toStdout ? "-" : options.szOutput},
                        {"format", form.empty() ? "raw" : form},
                        {"sample_entry", format},
                        {"samples_read", count},
                        {"bytes", raw.size()}};
        if (!form.empty() && form != "ttml") summary["cues"] = cues.size();
        if (form == "ttml") summary["documents"] = documents.size();
        if (missing) summary["missing_samples"] = missing;
        if (form.empty()) summary["samples"] = samples;
        if (!toStdout || !Quiet()) fmt::print(toStdout ? stderr : stdout, "{}\n", JsonLine(summary));
        return status;
    }
    if (Quiet()) return status;
    fmt::print(stderr, "track {}: {} samples of {}, {} bytes to {}", options.nTrack, count, format, raw.size(),
               toStdout ? "standard output" : options.szOutput);
    if (form == "srt") fmt::print(stderr, " (SubRip, {} cues)", cues.size());
    if (form == "vtt") fmt::print(stderr, " (WebVTT, {} cues)", cues.size());
    if (form == "ttml") fmt::print(stderr, " (TTML, from {} documents)", documents.size());
    fmt::print(stderr, "\n");
    return status;
}

}  // namespace

int RunExtract(const Plugin& plugin, const ExtractOptions& options) {
    if (options.bCover) return ExtractCover(plugin, options.szFile, options.szOutput, options.bJson);
    std::string error;
    std::unique_ptr<DemuxFile> file = DemuxFile::Open(plugin, options.szFile, &error);
    if (!file) return ReportFileError(options.szFile, error);

    const TrackKind* listed = file->FindTrack(options.nTrack);
    if (!listed && !FileHasTrack(plugin, *file, options.nTrack))
        return ReportUnknownTrack(plugin, *file, options.szFile, options.nTrack);
    if (!listed) {
        TimedFacts timed = ReadTimedFacts(plugin, *file, {options.nTrack});
        auto found = timed.mapTracks.find(options.nTrack);
        if (found != timed.mapTracks.end() && found->second.stFacts.nKind != MP4_TIMED_NONE)
            return ExtractTimedTrack(plugin, *file, options, found->second.stFacts);
    }
    OutputShape shape = ChooseShape(*file, options.nTrack, listed ? listed->dwFourCC : 0, options.bRaw);
    TrackKind unlisted = {options.nTrack, AV_STREAM_TYPE_VIDEO, 0, 0.0};
    // Sound asked for stream by stream comes in runs of samples; a per-stream request of
    // any other kind is served by the walk, one sample per block, which ADTS needs.
    TrackKind oneSampleAtATime = listed ? *listed : unlisted;
    oneSampleAtATime.dwType = AV_STREAM_TYPE_VIDEO;
    const TrackKind* stream = shape.eKind == OutputShape::kRaw ? (listed ? listed : &unlisted) : &oneSampleAtATime;
    std::unique_ptr<BlockReader> reader = BlockReader::Create(*file, stream, &error);
    if (!reader) return ReportFileError(options.szFile, error);

    bool toStdout = options.szOutput == "-";
    // Standard output carries the blocks; the configuration then has no file name to go to.
    std::string configPath = options.szOutput + ".config";
    // Writing over the file being read would destroy it before it is read.
    if (!toStdout && IsSameFile(configPath, options.szFile))
        return ReportFileError(options.szFile, configPath + " is the input file; choose another output");
    std::unique_ptr<OutputFile> outputFile;
    if (!toStdout) {
        outputFile = OutputFile::Create(options.szOutput, options.szFile, &error);
        if (!outputFile) return ReportFileError(options.szFile, error);
    }
    FILE* out = toStdout ? stdout : outputFile->Stream();

    ProgressBar progress(!Quiet() && isatty(STDERR_FILENO) && file->FileSize() >= kProgressFileSize, listed,
                         file->FileSize());
    long long blocks = 0;
    long long leftOut = 0;
    unsigned long long bytes = 0;
    Bytes shaped;
    // The decoder needs the parameter sets before the first frame.
    if (shape.eKind == OutputShape::kAnnexB) AppendParameterSets(shape.nal, &shaped);
    Block block;
    while (reader->Next(&block)) {
        ++blocks;
        if (!ShapeSample(shape, block, &shaped)) ++leftOut;
        if (!WriteAll(out, shaped)) return ReportFileError(options.szFile, "cannot write " + options.szOutput);
        bytes += shaped.size();
        shaped.clear();
        progress.Update(block.llTime, bytes);
    }
    progress.Finish();
    if (toStdout ? std::fflush(out) != 0 : !outputFile->Commit())
        return ReportFileError(options.szFile, "cannot write " + options.szOutput);
    WarnAboutReading(options.szFile, *reader);
    if (!listed && blocks == 0)
        return ReportFileError(options.szFile, fmt::format("no video or audio track {}", options.nTrack));
    // What is there is written; the exit status says that the rest is missing.
    const int status =
        WarnIfIncomplete(options.szFile, ReadFacts(FactsApi::Find(plugin), *file)) ? kExitIncomplete : kExitOk;
    if (!shape.szNote.empty() && !Quiet())
        fmt::print(stderr, "mp4demux: {}: note: track {} written raw: {}\n", options.szFile, options.nTrack,
                   shape.szNote);
    if (leftOut > 0 && !Quiet())
        fmt::print(stderr, "mp4demux: {}: warning: {} of {} samples could not be converted and were left out\n",
                   options.szFile, leftOut, blocks);

    size_t configBytes = 0;
    if (!toStdout && !WriteConfiguration(*file, options.szFile, options.nTrack, configPath, &configBytes, &error))
        return ReportFileError(options.szFile, error);

    if (options.bJson) {
        Json summary = {{"file", options.szFile},
                        {"track", options.nTrack},
                        {"output", toStdout ? "-" : options.szOutput},
                        {"format", ShapeName(shape.eKind)},
                        {"blocks", blocks},
                        {"bytes", bytes},
                        {"left_out", leftOut},
                        {"config", configBytes ? Json(configPath) : Json(nullptr)},
                        {"config_bytes", configBytes}};
        if (!shape.szNote.empty()) summary["note"] = shape.szNote;
        // The stream may be on standard output; the summary then goes beside it.
        if (!toStdout || !Quiet()) fmt::print(toStdout ? stderr : stdout, "{}\n", JsonLine(summary));
        return status;
    }
    if (Quiet()) return status;
    fmt::print(stderr, "track {}: {} blocks, {} bytes to {}", options.nTrack, blocks, bytes,
               toStdout ? "standard output" : options.szOutput);
    if (shape.eKind == OutputShape::kAnnexB) fmt::print(stderr, " (Annex-B)");
    if (shape.eKind == OutputShape::kAdts) fmt::print(stderr, " (ADTS)");
    if (configBytes) fmt::print(stderr, "; {} bytes of codec configuration to {}", configBytes, configPath);
    fmt::print(stderr, "\n");
    return status;
}

}  // namespace tool
