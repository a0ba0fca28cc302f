#include "tools/report_html.h"

#include <cstring>

#include <fmt/format.h>

#include "host/demux_records.h"
#include "tools/facts.h"
#include "tools/report_charts.h"
#include "tools/text.h"

namespace tool {

const char* const kReportSections[6] = {"facts", "timeline", "bitrate", "frames", "layout", "boxes"};

namespace {

// Each section's heading has a colour of its own, so a picture of the page shows which
// sections were drawn.
const char* const kStyle = R"(
body { font: 14px/1.4 sans-serif; margin: 16px 24px; color: #222; background: #fff; }
h1 { font-size: 20px; margin: 0 0 12px; word-break: break-all; }
h2 { font-size: 16px; margin: 24px 0 8px; padding: 6px 10px; }
h3 { font-size: 14px; margin: 14px 0 4px; }
#facts h2 { background: #dde6f3; }
#timeline h2 { background: #dff0f0; }
#bitrate h2 { background: #e3f1e3; }
#frames h2 { background: #f6e3e3; }
#layout h2 { background: #f3ecdc; }
#boxes h2 { background: #ece3f3; }
table { border-collapse: collapse; margin: 4px 0 12px; }
th, td { border: 1px solid #ccd; padding: 3px 8px; text-align: left; vertical-align: top; }
th { background: #f2f4f8; font-weight: 600; }
td.number { text-align: right; font-variant-numeric: tabular-nums; }
svg { display: block; margin: 4px 0; font: 11px sans-serif; }
svg .plot { fill: #fafafa; stroke: #ddd; }
svg .average { stroke: #333; stroke-dasharray: 4 3; }
svg .tick { stroke: #888; }
svg .grid { stroke: #e6e6e6; }
svg .data-end { stroke: #b00; stroke-width: 2; }
img.cover { float: right; max-width: 200px; max-height: 200px; margin: 0 0 8px 16px; border: 1px solid #ccd; }
svg .missing { fill: #b00; font-weight: 600; }
p.note { color: #555; margin: 2px 0 10px; font-size: 12px; }
span.key { color: #d62728; font-weight: 600; }
span.swatch { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: -1px; }
details, div.leaf { margin-left: 18px; font-family: monospace; }
div.leaf { padding-left: 14px; }
section#boxes > details, section#boxes > div.leaf { margin-left: 0; }
summary { cursor: pointer; }
span.type { background: #fdf1d6; padding: 0 4px; font-weight: 600; }
span.mark { color: #d62728; font-weight: 600; }
td.warning { color: #b00; font-weight: 600; }
)";

std::string Cell(const std::string& text, bool number = false) {
    return fmt::format("<td{}>{}</td>", number ? " class=\"number\"" : "", HtmlEscape(text));
}

std::string Row(const std::string& name, const std::string& value) {
    return "<tr><th>" + HtmlEscape(name) + "</th>" + Cell(value) + "</tr>";
}

std::string Grouped(unsigned long long value) {
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string HandlerText(unsigned int handler) {
    std::string text = FourCCText(handler);
    if (text == "vide") return "video";
    if (text == "soun") return "audio";
    return handler ? text : "(none)";
}

const ReportStream* StreamOf(const ReportData& data, unsigned int id) {
    for (const ReportStream& stream : data.vStreams)
        if (stream.dwID == id) return &stream;
    return nullptr;
}

std::string FileFactRows(const ReportData& data) {
    const MP4_FILE_FACTS& file = data.file;
    std::string html;
    std::string brands = FourCCText(file.dwMajorBrand) + fmt::format(" (minor version {})", file.nMinorVersion);
    unsigned int listed = std::min<unsigned int>(file.nCompatibleBrandCount, MP4_FACTS_MAX_BRANDS);
    if (listed > 0) {
        brands += "; compatible:";
        for (unsigned int i = 0; i < listed; ++i) brands += " " + FourCCText(file.arCompatibleBrands[i]);
    }
    if (file.dwMajorBrand) html += Row("Brands", brands);
    if (file.llCreationTime) html += Row("Created", Iso8601From1904(file.llCreationTime));
    if (file.llModificationTime) html += Row("Modified", Iso8601From1904(file.llModificationTime));
    std::string encoder = WideToUtf8(file.szEncoder);
    if (!encoder.empty()) html += Row("Encoder", encoder);
    html += Row("Movie timescale", fmt::format("{} per second", file.nMovieTimescale));
    std::string header = fmt::format("at offset {}, {}",
                                     Grouped(static_cast<unsigned long long>(std::max(file.llMovieHeaderOffset, 0LL))),
                                     BytesText(file.llMovieHeaderSize));
    if (file.llFirstMediaDataOffset >= 0)
        header += file.bMovieHeaderFirst ? "; before the media data (fast start)"
                                         : "; after the media data (a player must read to the end before it can start)";
    if (file.bCompressedMovieHeader) header += "; compressed";
    if (file.bMovieHeaderCut) header += "; cut short by the end of the file";
    html += Row("Movie header", header);
    html += Row("Fragmented", file.bFragmented ? fmt::format("yes, {} fragments{}", file.nFragmentCount,
                                                             file.bFragmentCut ? "; one is cut short" : "")
                                               : "no");
    if (file.nMissingSamples > 0)
        html += "<tr><th>Cut short</th><td class=\"warning\">" +
                HtmlEscape(fmt::format("{} samples ({}) missing from {}", file.nMissingSamples,
                                       BytesText(file.llMissingBytes), HostTimeText(file.llFirstMissingTime))) +
                "</td></tr>";
    return html;
}

std::string CodecText(const MP4_TRACK_FACTS& facts, const ReportStream* stream) {
    unsigned int code = facts.dwSampleEntry ? facts.dwSampleEntry : stream ? stream->dwFourCC : 0;
    std::string text = code ? FourCCText(code) : "";
    const MP4_CODEC_FACTS& codec = facts.stCodec;
    if (codec.szProfile[0]) text += std::string(" ") + codec.szProfile;
    if (codec.szLevel[0]) text += std::string(" @ level ") + codec.szLevel;
    if (codec.nBitDepthLuma > 0) text += fmt::format(", {} bits", codec.nBitDepthLuma);
    static const char* const kChroma[] = {"monochrome", "4:2:0", "4:2:2", "4:4:4"};
    if (codec.nChromaFormat >= 0 && codec.nChromaFormat <= 3) text += std::string(", ") + kChroma[codec.nChromaFormat];
    if (facts.dwOriginalFormat)
        text += " (protected " + FourCCText(facts.dwOriginalFormat) + ", " + FourCCText(facts.dwProtectionScheme) + ")";
    return text;
}

std::string DetailText(const MP4_TRACK_FACTS& facts, const MP4_TRACK_FACTS2* more, const ReportStream* stream) {
    std::vector<std::string> parts;
    if (stream && stream->dwType == AV_STREAM_TYPE_VIDEO)
        parts.push_back(
            fmt::format("{}x{} pixels, {:.3f} frames/s", stream->nWidth, stream->nHeight, stream->dbFrameRate));
    if (stream && stream->dwType == AV_STREAM_TYPE_AUDIO)
        parts.push_back(fmt::format("{} Hz, {} channel{}", stream->nSampleRate, stream->nChannels,
                                    stream->nChannels == 1 ? "" : "s"));
    if (facts.dbDisplayWidth > 0 && facts.dbDisplayHeight > 0)
        parts.push_back(fmt::format("display {:g}x{:g}", facts.dbDisplayWidth, facts.dbDisplayHeight));
    if (facts.nRotation) parts.push_back(fmt::format("rotated {}°", facts.nRotation));
    if (facts.bFlipped) parts.push_back("mirrored");
    if (facts.szStartTimecode[0]) parts.push_back(std::string("timecode from ") + facts.szStartTimecode);
    if (more) {
        if (more->nDisplayAspectNum && more->nPixelAspectH && more->nPixelAspectH != more->nPixelAspectV)
            parts.push_back(fmt::format("pixel aspect {}:{}, display aspect {}:{}", more->nPixelAspectH,
                                        more->nPixelAspectV, more->nDisplayAspectNum, more->nDisplayAspectDen));
        if (more->nColourPrimaries >= 0) {
            std::string transfer = TransferName(more->nTransferCharacteristics, false);
            parts.push_back(PrimariesName(more->nColourPrimaries, false) + (transfer.empty() ? "" : " " + transfer));
        }
        if (more->bMasteringDisplay || more->bContentLightLevel)
            parts.push_back(more->bContentLightLevel
                                ? fmt::format("HDR: mastering display, MaxCLL {} cd/m2", more->nMaxContentLight)
                                : std::string("HDR: mastering display"));
        if (more->dwDolbyVision) parts.push_back(fmt::format("Dolby Vision profile {}", more->nDvProfile));
        if (more->nFields == 2) parts.push_back("interlaced");
        if (more->szChannelLayout[0]) parts.push_back(std::string("layout ") + more->szChannelLayout);
    }
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

std::string EditsText(const ReportTrack& track, unsigned int movieTimescale) {
    std::string text;
    for (const MP4_EDIT& edit : track.vEdits)
        text += (text.empty() ? "" : "; ") + EditText(edit, movieTimescale, track.facts.nMediaTimescale);
    return text;
}

std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned int group = static_cast<unsigned int>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned int>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

// The file's own cover picture, held in the page itself.
std::string CoverImage(const ReportData& data) {
    if (data.vCover.empty() && data.llCoverSize > 0)
        return fmt::format(
            "<p class=\"note\">The file holds cover art of {}, not shown: the page holds JPEG and PNG pictures of up "
            "to {} KiB.</p>",
            HtmlEscape(BytesText(data.llCoverSize)), kMaxCoverBytes / 1024);
    if (data.vCover.empty()) return "";
    return fmt::format("<img class=\"cover\" alt=\"cover art\" title=\"cover art, {}\" src=\"data:{};base64,{}\">",
                       HtmlEscape(BytesText(data.llCoverSize)), data.szCoverType, Base64(data.vCover));
}

std::string FactsSection(const ReportData& data) {
    std::string html = "<section id=\"facts\"><h2>Facts</h2>" + CoverImage(data) + "<table>";
    html += Row("File", data.szPath);
    html += Row("Size", BytesText(data.llFileSize));
    if (!data.szOpenError.empty())
        return html + "<tr><th>Not opened</th><td class=\"warning\">" + HtmlEscape(data.szOpenError) +
               "; the box tree below shows what the file holds</td></tr></table></section>";
    html += Row("Format", FourCCText(data.dwFormat) + "  " + data.szFormatName +
                              (data.szFormatDescription.empty() ? "" : " (" + data.szFormatDescription + ")"));
    html += Row("Duration", DurationText(data.dbLength));
    // As info does: a file of subtitle or data tracks only has no rate the probe knows.
    if (data.dwBitRate) html += Row("Overall bit rate", BitRateText(data.dwBitRate));
    if (data.bHasFacts) html += FileFactRows(data);
    for (const auto& [name, text] : data.vTags) html += Row(name, text);
    html += "</table>";
    if (!data.bHasFacts)
        return html + "<p class=\"note\">The plug-in offers no facts extension: no tracks, no pictures.</p></section>";

    html +=
        "<h3>Tracks</h3><table><tr><th>Track</th><th>Kind</th><th>Codec</th><th>Handler name</th>"
        "<th>Language</th><th>Duration</th><th>Bit rate</th><th>Picture or sound</th><th>Samples</th>"
        "<th>Key frames</th><th>Bytes</th><th>Edit list</th></tr>";
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        const MP4_TRACK_FACTS& facts = track.facts;
        const ReportStream* stream = StreamOf(data, facts.nTrackID);
        double seconds = facts.nMediaTimescale ? static_cast<double>(facts.llMediaDuration) / facts.nMediaTimescale : 0;
        if (stream) seconds = stream->dbLength;
        std::string kind = fmt::format("<td><span class=\"swatch\" style=\"background:{}\"></span>{}</td>",
                                       TrackColour(t), HtmlEscape(HandlerText(facts.dwHandlerType)));
        std::string samples = Grouped(track.llSamples) + (track.bCut ? "+" : "");
        if (track.llMissing) samples += fmt::format(" ({} past the end of the file)", Grouped(track.llMissing));
        html += "<tr>" + Cell(std::to_string(facts.nTrackID), true) + kind + Cell(CodecText(facts, stream)) +
                Cell(WideToUtf8(facts.szHandlerName)) + Cell(LanguageText(facts)) + Cell(DurationText(seconds)) +
                Cell(stream && stream->dwBitRate ? BitRateText(stream->dwBitRate) : "", true) +
                Cell(DetailText(facts, track.bHasMore ? &track.more : nullptr, stream)) + Cell(samples, true) +
                Cell(Grouped(track.llKeyFrames), true) + Cell(Grouped(track.llBytes), true) +
                Cell(EditsText(track, data.file.nMovieTimescale)) + "</tr>";
    }
    html += "</table>";
    if (!data.vChapters.empty()) {
        html += "<h3>Chapters</h3><table><tr><th>Start</th><th>Title</th></tr>";
        for (const MP4_CHAPTER& chapter : data.vChapters)
            html += "<tr>" + Cell(HostTimeText(chapter.llStart)) + Cell(WideToUtf8(chapter.szTitle)) + "</tr>";
        html += "</table>";
    }
    return html + "</section>";
}

std::string TimelineSection(const ReportData& data) {
    std::string html = "<section id=\"timeline\"><h2>Timeline</h2>";
    if (data.vTracks.empty()) return html + "<p class=\"note\">No tracks.</p></section>";
    return html + TimelineChart(data) + "</section>";
}

std::string BitRateSection(const ReportData& data) {
    std::string html = "<section id=\"bitrate\"><h2>Bit rate over time</h2>";
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        html += fmt::format("<h3>Track {} ({})</h3>", track.facts.nTrackID,
                            HtmlEscape(HandlerText(track.facts.dwHandlerType)));
        // A subtitle or data track is a few small samples: its count says more than its rate.
        html += IsMediaTrack(track) ? BitRateChart(track, data, TrackColour(t)) : CueChart(track, data, TrackColour(t));
    }
    if (data.vTracks.empty()) html += "<p class=\"note\">No tracks.</p>";
    return html + "</section>";
}

std::string FrameSection(const ReportData& data) {
    std::string html = "<section id=\"frames\"><h2>Frame sizes and key frames</h2>";
    bool any = false;
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        if (FourCCText(track.facts.dwHandlerType) != "vide") continue;
        any = true;
        html += fmt::format("<h3>Track {} (video)</h3>", track.facts.nTrackID);
        html += FrameSizeChart(track, data, TrackColour(t));
    }
    if (!any) html += "<p class=\"note\">No video track.</p>";
    return html + "</section>";
}

std::string LayoutSection(const ReportData& data) {
    std::vector<FileSpan> spans;
    for (const MP4_BOX& box : data.vBoxes) {
        if (box.nDepth != 0) continue;
        std::string type = FourCCText(box.dwType);
        FileSpan span;
        span.llOffset = box.llOffset;
        span.llSize = box.llSize > 0 ? box.llSize : data.llFileSize - box.llOffset;
        span.szLabel =
            fmt::format("{} at {}, {}", type, Grouped(static_cast<unsigned long long>(std::max(box.llOffset, 0LL))),
                        BytesText(span.llSize));
        span.szColour = type == "moov"   ? kMovieHeaderColour
                        : type == "moof" ? kFragmentColour
                        : type == "mdat" ? "#c7c7c7"
                                         : "#9edae5";
        spans.push_back(span);
    }
    std::string html = "<section id=\"layout\"><h2>File layout</h2>";
    html += FileLayoutChart(data, spans);
    html += fmt::format(
        "<p class=\"note\">Each lane spans the whole file, offset 0 at the left. Tracks are filled where "
        "their samples lie; the last lane shows the top-level boxes: <span class=\"swatch\" "
        "style=\"background:{}\"></span>movie header (moov), <span class=\"swatch\" style=\"background:{}\">"
        "</span>fragments (moof), <span class=\"swatch\" style=\"background:#c7c7c7\"></span>media data "
        "(mdat), <span class=\"swatch\" style=\"background:#9edae5\"></span>others.</p>",
        kMovieHeaderColour, kFragmentColour);
    return html + "</section>";
}

std::string BoxSummary(const MP4_BOX& box) {
    std::string text = "<span class=\"type\">" + HtmlEscape(FourCCText(box.dwType)) + "</span> " +
                       HtmlEscape(fmt::format("@{} size {} header {}", box.llOffset, box.llSize, box.nHeaderSize));
    if (box.bFullBox) text += HtmlEscape(fmt::format(" v{} flags {:06x}", box.nVersion, box.nFlags));
    std::string fields(box.szFields, strnlen(box.szFields, sizeof(box.szFields)));
    if (!fields.empty()) text += " " + HtmlEscape(fields);
    if (box.dwMarks & MP4_BOX_PAST_PARENT) text += " <span class=\"mark\">past its parent</span>";
    if (box.dwMarks & MP4_BOX_PAST_FILE) text += " <span class=\"mark\">past the end of the file</span>";
    if (box.dwMarks & MP4_BOX_TOO_SMALL) text += " <span class=\"mark\">smaller than its header</span>";
    if (box.dwMarks & MP4_BOX_TOO_DEEP) text += " <span class=\"mark\">nested too deep</span>";
    return text;
}

std::string BoxSection(const ReportData& data) {
    std::string html = "<section id=\"boxes\"><h2>Box tree</h2>";
    if (data.vBoxes.empty()) return html + "<p class=\"note\">The plug-in offers no box tree.</p></section>";
    // Boxes come parents first, each followed by its descendants: a box's <details>
    // closes when the next box is no deeper than it.
    // Boxes without children are plain lines.
    std::vector<int> open;
    for (size_t i = 0; i < data.vBoxes.size(); ++i) {
        const MP4_BOX& box = data.vBoxes[i];
        while (!open.empty() && open.back() >= box.nDepth) {
            html += "</details>";
            open.pop_back();
        }
        bool parent = i + 1 < data.vBoxes.size() && data.vBoxes[i + 1].nDepth > box.nDepth;
        if (!parent) {
            html += "<div class=\"leaf\">" + BoxSummary(box) + "</div>";
            continue;
        }
        html += "<details><summary>" + BoxSummary(box) + "</summary>";
        open.push_back(box.nDepth);
    }
    for (size_t i = 0; i < open.size(); ++i) html += "</details>";
    if (data.llBoxCount > static_cast<long long>(data.vBoxes.size()))
        html += fmt::format("<p class=\"note\">The first {} of {} boxes.</p>", data.vBoxes.size(), data.llBoxCount);
    return html + "</section>";
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string RenderReport(const ReportData& data) {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src "
        "data:\">"
        "<title>" +
        HtmlEscape(data.szPath) + " - mp4demux report</title><style>" + kStyle + "</style></head><body>\n<h1>" +
        HtmlEscape(data.szPath) + "</h1>\n";
    html += FactsSection(data) + "\n";
    html += TimelineSection(data) + "\n";
    html += BitRateSection(data) + "\n";
    html += FrameSection(data) + "\n";
    html += LayoutSection(data) + "\n";
    html += BoxSection(data) + "\n";
    return html + "</body></html>\n";
}

}  // namespace tool
