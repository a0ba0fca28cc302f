/*
 * Draws the charts of a report as inline SVG, returned as strings of HTML. The inputs are already
 * summarised per track (bytes per time bin, sizes of the first samples, one entry per pixel
 * column), so the work here is scaling those numbers to a plot area of fixed width. A chart starts
 * with Open, appends bars and labels in drawing order and closes the svg element itself.
 * FrameSizeChart adds WholeTrackChart when a track has more samples than its first chart shows.
 */
#include "tools/report_charts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tools/facts.h"
#include "tools/report_html.h"

namespace tool {

const char* const kKeyFrameColour = "#d62728";
const char* const kMovieHeaderColour = "#ff7f0e";
const char* const kFragmentColour = "#ffbb78";

namespace {

// None of these matches the key-frame, movie-header or fragment colours above, so a red bar cannot
// be mistaken for a track's own colour.
const char* const kTrackColours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

// Every chart: a plot area of kPlotWidth pixels after a margin for the value labels.
const int kLeftMargin = 70;
// Room on the right for what lies past the end of the file.
const int kChartWidth = kLeftMargin + kPlotWidth + 190;
// Lengths and bins are in units of 100 ns; a length of 25000000 is 2.5 s.
const long long kUnitsPerSecond = 10000000;

// Uses decimal units, unlike SizeText: 2500000 gives "2.50 Mb/s". Rounding happens after the unit
// is chosen, so 999999 still reads "1000 kb/s".
std::string RateText(double bitsPerSecond) {
    if (bitsPerSecond >= 1e6) return fmt::format("{:.2f} Mb/s", bitsPerSecond / 1e6);
    return fmt::format("{:.0f} kb/s", bitsPerSecond / 1e3);
}

// Uses binary units: 1536 gives "1.5 KiB".
std::string SizeText(double bytes) {
    if (bytes >= 1 << 20) return fmt::format("{:.1f} MiB", bytes / (1 << 20));
    if (bytes >= 1 << 10) return fmt::format("{:.1f} KiB", bytes / (1 << 10));
    return fmt::format("{:.0f} B", bytes);
}

// Escapes the text itself, so callers pass it plain. The y value is the text's baseline, and the
// anchor "end" makes the text finish at x, as the value labels left of the plot need.
std::string Label(double x, double y, const std::string& text, const char* anchor = "start") {
    return fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"{}\">{}</text>", x, y, anchor, HtmlEscape(text));
}

// Leaves the svg element open for the caller to close. The plot rectangle stops 20 pixels above
// the bottom to leave a strip for the axis labels; each bar chart computes plotHeight with the
// same 20, and the two must change together.
std::string Open(int height, const std::string& title) {
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\" "
        "shape-rendering=\"crispEdges\" role=\"img\"><title>{}</title>"
        "<rect class=\"plot\" x=\"{}\" y=\"0\" width=\"{}\" height=\"{}\"/>",
        kChartWidth, height, kChartWidth, height, HtmlEscape(title), kLeftMargin, kPlotWidth, height - 20);
}

}  // namespace

// Colours repeat after the seventh track, so index 7 gets the colour of index 0.
std::string TrackColour(size_t index) {
    return kTrackColours[index % (sizeof(kTrackColours) / sizeof(*kTrackColours))];
}

std::string BitRateChart(const ReportTrack& track, const ReportData& data, const std::string& colour) {
    const int height = 140, plotHeight = height - 20;
    // Besides giving a readable note, this return keeps the peak search below from dereferencing
    // the end of an empty vector.
    if (track.llSamples == 0 || track.vBinBytes.empty()) return "<p class=\"note\">No samples.</p>";
    const long long length = data.llLength, bin = data.llBinLength;
    size_t bins = track.vBinBytes.size();
    std::vector<double> rates(bins);
    for (size_t i = 0; i < bins; ++i) {
        // The last bin may cover less than a whole bin.
        long long covered = std::max(1LL, std::min(bin, length - static_cast<long long>(i) * bin));
        // With a length of 25000000 and bins of 10000000, the third bin covers only 5000000 units,
        // so 125000 bytes there make 2 Mb/s, the same rate as 250000 bytes in a full bin. The
        // lower limit of 1 on covered keeps a bin that starts at or past the end from dividing by
        // zero or a negative number.
        rates[i] = track.vBinBytes[i] * 8 * kUnitsPerSecond / static_cast<double>(covered);
    }
    double peak = *std::max_element(rates.begin(), rates.end());
    double average = static_cast<double>(track.llBytes) * 8 * kUnitsPerSecond / static_cast<double>(length);

    std::string svg = Open(height, fmt::format("Bit rate of track {}", track.facts.nTrackID));
    // Width of a full bin in pixels. In the 2.5 s example it is 0.4 of the plot, and the third bar
    // is cut to the remaining 0.2 below.
    double step = static_cast<double>(kPlotWidth) * static_cast<double>(bin) / static_cast<double>(length);
    for (size_t i = 0; i < bins; ++i) {
        if (rates[i] <= 0 || peak <= 0) continue;
        // Four pixels stay free above the tallest bar: the peak is 116 pixels high and a bin at
        // half the peak 58. Anything above zero gets at least one pixel, so a quiet bin differs
        // from an empty one.
        double h = std::max(1.0, rates[i] / peak * (plotHeight - 4));
        double x = kLeftMargin + static_cast<double>(i) * step;
        double w = std::min(step, kLeftMargin + kPlotWidth - x);
        svg += fmt::format("<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"{}\"/>", x,
                           plotHeight - h, std::max(w, 1.0), h, colour);
    }
    if (peak > 0) {
        // The ratio is capped at 1 so that the line stays inside the plot even if the average
        // exceeds the highest bin.
        double y = plotHeight - std::min(average / peak, 1.0) * (plotHeight - 4);
        svg += fmt::format("<line class=\"average\" x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\"/>", kLeftMargin, y,
                           kLeftMargin + kPlotWidth, y);
    }
    svg += Label(kLeftMargin - 4, 12, RateText(peak), "end");
    svg += Label(kLeftMargin - 4, plotHeight, "0", "end");
    double seconds = static_cast<double>(length) / kUnitsPerSecond;
    svg += Label(kLeftMargin, height - 4, DurationText(0));
    svg += Label(kLeftMargin + kPlotWidth / 2.0, height - 4, DurationText(seconds / 2), "middle");
    svg += Label(kLeftMargin + kPlotWidth, height - 4, DurationText(seconds), "end");
    svg += "</svg>";
    return svg + fmt::format("<p class=\"note\">Peak {} in bins of {:.2f} s; average {} (dashed line).</p>",
                             RateText(peak), static_cast<double>(bin) / kUnitsPerSecond, RateText(average));
}

namespace {

// A track too long for a bar per sample: a bar per column of samples.
std::string WholeTrackChart(const ReportTrack& track, const std::string& colour) {
    // One column is one pixel wide here, so the index into the two column vectors is also the
    // horizontal position. Both vectors are read with the same index and must be equally long.
    const int height = 120, plotHeight = height - 20;
    // Starting at 1 keeps the scaling from dividing by zero when all sizes are zero.
    unsigned int largest = 1;
    for (unsigned int size : track.vColumnLargest) largest = std::max(largest, size);
    std::string svg = Open(height, fmt::format("Sample sizes of the whole of track {}", track.facts.nTrackID));
    for (size_t x = 0; x < track.vColumnLargest.size(); ++x) {
        // A column with a key frame is drawn even at size zero, as a one-pixel mark, so that no
        // key frame disappears from the chart.
        if (track.vColumnLargest[x] == 0 && !track.vColumnKey[x]) continue;
        double h = std::max(1.0, static_cast<double>(track.vColumnLargest[x]) / largest * (plotHeight - 4));
        svg += fmt::format("<rect x=\"{}\" y=\"{:.2f}\" width=\"1\" height=\"{:.2f}\" fill=\"{}\"/>",
                           kLeftMargin + static_cast<int>(x), plotHeight - h, h,
                           track.vColumnKey[x] ? kKeyFrameColour : colour);
    }
    svg += Label(kLeftMargin - 4, 12, SizeText(largest), "end");
    svg += Label(kLeftMargin - 4, plotHeight, "0", "end");
    svg += Label(kLeftMargin, height - 4, "sample 1");
    svg += Label(kLeftMargin + kPlotWidth, height - 4, fmt::format("sample {}", track.llSamples), "end");
    svg += "</svg>";
    double perColumn = static_cast<double>(std::max(track.facts.nSampleCount, 1u)) / kPlotWidth;
    return svg + fmt::format(
                     "<p class=\"note\">The whole track: the largest of each {:.1f} samples, in "
                     "<span class=\"key\">red</span> where a key frame is among them.</p>",
                     perColumn);
}

}  // namespace

std::string FrameSizeChart(const ReportTrack& track, const std::string& colour) {
    const int height = 160, plotHeight = height - 20;
    size_t shown = track.vFirstSamples.size();
    if (shown == 0) return "<p class=\"note\">No samples.</p>";
    // The scale comes from the samples shown, not from the whole track, so bar heights here and in
    // WholeTrackChart are not comparable.
    unsigned int largest = 1;
    for (const ReportSample& sample : track.vFirstSamples) largest = std::max(largest, sample.nSize);

    std::string svg = Open(height, fmt::format("Sample sizes of track {}", track.facts.nTrackID));
    // The samples shown share the full plot width: fewer samples give wider bars. At a step of 5 a
    // bar is 4 wide with a gap of 1; below a step of 1 bars are still drawn one pixel wide and
    // overlap.
    double step = static_cast<double>(kPlotWidth) / static_cast<double>(shown);
    for (size_t i = 0; i < shown; ++i) {
        const ReportSample& sample = track.vFirstSamples[i];
        double h = std::max(1.0, static_cast<double>(sample.nSize) / largest * (plotHeight - 4));
        double x = kLeftMargin + static_cast<double>(i) * step;
        // A gap between wide bars keeps neighbours apart; narrow bars touch.
        double w = step >= 4 ? step - 1 : step;
        svg += fmt::format("<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"{}\"/>", x,
                           plotHeight - h, std::max(w, 1.0), h, sample.bKey ? kKeyFrameColour : colour);
    }
    svg += Label(kLeftMargin - 4, 12, SizeText(largest), "end");
    svg += Label(kLeftMargin - 4, plotHeight, "0", "end");
    svg += Label(kLeftMargin, height - 4, "sample 1");
    svg += Label(kLeftMargin + kPlotWidth, height - 4, fmt::format("sample {}", shown), "end");
    svg += "</svg>";

    std::string note = fmt::format("{} of {} samples shown; {} key frames (in <span class=\"key\">red</span>)", shown,
                                   track.llSamples, track.llKeyFrames);
    // Without a counted interval there is no spacing to report, and the average would divide by
    // zero.
    if (track.llGopCount > 0)
        note += fmt::format(", one every {} to {} samples, {:.1f} on average", track.llGopMin, track.llGopMax,
                            static_cast<double>(track.llGopSum) / static_cast<double>(track.llGopCount));
    if (track.facts.bAllKeyFrames)
        note += "; the track has no sync-sample table, so every sample counts as a key frame";
    svg += "<p class=\"note\">" + note + ".</p>";
    if (track.llSamples > shown) svg += WholeTrackChart(track, colour);
    return svg;
}

std::string FileLayoutChart(const ReportData& data, const std::vector<FileSpan>& spans) {
    const int lane = 22, gap = 6;
    // Each track gets a lane and all spans share one more at the bottom. Two tracks with spans
    // make 3 lanes of 28 pixels plus the label strip, 104 in all.
    size_t lanes = data.vTracks.size() + (spans.empty() ? 0 : 1);
    int height = static_cast<int>(lanes) * (lane + gap) + 20;
    double fileSize = static_cast<double>(std::max(data.llFileSize, 1LL));
    // Maps a byte offset to a pixel: offset 250 in a file of 1000 bytes lies a quarter of the way
    // across. Offsets outside the file land on the nearer edge.
    auto xOf = [&](double offset) { return kLeftMargin + std::clamp(offset / fileSize, 0.0, 1.0) * kPlotWidth; };

    std::string svg = Open(height, "Where the data lies in the file");
    int y = 0;
    for (size_t t = 0; t < data.vTracks.size(); ++t, y += lane + gap) {
        const ReportTrack& track = data.vTracks[t];
        const std::vector<bool>& touched = track.vTouched;
        // The vector must hold one flag per pixel of the plot, or the loop below would read past
        // it. A track without such data leaves its lane blank, and y still advances, so later
        // lanes keep their places.
        if (touched.size() != static_cast<size_t>(kPlotWidth)) continue;
        for (int x = 0; x < kPlotWidth;) {
            if (!touched[static_cast<size_t>(x)]) {
                ++x;
                continue;
            }
            int run = x;
            while (run < kPlotWidth && touched[static_cast<size_t>(run)]) ++run;
            // Neighbouring flags become one rectangle, which keeps the SVG small: with columns 1
            // to 3 set, x is 1, run stops at 4 and the width is 3.
            svg += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>", kLeftMargin + x, y,
                               run - x, lane, TrackColour(t));
            x = run;
        }
        svg += Label(kLeftMargin - 4, y + 15, fmt::format("track {}", track.facts.nTrackID), "end");
        // The lane ends with the file: samples the tables place beyond it are counted.
        if (track.llMissing > 0)
            svg += fmt::format("<text class=\"missing\" x=\"{}\" y=\"{}\">{} past the end</text>",
                               kLeftMargin + kPlotWidth + 6, y + 15,
                               fmt::format("{} sample{}", track.llMissing, track.llMissing == 1 ? "" : "s"));
    }
    if (!spans.empty()) {
        for (const FileSpan& span : spans) {
            double x0 = xOf(static_cast<double>(span.llOffset));
            double x1 = xOf(static_cast<double>(span.llOffset + span.llSize));
            // A box far smaller than a pixel's share of the file still gets two pixels, so it
            // stays visible and its title can be hovered. Later spans are painted over earlier
            // ones where they overlap, so the order of the list matters.
            svg += fmt::format(
                "<rect x=\"{:.2f}\" y=\"{}\" width=\"{:.2f}\" height=\"{}\" fill=\"{}\"><title>{}</title></rect>", x0,
                y, std::max(x1 - x0, 2.0), lane, span.szColour, HtmlEscape(span.szLabel));
        }
        svg += Label(kLeftMargin - 4, y + 15, "boxes", "end");
    }
    svg += Label(kLeftMargin, height - 4, "0");
    svg += Label(kLeftMargin + kPlotWidth, height - 4, SizeText(fileSize), "end");
    return svg + "</svg>";
}

}  // namespace tool
