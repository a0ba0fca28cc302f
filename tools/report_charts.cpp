/*
 * Draws the report's charts as strings of inline SVG, most of them followed by a paragraph that
 * explains them. Times or file offsets become x positions in a plot 900 pixels wide, and elements
 * are appended in paint order, so later ones cover earlier ones. Charts of the whole file share
 * the scale from CommonScale and line up under one another; the chart of the first samples has its
 * own. No state is kept between calls. The input arrives already gathered into bins, columns and
 * file spans, so most drawings grow with those counts and not with the number of samples.
 */
#include "tools/report_charts.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "tools/facts.h"
#include "tools/report_html.h"
#include "tools/text.h"

namespace tool {

// Marks and the legend swatches in the notes use the same constants, so a colour changed here
// changes in both. The note of FrameSizeChart calls this one red in words, so it has to stay red.
const char* const kKeyFrameColour = "#d62728";
const char* const kMovieHeaderColour = "#ff7f0e";
const char* const kFragmentColour = "#ffbb78";
const char* const kMissingColour = "#fbe3e3";
const char* const kChapterColour = "#7b4173";
const char* const kFragmentMarkColour = "#e6550d";
const char* const kMediaDataColour = "#c7c7c7";
const char* const kOtherBoxColour = "#9edae5";

namespace {

const char* const kTrackColours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#8c564b", "#e377c2", "#17becf", "#bcbd22"};

// Every chart: a plot area of kPlotWidth pixels after a margin for the value labels.
const int kPlotWidth = 900;
// Value labels and lane names end 6 pixels left of the plot, which leaves them 64 pixels of this
// margin.
const int kLeftMargin = 70;
// Room on the right for the axis's unit and what lies past the end of the file.
const int kChartWidth = kLeftMargin + kPlotWidth + 190;
// Above the plot: room for the top value label; below it: the time axis.
const int kTop = 8;
const int kAxisHeight = 34;
// Times in the report data count units of 100 ns: 25,000,000 of them are 2.5 s.
const double kUnitsPerSecond = 10000000;

double Seconds(long long hundredNs) { return static_cast<double>(hundredNs) / kUnitsPerSecond; }

// A timescale of 0 gives 0 instead of a division by zero.
double TicksToSeconds(unsigned long long ticks, unsigned int timescale) {
    return timescale ? static_cast<double>(ticks) / timescale : 0;
}

// Bit rates use decimal steps, so 1,500,000 becomes "1.50 Mb/s", while SizeText below uses powers
// of two.
std::string RateText(double bitsPerSecond) {
    if (bitsPerSecond >= 1e6) return fmt::format("{:.2f} Mb/s", bitsPerSecond / 1e6);
    if (bitsPerSecond >= 1e3) return fmt::format("{:.0f} kb/s", bitsPerSecond / 1e3);
    return fmt::format("{:.0f} b/s", bitsPerSecond);
}

// Steps are 1024 apart: 1,536 bytes become "1.5 KiB".
std::string SizeText(double bytes) {
    if (bytes >= 1 << 20) return fmt::format("{:.1f} MiB", bytes / (1 << 20));
    if (bytes >= 1 << 10) return fmt::format("{:.1f} KiB", bytes / (1 << 10));
    return fmt::format("{:.0f} B", bytes);
}

std::string Plural(unsigned long long count, const char* word) {
    return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

// Escapes the text itself, so callers pass it plain; text escaped beforehand would show its
// entities. The y position is the baseline of the text.
std::string Label(double x, double y, const std::string& text, const char* anchor = "start") {
    return fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"{}\">{}</text>", x, y, anchor, HtmlEscape(text));
}

// Nothing is drawn thinner than one pixel, so a very short span stays visible. It also means that
// a zero-sized value would still show, which is why callers skip empty bins and columns first.
std::string Rect(double x, double y, double w, double h, const std::string& fill) {
    return fmt::format("<rect x=\"{:.2f}\" y=\"{:.2f}\" width=\"{:.2f}\" height=\"{:.2f}\" fill=\"{}\"/>", x, y,
                       std::max(w, 1.0), std::max(h, 1.0), fill);
}

// The SVG element and the background of a plot area from kTop to plotBottom.
std::string Open(int height, int plotBottom, const std::string& title) {
    // The viewBox equals the size in pixels, so all coordinates are plain pixels. The element is
    // left open: the caller adds the content and the closing tag.
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" viewBox=\"0 0 {} {}\" "
        "shape-rendering=\"crispEdges\" role=\"img\"><title>{}</title>"
        "<rect class=\"plot\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>",
        kChartWidth, height, kChartWidth, height, HtmlEscape(title), kLeftMargin, kTop, kPlotWidth, plotBottom - kTop);
}

// 1, 2 or 5 times a power of ten: about `ticks` steps over the span.
double NiceStep(double span, int ticks) {
    // Written as a negation so that NaN is caught along with zero and negative spans, none of
    // which has a usable logarithm.
    if (!(span > 0) || !std::isfinite(span)) return 1;
    double raw = span / ticks;
    // A span of 37 with 10 ticks gives a raw step of 3.7 and a magnitude of 1; 1 and 2 are too
    // small, so the step is 5. A raw step of 7 passes all three and ends as 10.
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double multiple : {1.0, 2.0, 5.0})
        if (multiple * magnitude >= raw) return multiple * magnitude;
    return 10 * magnitude;
}

// A tick value with as many decimals as its step needs.
std::string TickText(double value, double step) {
    // A step of 0.05 needs two decimals: its negated logarithm is about 1.3, rounded up to 2. The
    // small subtraction keeps rounding noise from giving a step of 0.1 a second decimal.
    int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    return fmt::format("{:.{}f}", value, decimals);
}

// Seconds to pixels along the plot.
struct TimeScale {
    double dbStart = 0, dbEnd = 1;  // seconds
    // On a scale from 0 to 10 s, 2.5 s lands at 70 + 0.25 * 900 = 295. Times outside the scale
    // stick to the nearer edge. dbEnd must be greater than dbStart, or this divides by zero; the
    // functions that build a scale see to that.
    double X(double seconds) const {
        return kLeftMargin + std::clamp((seconds - dbStart) / (dbEnd - dbStart), 0.0, 1.0) * kPlotWidth;
    }
};

// The lower limit is one unit of 100 ns, which keeps the scale from being empty when the length is
// 0.
TimeScale CommonScale(const ReportData& data) { return {0, std::max(Seconds(data.llLength), 1e-7)}; }

// Ticks, their labels and the unit under a plot whose bottom edge is at y.
std::string TimeAxis(const TimeScale& scale, int y) {
    std::string svg;
    double step = NiceStep(scale.dbEnd - scale.dbStart, 10);
    // Ticks sit on multiples of the step, not on the start of the scale: a start of 3.2 with a
    // step of 0.5 gives 7, so the first tick is at 3.5. The small subtraction keeps a start that
    // is itself a multiple.
    double first = std::ceil(scale.dbStart / step - 1e-9);
    // Positions are multiplied out from the index, so rounding errors do not add up. The limit of
    // 20 bounds the loop whatever the step is.
    for (int i = 0; i <= 20; ++i) {
        double seconds = (first + i) * step;
        // The tolerance keeps a tick that falls on the end of the scale but comes out slightly
        // beyond it.
        if (seconds > scale.dbEnd + step * 1e-6) break;
        double x = scale.X(seconds);
        svg += fmt::format("<line class=\"tick\" x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\"/>", x, y, x, y + 4);
        svg += Label(x, y + 16, TickText(seconds, step), "middle");
    }
    return svg + Label(kLeftMargin + kPlotWidth + 24, y + 16, "seconds");
}

// A unit for values up to some largest one.
struct Unit {
    const char* szName;
    double dbSize;
};

// Chosen once from the largest value, so that all labels of an axis share a unit and can be
// compared directly.
Unit RateUnit(double largest) {
    if (largest >= 1e6) return {"Mb/s", 1e6};
    if (largest >= 1e3) return {"kb/s", 1e3};
    return {"b/s", 1};
}

Unit SizeUnit(double largest) {
    if (largest >= 1 << 20) return {"MiB", 1 << 20};
    if (largest >= 1 << 10) return {"KiB", 1 << 10};
    return {"B", 1};
}

// Values to pixels up the plot, with ticks and grid lines at round values in one unit.
struct ValueScale {
    double dbTop = 1;  // the value at the top of the plot
    int nTop = kTop, nBottom = 0;
    // SVG counts y downwards, hence the subtraction. With the plot from 8 to 128 and a top value
    // of 4,000,000, the value 1,000,000 lies at 128 - 0.25 * 120 = 98.
    double Y(double value) const { return nBottom - std::clamp(value / dbTop, 0.0, 1.0) * (nBottom - nTop); }
    double Height(double value) const { return nBottom - Y(value); }
};

// Appends the grid, ticks and labels to *svg and returns the matching scale. Call it before
// drawing the bars, so that the grid lies behind them.
ValueScale ValueAxis(double largest, const Unit& unit, int bottom, std::string* svg) {
    ValueScale scale;
    scale.nBottom = bottom;
    // At least 1 is assumed, so a chart whose values are all 0 still gets a scale with a height.
    double inUnits = std::max(largest, 1.0) / unit.dbSize;
    // A peak of 3,200,000 b/s is 3.2 in Mb/s. Four ticks ask for steps of 0.8, which rounds up to
    // 1, and 3.2 steps round up to 4, so the top of the plot is 4 Mb/s and the bars end below it.
    double step = NiceStep(inUnits, 4);
    double steps = std::max(1.0, std::ceil(inUnits / step - 1e-9));
    scale.dbTop = steps * step * unit.dbSize;
    for (int i = 0; i <= static_cast<int>(steps) && i <= 20; ++i) {
        double y = scale.Y(i * step * unit.dbSize);
        // The zero line gets its tick and label but no grid line, as it lies on the bottom edge of
        // the plot.
        if (i > 0)
            *svg += fmt::format("<line class=\"grid\" x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\"/>", kLeftMargin,
                                y, kLeftMargin + kPlotWidth, y);
        *svg += fmt::format("<line class=\"tick\" x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\"/>", kLeftMargin - 4,
                            y, kLeftMargin, y);
        *svg += Label(kLeftMargin - 6, y + 4, TickText(i * step, step) + " " + unit.szName, "end");
    }
    return scale;
}

// From the first missing sample on, the time axis shows what the tables list but the
// file does not hold.
std::string MissingMark(const TimeScale& scale, long long firstMissing, int top, int bottom) {
    // A negative time means that no sample is missing.
    if (firstMissing < 0) return "";
    double x = scale.X(Seconds(firstMissing));
    double right = kLeftMargin + kPlotWidth;
    std::string svg;
    // Tested first because Rect would widen an empty stretch to a pixel. The line that marks the
    // end is drawn in either case.
    if (right - x >= 1) svg += Rect(x, top, right - x, bottom - top, kMissingColour);
    svg += fmt::format("<line class=\"data-end\" x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\"/>", x, top, x, bottom);
    return svg;
}

// Kept apart from MissingMark because the shading belongs behind the bars and this text in front
// of them: callers draw the mark first and the label after the data.
std::string MissingLabel(const TimeScale& scale, long long firstMissing, int y) {
    if (firstMissing < 0) return "";
    double x = scale.X(Seconds(firstMissing));
    bool roomRight = x + 150 < kLeftMargin + kPlotWidth + 190;
    return fmt::format("<text class=\"missing\" x=\"{:.1f}\" y=\"{}\" text-anchor=\"{}\">{}</text>",
                       roomRight ? x + 4 : x - 4, y, roomRight ? "start" : "end",
                       HtmlEscape(fmt::format("the file ends at {:.3f} s", Seconds(firstMissing))));
}

// Marks nearer than a pixel share one, so a file of a million edits, chapters or
// fragments draws no more than the plot is wide: true for the first mark at x.
bool FirstInPixel(std::vector<bool>* marked, double x) {
    // The first call on an empty vector creates the columns as unmarked; later calls leave the
    // size and the marks alone. Each lane or kind of mark therefore needs a vector of its own.
    marked->resize(kPlotWidth + 1);
    // An x of 295.7 falls in column 225. The right edge of the plot gives column 900, which is why
    // there is one column more than the plot has pixels.
    size_t column = static_cast<size_t>(std::clamp(static_cast<int>(x) - kLeftMargin, 0, kPlotWidth));
    if ((*marked)[column]) return false;
    (*marked)[column] = true;
    return true;
}

// At most `bytes` bytes of UTF-8 text, cut between characters.
std::string Shortened(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) return text;
    // text[end] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // moves back, so a character that starts at byte 21 and continues at 22 is dropped whole. The
    // three dots come on top of the limit.
    size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

// The span of the common time axis a column covers, in seconds.
double ColumnStart(size_t column, const ReportData& data) {
    // Callers pass column + 1 for the end of a column, so neighbouring columns share an edge
    // exactly.
    return Seconds(data.llLength) * static_cast<double>(column) / static_cast<double>(kTimeSpans);
}

}  // namespace

std::string TrackColour(size_t index) {
    // Wraps around after the last colour: with seven in the table, the eighth track looks like the
    // first.
    return kTrackColours[index % (sizeof(kTrackColours) / sizeof(*kTrackColours))];
}

bool IsMediaTrack(const ReportTrack& track) {
    std::string handler = FourCCText(track.Facts().dwHandlerType);
    return handler == "vide" || handler == "soun";
}

// Turns the bytes of each bin into a rate, scales the value axis to the highest one, and draws the
// bins as bars with a line across at the average.
std::string BitRateChart(const ReportTrack& track, const ReportData& data, const std::string& colour) {
    const int plotBottom = kTop + 120, height = plotBottom + kAxisHeight;
    if (track.llSamples == 0 || track.vBinBytes.empty()) return "<p class=\"note\">No samples.</p>";
    const long long length = data.llLength, bin = data.llBinLength;
    size_t bins = track.vBinBytes.size();
    std::vector<double> rates(bins);
    for (size_t i = 0; i < bins; ++i) {
        // The last bin may cover less than a whole bin.
        long long covered = std::max(1LL, std::min(bin, length - static_cast<long long>(i) * bin));
        // For example, 62,500 bytes in a bin of 5,000,000 units, half a second, are 1,000,000 b/s.
        // Dividing by the time actually covered keeps a short last bin from looking too low.
        rates[i] = track.vBinBytes[i] * 8 * kUnitsPerSecond / static_cast<double>(covered);
    }
    double peak = *std::max_element(rates.begin(), rates.end());
    // The average is taken over the length of the whole report, not over the track's own span:
    // 1,000,000 bytes in a file of 10 s give 800 kb/s even when the track ends after 2 s.
    double average = static_cast<double>(track.llBytes) * 8 * kUnitsPerSecond / static_cast<double>(length);

    const TimeScale time = CommonScale(data);
    std::string svg = Open(height, plotBottom, fmt::format("Bit rate of track {}", track.Facts().nTrackID));
    // The order from here on is the paint order: shading, grid, bars, average line, and last the
    // label that has to stay readable over the bars.
    svg += MissingMark(time, track.Facts().llFirstMissingTime, kTop, plotBottom);
    ValueScale value = ValueAxis(peak, RateUnit(peak), plotBottom, &svg);
    for (size_t i = 0; i < bins; ++i) {
        // Skipped because Rect would draw even an empty bin as a bar one pixel high.
        if (rates[i] <= 0) continue;
        double x0 = time.X(Seconds(static_cast<long long>(i) * bin));
        // The last bin ends with the data's length and not at a full bin.
        double x1 = time.X(Seconds(std::min(length, static_cast<long long>(i + 1) * bin)));
        svg += Rect(x0, value.Y(rates[i]), x1 - x0, value.Height(rates[i]), colour);
    }
    double y = value.Y(average);
    svg += fmt::format("<line class=\"average\" x1=\"{}\" y1=\"{:.1f}\" x2=\"{}\" y2=\"{:.1f}\"/>", kLeftMargin, y,
                       kLeftMargin + kPlotWidth, y);
    svg += MissingLabel(time, track.Facts().llFirstMissingTime, kTop + 14);
    svg += TimeAxis(time, plotBottom) + "</svg>";
    return svg + fmt::format("<p class=\"note\">Peak {} in bins of {:.2f} s; average {} (dashed line).</p>",
                             RateText(peak), Seconds(bin), RateText(average));
}

// Shows where samples start, not how large they are: every column that holds a sample becomes a
// block of full height. Meant for sparse tracks such as text, whose samples are called cues in the
// labels and the note.
std::string CueChart(const ReportTrack& track, const ReportData& data, const std::string& colour) {
    const int plotBottom = kTop + 30, height = plotBottom + kAxisHeight;
    std::string handler = FourCCText(track.Facts().dwHandlerType);
    const char* word = handler == "text" || handler == "sbtl" || handler == "subt" ? "cue" : "sample";
    if (track.llSamples == 0) return fmt::format("<p class=\"note\">No {}s.</p>", word);
    const TimeScale time = CommonScale(data);
    std::string svg = Open(height, plotBottom, fmt::format("The {}s of track {}", word, track.Facts().nTrackID));
    svg += MissingMark(time, track.Facts().llFirstMissingTime, kTop, plotBottom);
    unsigned int busiest = 0;
    for (size_t c = 0; c < track.vColumns.size(); ++c) {
        const ReportColumn& column = track.vColumns[c];
        if (column.nCount == 0) continue;
        // One block can stand for several samples, so the note gives the highest count found in a
        // column.
        busiest = std::max(busiest, column.nCount);
        double x0 = time.X(ColumnStart(c, data)), x1 = time.X(ColumnStart(c + 1, data));
        svg += Rect(x0, kTop, x1 - x0, plotBottom - kTop, colour);
    }
    svg += Label(kLeftMargin - 6, kTop + 19, std::string(word) + "s", "end");
    svg += TimeAxis(time, plotBottom) + "</svg>";
    std::string note =
        fmt::format("{} ({}) from {:.3f} s to {:.3f} s, each marked where it starts", Plural(track.llSamples, word),
                    SizeText(static_cast<double>(track.llBytes)), Seconds(track.llStart), Seconds(track.llEnd));
    if (busiest > 1)
        note += fmt::format("; up to {} in one span of {:.3f} s", busiest,
                            Seconds(data.llLength) / static_cast<double>(kTimeSpans));
    return svg + "<p class=\"note\">" + HtmlEscape(note) + ".</p>";
}

namespace {

// Returns the tail of a sentence that the caller has begun, starting with a comma or semicolon and
// without a full stop. It is empty when there is neither an interval to report nor a missing
// sync-sample table. The count is tested first because the average divides by it: a sum of 100
// over 4 intervals prints 25.0.
std::string GopText(const ReportTrack& track) {
    std::string text;
    if (track.llGopCount > 0)
        text += fmt::format(", one every {} to {} samples, {:.1f} on average", track.llGopMin, track.llGopMax,
                            static_cast<double>(track.llGopSum) / static_cast<double>(track.llGopCount));
    if (track.Facts().bAllKeyFrames)
        text += "; the track has no sync-sample table, so every sample counts as a key frame";
    return text;
}

// The whole track on the common time axis: a bar from the smallest to the largest
// sample of each span, however many samples there are, and the key frames below.
std::string WholeTrackChart(const ReportTrack& track, const ReportData& data, const std::string& colour) {
    // The key-frame strip sits 6 pixels below the plot and shares its x positions, so the time
    // axis is drawn under the strip instead of between the two.
    const int plotBottom = kTop + 110, stripTop = plotBottom + 6, stripBottom = stripTop + 14;
    const int height = stripBottom + kAxisHeight;
    // Starts at 1 so that the value axis has a height even when all samples are empty.
    unsigned int largest = 1;
    for (const ReportColumn& column : track.vColumns) largest = std::max(largest, column.nLargest);
    const TimeScale time = CommonScale(data);
    std::string svg =
        Open(height, plotBottom, fmt::format("Sample sizes of the whole of track {}", track.Facts().nTrackID));
    svg += fmt::format("<rect class=\"plot\" x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\"/>", kLeftMargin, stripTop,
                       kPlotWidth, stripBottom - stripTop);
    // Reaches down to stripBottom, so the shading covers the strip as well, and comes after the
    // strip's background, which would otherwise hide it.
    svg += MissingMark(time, track.Facts().llFirstMissingTime, kTop, stripBottom);
    ValueScale value = ValueAxis(largest, SizeUnit(largest), plotBottom, &svg);
    for (size_t c = 0; c < track.vColumns.size(); ++c) {
        const ReportColumn& column = track.vColumns[c];
        if (column.nCount == 0) continue;
        double x0 = time.X(ColumnStart(c, data)), x1 = time.X(ColumnStart(c + 1, data));
        double top = value.Y(column.nLargest);
        // The bar floats between the two sizes instead of standing on zero. When they are equal
        // its height is 0, and Rect still draws a line one pixel high.
        svg += Rect(x0, top, x1 - x0, value.Y(column.nSmallest) - top, colour);
        // A single key frame is enough to colour the whole width of the column.
        if (column.nKeys > 0) svg += Rect(x0, stripTop, x1 - x0, stripBottom - stripTop, kKeyFrameColour);
    }
    svg += Label(kLeftMargin - 6, stripBottom - 3, "key frames", "end");
    svg += MissingLabel(time, track.Facts().llFirstMissingTime, kTop + 14);
    svg += TimeAxis(time, stripBottom) + "</svg>";
    // The key-frame count is wrapped in markup here, so only the text from GopText is escaped, not
    // the finished paragraph.
    return svg + fmt::format(
                     "<p class=\"note\">The whole track, {} samples by decode time: each span of {:.3f} s shows "
                     "its smallest to its largest sample; the strip below marks the spans with a key frame "
                     "(<span class=\"key\">{}</span>{}).</p>",
                     track.llSamples, Seconds(data.llLength) / static_cast<double>(kTimeSpans),
                     Plural(track.Facts().nKeyFrameCount, "key frame"), HtmlEscape(GopText(track)));
}

}  // namespace

// Draws one bar per sample for the samples kept in vFirstSamples, on a time scale of their own.
// The chart of the whole track goes above it when the track has more samples than these.
std::string FrameSizeChart(const ReportTrack& track, const ReportData& data, const std::string& colour) {
    const int plotBottom = kTop + 140, height = plotBottom + kAxisHeight;
    size_t shown = track.vFirstSamples.size();
    if (shown == 0) return "<p class=\"note\">No samples.</p>";
    unsigned int largest = 1;
    for (const ReportSample& sample : track.vFirstSamples) largest = std::max(largest, sample.nSize);
    const ReportSample& last = track.vFirstSamples.back();
    // Runs from the start of the first sample to the end of the last, so the last bar gets its
    // full width.
    TimeScale time{Seconds(track.vFirstSamples.front().llTime), Seconds(last.llTime + last.llDuration)};
    // Samples without any duration would leave an empty scale, and TimeScale::X would then divide
    // by zero.
    if (!(time.dbEnd > time.dbStart)) time.dbEnd = time.dbStart + 1;

    std::string svg;
    if (track.llSamples > shown) svg += WholeTrackChart(track, data, colour);
    svg += Open(height, plotBottom,
                fmt::format("Sample sizes of the first {} samples of track {}", shown, track.Facts().nTrackID));
    svg += MissingMark(time, track.Facts().llFirstMissingTime, kTop, plotBottom);
    ValueScale value = ValueAxis(largest, SizeUnit(largest), plotBottom, &svg);
    for (const ReportSample& sample : track.vFirstSamples) {
        double x0 = time.X(Seconds(sample.llTime));
        // The width follows the sample's duration. Below one pixel Rect widens the bar, so dense
        // samples overlap and the later one is on top.
        double w = time.X(Seconds(sample.llTime + sample.llDuration)) - x0;
        // A gap between wide bars keeps neighbours apart; narrow bars touch.
        if (w >= 4) w -= 1;
        svg += Rect(x0, value.Y(sample.nSize), w, value.Height(sample.nSize), sample.bKey ? kKeyFrameColour : colour);
    }
    svg += MissingLabel(time, track.Facts().llFirstMissingTime, kTop + 14);
    svg += TimeAxis(time, plotBottom) + "</svg>";

    std::string note = fmt::format("{} of {} samples by decode time; {} key frames (in <span class=\"key\">red</span>)",
                                   shown, track.llSamples, track.Facts().nKeyFrameCount);
    return svg + "<p class=\"note\">" + note + HtmlEscape(GopText(track)) + ".</p>";
}

// Stacks one lane per track, and a last one for chapters if there are any, above the common time
// axis. A lane shows the track's edits, or the span of its samples when it has no edit list, with
// the fragment starts on top.
std::string TimelineChart(const ReportData& data) {
    const int lane = 18, gap = 6;
    const bool chapters = !data.Chapters().empty();
    const int lanes = static_cast<int>(data.vTracks.size()) + (chapters ? 1 : 0);
    // Three tracks and chapters make four lanes of 24 pixels, so the plot ends at 8 + 96 = 104.
    const int plotBottom = kTop + lanes * (lane + gap);
    const int height = plotBottom + kAxisHeight;
    const TimeScale time = CommonScale(data);
    const unsigned int movieTimescale = data.File().nMovieTimescale;
    std::string svg = Open(height, plotBottom, "Edit lists, chapters and fragments on one time axis");
    svg += MissingMark(time, data.File().llFirstMissingTime, kTop, plotBottom);
    int y = kTop + gap / 2;
    for (size_t t = 0; t < data.vTracks.size(); ++t, y += lane + gap) {
        const ReportTrack& track = data.vTracks[t];
        const std::string colour = TrackColour(t);
        if (track.Edits().empty() && track.llSamples > 0) {
            double x0 = time.X(Seconds(track.llStart)), x1 = time.X(Seconds(track.llEnd));
            svg += fmt::format("<g opacity=\"0.55\">{}</g>", Rect(x0, y, x1 - x0, lane, colour));
        }
        // Edits follow one another in movie time.
        double at = 0;
        std::vector<bool> edited;
        for (const MP4_EDIT& edit : track.Edits()) {
            // Two clocks are in play: an edit's length counts in the movie timescale, its media
            // time in the track's own. A length of 3000 at 600 is 5 s, while a media time of 48000
            // at 48000 is 1 s.
            double length = TicksToSeconds(edit.llSegmentDuration, movieTimescale);
            double x0 = time.X(at), x1 = time.X(at + length);
            // Advanced before the test below, so an edit that is not drawn still moves the ones
            // after it.
            at += length;
            // An edit is left out only when it is narrower than a pixel and its pixel is already
            // taken; wider ones are drawn regardless. The call comes first in the condition
            // because it also marks the pixel.
            if (!FirstInPixel(&edited, x0) && x1 - x0 < 1) continue;
            std::string what =
                edit.llMediaTime < 0
                    ? fmt::format("empty edit of {:.3f} s", length)
                    : fmt::format("{:.3f} s of media from {:.3f} s", length,
                                  static_cast<double>(edit.llMediaTime) / std::max(1u, track.Facts().nMediaTimescale));
            svg += fmt::format("<g class=\"{}\" opacity=\"0.55\">{}<title>{}</title></g>",
                               edit.llMediaTime < 0 ? "empty-edit" : "edit",
                               Rect(x0, y, x1 - x0, lane, edit.llMediaTime < 0 ? "#bbbbbb" : colour), HtmlEscape(what));
            // The stroke separates edits that touch, which share one colour. An edit of zero
            // length has none.
            if (length > 0) svg += Rect(x0, y, 1, lane, "#333");
        }
        // A fragment's first sample; fragments nearer than a pixel share a mark.
        std::vector<bool> marked;
        for (long long start : track.vFragmentStarts) {
            // Rounded down to a whole pixel, the same column that FirstInPixel tests, so marks
            // start on pixel edges.
            double x = std::floor(time.X(Seconds(start)));
            if (FirstInPixel(&marked, x)) svg += Rect(x, y, 2, lane, kFragmentMarkColour);
        }
        svg += Label(kLeftMargin - 6, y + 13, fmt::format("track {}", track.Facts().nTrackID), "end");
    }
    // The track loop has left y at the next free lane, which is the one counted for chapters
    // above.
    if (chapters) {
        double labelEnd = 0;
        std::vector<bool> marked;
        for (const MP4_CHAPTER& chapter : data.Chapters()) {
            double x = time.X(Seconds(chapter.llStart));
            // A chapter that shares its pixel with an earlier one loses its title along with its
            // mark.
            if (!FirstInPixel(&marked, x)) continue;
            svg += Rect(x, y, 2, lane, kChapterColour);
            // Titles are written while there is room after the previous one.
            if (x >= labelEnd && x + 40 < kLeftMargin + kPlotWidth) {
                std::string title = Shortened(WideToUtf8(chapter.szTitle), 22);
                svg += Label(x + 4, y + 13, title);
                // Estimates the text's width at 6.5 pixels per byte: a title of 10 bytes at x =
                // 100 blocks further titles up to 173. Since bytes are counted and not characters,
                // text outside ASCII reserves more room than it has letters.
                labelEnd = x + 8 + 6.5 * static_cast<double>(title.size());
            }
        }
        svg += Label(kLeftMargin - 6, y + 13, "chapters", "end");
    }
    svg += MissingLabel(time, data.File().llFirstMissingTime, plotBottom - 4);
    svg += TimeAxis(time, plotBottom) + "</svg>";
    // This note carries markup of its own for the swatches and goes out unescaped, so anything
    // added to it from the file has to be escaped first.
    std::string note =
        "Each track's edit list in movie time (a dark stroke where an edit begins, grey for an empty edit), or "
        "without one the span of its samples in decode time";
    if (data.File().bFragmented)
        note += fmt::format(
            "; <span class=\"swatch\" style=\"background:{}\"></span>where a fragment's samples begin "
            "(decode time)",
            kFragmentMarkColour);
    // Fragments are found in the box listing, which the page cuts short on a large file.
    if (data.File().bFragmented && data.llBoxCount > static_cast<long long>(data.vBoxes.size()))
        note += fmt::format(", as far as the first {} boxes go", data.vBoxes.size());
    if (chapters)
        note += fmt::format("; <span class=\"swatch\" style=\"background:{}\"></span>chapters", kChapterColour);
    if (data.File().llFirstMissingTime >= 0)
        note += fmt::format("; <span class=\"swatch\" style=\"background:{}\"></span>past the end of the file's data",
                            kMissingColour);
    return svg + "<p class=\"note\">" + note + ".</p>";
}

// Here x is an offset in the file instead of a time. Each track has a lane showing where its bytes
// lie, and the given spans share a last lane, which is left out when there are none.
std::string FileLayoutChart(const ReportData& data, const std::vector<FileSpan>& spans) {
    const int lane = 22, gap = 6;
    size_t lanes = data.vTracks.size() + (spans.empty() ? 0 : 1);
    const int plotBottom = kTop + static_cast<int>(lanes) * (lane + gap);
    const int height = plotBottom + kAxisHeight;
    // An empty file counts as one byte, which keeps xOf from dividing by zero.
    double fileSize = static_cast<double>(std::max(data.FileSize(), 1LL));
    auto xOf = [&](double offset) { return kLeftMargin + std::clamp(offset / fileSize, 0.0, 1.0) * kPlotWidth; };

    std::string svg = Open(height, plotBottom, "Where the data lies in the file");
    int y = kTop + gap / 2;
    for (size_t t = 0; t < data.vTracks.size(); ++t, y += lane + gap) {
        const ReportTrack& track = data.vTracks[t];
        // Runs of file spans that hold the track's bytes, each drawn from its first
        // span's pixel to its last one's.
        const std::vector<bool>& held = track.vFileSpans;
        const double spanWidth = static_cast<double>(kPlotWidth) / static_cast<double>(kFileSpans);
        for (size_t span = 0; span < held.size();) {
            if (!held[span]) {
                ++span;
                continue;
            }
            // run ends one past the last span held. With spans 3, 4 and 5 held it stops at 6, and
            // one rectangle three spans wide is drawn from span 3. Merging them keeps the output
            // short and avoids seams between neighbours.
            size_t run = span;
            while (run < held.size() && held[run]) ++run;
            svg += Rect(kLeftMargin + static_cast<double>(span) * spanWidth, y,
                        static_cast<double>(run - span) * spanWidth, lane, TrackColour(t));
            span = run;
        }
        svg += Label(kLeftMargin - 6, y + 15, fmt::format("track {}", track.Facts().nTrackID), "end");
        // The lane ends with the file: samples the tables place beyond it are counted.
        if (track.llMissing > 0)
            svg += fmt::format("<text class=\"missing\" x=\"{}\" y=\"{}\">{} past the end</text>",
                               kLeftMargin + kPlotWidth + 6, y + 15, Plural(track.llMissing, "sample"));
    }
    if (!spans.empty()) {
        // Drawn in the order given, so where spans overlap the later one is on top. A box takes at
        // least 2 pixels, since small ones would vanish beside the media data, and its label
        // appears as a tooltip.
        for (const FileSpan& span : spans) {
            double x0 = xOf(static_cast<double>(span.llOffset));
            double x1 = xOf(static_cast<double>(span.llOffset + span.llSize));
            svg += fmt::format(
                "<rect x=\"{:.2f}\" y=\"{}\" width=\"{:.2f}\" height=\"{}\" fill=\"{}\"><title>{}</title></rect>", x0,
                y, std::max(x1 - x0, 2.0), lane, span.szColour, HtmlEscape(span.szLabel));
        }
        svg += Label(kLeftMargin - 6, y + 15, "boxes", "end");
    }
    // Offsets in one unit, at round values.
    const Unit unit = SizeUnit(fileSize);
    // A file of 10 MiB asks for steps of 1.25, which round up to 2, so the ticks stand at 0, 2, 4,
    // 6, 8 and 10 MiB. The tolerance in the loop keeps the last one when it falls on the end of
    // the file.
    double step = NiceStep(fileSize / unit.dbSize, 8);
    for (int i = 0; i <= 20 && i * step * unit.dbSize <= fileSize * (1 + 1e-9); ++i) {
        double x = xOf(i * step * unit.dbSize);
        svg += fmt::format("<line class=\"tick\" x1=\"{:.1f}\" y1=\"{}\" x2=\"{:.1f}\" y2=\"{}\"/>", x, plotBottom, x,
                           plotBottom + 4);
        svg += Label(x, plotBottom + 16, TickText(i * step, step), "middle");
    }
    svg += Label(kLeftMargin + kPlotWidth + 24, plotBottom + 16, std::string("offset, ") + unit.szName);
    return svg + "</svg>";
}

}  // namespace tool
