#include "tools/report_html.h"

#include <cmath>

#include <fmt/format.h>

#include "host/demux_records.h"
#include "tools/report_charts.h"
#include "tools/text.h"

namespace tool {

const char* const kReportSections[5] = {"facts", "bitrate", "frames", "layout", "boxes"};

namespace {

// Each section's heading has a colour of its own, so a picture of the page shows which
// sections were drawn.
const char* const kStyle = R"(
body { font: 14px/1.4 sans-serif; margin: 16px 24px; color: #222; background: #fff; }
h1 { font-size: 20px; margin: 0 0 12px; word-break: break-all; }
h2 { font-size: 16px; margin: 24px 0 8px; padding: 6px 10px; }
h3 { font-size: 14px; margin: 14px 0 4px; }
#facts h2 { background: #dde6f3; }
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
p.note { color: #555; margin: 2px 0 10px; font-size: 12px; }
span.key { color: #d62728; font-weight: 600; }
span.swatch { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: -1px; }
details { margin-left: 18px; }
details.leaf { margin-left: 32px; }
summary { cursor: pointer; font-family: monospace; }
summary .type { background: #fdf1d6; padding: 0 4px; font-weight: 600; }
summary .mark { color: #d62728; font-weight: 600; }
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

std::string BytesText(long long bytes) {
    std::string text = Grouped(static_cast<unsigned long long>(std::max(bytes, 0LL))) + " bytes";
    if (bytes >= 1 << 20) text += fmt::format(" ({:.1f} MiB)", static_cast<double>(bytes) / (1 << 20));
    return text;
}

std::string KbpsText(unsigned long long bitsPerSecond) { return fmt::format("{} kb/s", (bitsPerSecond + 500) / 1000); }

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

std::string FactsSection(const ReportData& data) {
    std::string html = "<section id=\"facts\"><h2>Facts</h2><table>";
    html += Row("File", data.szPath);
    html += Row("Size", BytesText(data.llFileSize));
    html += Row("Format", FourCCText(data.dwFormat) + "  " + data.szFormatName +
                              (data.szFormatDescription.empty() ? "" : " (" + data.szFormatDescription + ")"));
    html += Row("Duration", ClockText(data.dbLength));
    html += Row("Overall bit rate", KbpsText(data.dwBitRate));
    for (const auto& [name, text] : data.vTags) html += Row(name, text);
    html += "</table>";

    html += "<h3>Streams</h3><table><tr><th>Track</th><th>Kind</th><th>Codec</th><th>Name</th><th>Duration</th>"
            "<th>Bit rate</th><th>Picture or sound</th><th>Samples</th><th>Key frames</th><th>Bytes</th></tr>";
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        const ReportStream* stream = StreamOf(data, track.info.dwTrackID);
        std::string kind = fmt::format("<td><span class=\"swatch\" style=\"background:{}\"></span>{}</td>",
                                       TrackColour(t), HtmlEscape(HandlerText(track.info.dwHandler)));
        std::string codec = FourCCText(stream ? stream->dwFourCC : track.info.dwCodec);
        std::string picture;
        if (stream && stream->dwType == AV_STREAM_TYPE_VIDEO)
            picture = fmt::format("{}x{} pixels, {:.3f} frames/s", stream->nWidth, stream->nHeight, stream->dbFrameRate);
        if (stream && stream->dwType == AV_STREAM_TYPE_AUDIO)
            picture = fmt::format("{} Hz, {} channel{}", stream->nSampleRate, stream->nChannels,
                                  stream->nChannels == 1 ? "" : "s");
        html += "<tr>" + Cell(std::to_string(track.info.dwTrackID), true) + kind + Cell(codec) +
                Cell(stream ? stream->szName : "") +
                Cell(ClockText(stream ? stream->dbLength : static_cast<double>(track.llEnd) / 1e7)) +
                Cell(stream ? KbpsText(stream->dwBitRate) : "", true) + Cell(picture) +
                Cell(Grouped(track.vSamples.size()) + (track.bCut ? "+" : ""), true) +
                Cell(Grouped(track.nKeyFrames), true) + Cell(Grouped(track.llBytes), true) + "</tr>";
    }
    html += "</table>";
    if (!data.bHasSampleMap) html += "<p class=\"note\">The plug-in offers no sample map: no pictures.</p>";
    return html + "</section>";
}

long long CommonLength(const ReportData& data) {
    long long length = static_cast<long long>(data.dbLength * 1e7);
    for (const ReportTrack& track : data.vTracks) length = std::max(length, track.llEnd);
    return length;
}

std::string BitRateSection(const ReportData& data) {
    std::string html = "<section id=\"bitrate\"><h2>Bit rate over time</h2>";
    long long length = CommonLength(data);
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        html += fmt::format("<h3>Track {} ({})</h3>", track.info.dwTrackID, HtmlEscape(HandlerText(track.info.dwHandler)));
        html += BitRateChart(track, length, TrackColour(t));
    }
    return html + "</section>";
}

std::string FrameSection(const ReportData& data) {
    std::string html = "<section id=\"frames\"><h2>Frame sizes and key frames</h2>";
    bool any = false;
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        if (FourCCText(track.info.dwHandler) != "vide") continue;
        any = true;
        html += fmt::format("<h3>Track {} (video)</h3>", track.info.dwTrackID);
        html += FrameSizeChart(track, TrackColour(t));
    }
    if (!any) html += "<p class=\"note\">No video track.</p>";
    return html + "</section>";
}

std::string LayoutSection(const ReportData& data) {
    std::string html = "<section id=\"layout\"><h2>File layout</h2>";
    html += FileLayoutChart(data, {});
    html += "<p class=\"note\">Each lane spans the whole file, from offset 0 on the left to the end on the right, "
            "and is filled where the track's samples lie.</p>";
    return html + "</section>";
}

std::string BoxSection(const ReportData&) {
    return "<section id=\"boxes\"><h2>Box tree</h2><p class=\"note\">The plug-in offers no box tree.</p></section>";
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

std::string ClockText(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    seconds = std::min(seconds, 1e12);  // far beyond any file, and still a whole number of milliseconds
    long long millis = std::llround(seconds * 1000);
    return fmt::format("{}:{:02}:{:02}.{:03}", millis / 3600000, millis / 60000 % 60, millis / 1000 % 60, millis % 1000);
}

std::string RenderReport(const ReportData& data) {
    std::string html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">"
                       "<title>" + HtmlEscape(data.szPath) + " - mp4demux report</title><style>" + kStyle +
                       "</style></head><body>\n<h1>" + HtmlEscape(data.szPath) + "</h1>\n";
    html += FactsSection(data) + "\n";
    html += BitRateSection(data) + "\n";
    html += FrameSection(data) + "\n";
    html += LayoutSection(data) + "\n";
    html += BoxSection(data) + "\n";
    return html + "</body></html>\n";
}

}  // namespace tool
