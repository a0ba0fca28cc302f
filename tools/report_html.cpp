/*
 * Turns gathered ReportData into one self-contained HTML page, returned as a string. RenderReport
 * walks the kSections table, calls each section's body function and wraps the result in a section
 * element whose ID also picks the colour of its heading. Body functions return finished HTML, put
 * in through Markup, while the small builders return an Element that the caller can still nest or
 * extend. The data is only read, so sections share no state but the track order: a track's index
 * in vTracks picks its colour, which ties the track table to the charts.
 */
#include "tools/report_html.h"

#include <cstring>

#include <fmt/format.h>

#include "host/demux_records.h"
#include "tools/facts.h"
#include "tools/html.h"
#include "tools/report_charts.h"
#include "tools/subtitle_facts.h"
#include "tools/tag_facts.h"
#include "tools/text.h"

namespace tool {

namespace {

// The class names here must match those set by the functions below, such as number, warning, note,
// swatch, leaf, type and mark; a class renamed on one side alone loses its look without any error.
// The background colours of the h2 headings are not here: RenderReport appends them from
// kSections.
const char* const kStyle = R"(
body { font: 14px/1.4 sans-serif; margin: 16px 24px; color: #222; background: #fff; }
h1 { font-size: 20px; margin: 0 0 12px; word-break: break-all; }
h2 { font-size: 16px; margin: 24px 0 8px; padding: 6px 10px; }
h3 { font-size: 14px; margin: 14px 0 4px; }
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

// With number set, the cell gets the class that the style sheet aligns right with digits of equal
// width, so that figures in a column line up.
Element Cell(const std::string& text, bool number = false) {
    Element cell("td");
    if (number) cell.Class("number");
    return cell.Text(text);
}

// One line of a two-column table, the name as a heading cell and the value as a plain one.
Element Row(const std::string& name, const std::string& value) {
    return Element("tr").Add(Element("th").Text(name)).Add(Cell(value));
}

// Has the same two cells as Row, so both can be mixed in one table; the class on the value is what
// makes it bold and red.
Element WarningRow(const std::string& name, const std::string& value) {
    return Element("tr").Add(Element("th").Text(name)).Add(Element("td").Class("warning").Text(value));
}

Element Note(const std::string& text) { return Element("p").Class("note").Text(text); }

// Writes a number with commas between groups of three digits. The parameter is unsigned, so
// callers holding a signed offset raise a negative one to 0 before the cast.
std::string Grouped(unsigned long long value) {
    std::string digits = std::to_string(value), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the number of digits still to come is a multiple of three: 1234567
        // has 6 left at index 1 and 3 left at index 4, giving 1,234,567. The test for i > 0 keeps
        // 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Returns a tbody for FactsBody to add to its own table, which it does only when the report has
// facts. Values that are zero or empty mostly leave their row out instead of showing a blank.
Element FileFactRows(const ReportData& data) {
    const MP4_FILE_FACTS& file = data.File();
    Element rows("tbody");
    std::string brands = FourCCText(file.dwMajorBrand) + fmt::format(" (minor version {})", file.nMinorVersion);
    // The count is limited to the size of the brand array, so a file that declares more brands
    // than were kept does not send the loop past its end.
    unsigned int listed = std::min<unsigned int>(file.nCompatibleBrandCount, MP4_FACTS_MAX_BRANDS);
    if (listed > 0) {
        brands += "; compatible:";
        for (unsigned int i = 0; i < listed; ++i) brands += " " + FourCCText(file.arCompatibleBrands[i]);
    }
    // A major brand of zero leaves out the whole row, the compatible brands with it.
    if (file.dwMajorBrand) rows.Add(Row("Brands", brands));
    if (file.llCreationTime) rows.Add(Row("Created", Iso8601From1904(file.llCreationTime)));
    if (file.llModificationTime) rows.Add(Row("Modified", Iso8601From1904(file.llModificationTime)));
    std::string encoder = WideToUtf8(file.szEncoder);
    if (!encoder.empty()) rows.Add(Row("Encoder", encoder));
    rows.Add(Row("Movie timescale", fmt::format("{} per second", file.nMovieTimescale)));
    // An offset below zero is shown as 0: cast as it is, -1 would come out as
    // 18,446,744,073,709,551,615.
    std::string header = fmt::format("at offset {}, {}",
                                     Grouped(static_cast<unsigned long long>(std::max(file.llMovieHeaderOffset, 0LL))),
                                     BytesText(file.llMovieHeaderSize));
    // A negative offset means that no media data was located, so nothing is said about which of
    // the two comes first.
    if (file.llFirstMediaDataOffset >= 0)
        header += file.bMovieHeaderFirst ? "; before the media data (fast start)"
                                         : "; after the media data (a player must read to the end before it can start)";
    if (file.bCompressedMovieHeader) header += "; compressed";
    if (file.bMovieHeaderCut) header += "; cut short by the end of the file";
    rows.Add(Row("Movie header", header));
    rows.Add(Row("Fragmented", file.bFragmented ? fmt::format("yes, {} fragments{}", file.nFragmentCount,
                                                              file.bFragmentCut ? "; one is cut short" : "")
                                                : "no"));
    // Shown only when samples are missing, as a warning row that gives their number, their bytes
    // and the time from which they are missing.
    if (file.nMissingSamples > 0)
        rows.Add(WarningRow("Cut short",
                            fmt::format("{} samples ({}) missing from {}", file.nMissingSamples,
                                        BytesText(file.llMissingBytes), HostTimeText(file.llFirstMissingTime))));
    return rows;
}

// The codec line of info, with the profile, bit depth and chroma beside it.
std::string CodecText(const MP4_TRACK_FACTS& facts, const StreamEntry* stream) {
    // The sample entry of a protected track names the protection (encv, enca) and not the codec,
    // so the original format is used whenever there is one.
    const unsigned int entry = facts.dwOriginalFormat ? facts.dwOriginalFormat : facts.dwSampleEntry;
    const MP4_CODEC_FACTS& codec = facts.stCodec;
    // The stream is null when the probe lists none for this track, and 0 then stands in for its
    // FourCC. The codec facts count only when dwConfig is set; otherwise null is passed, and bit
    // depth and chroma are left out below.
    std::string text = CodecLine(entry, stream ? stream->dwFourCC : 0, codec.dwConfig ? &codec : nullptr);
    const std::string profile = ProfileText(codec);
    if (!profile.empty()) text += ", " + profile;
    if (codec.dwConfig && codec.nBitDepthLuma > 0) text += fmt::format(", {} bits", codec.nBitDepthLuma);
    const std::string chroma = codec.dwConfig ? ChromaText(codec.nChromaFormat) : "";
    if (!chroma.empty()) text += ", " + chroma;
    if (facts.dwOriginalFormat) text += " (protected, " + FourCCText(facts.dwProtectionScheme) + ")";
    return text;
}

// Gathers whatever is known about the picture or sound as separate parts and joins them at the
// end, giving for instance "1920x1080 pixels, 25.000 frames/s; rotated 90°". Both stream and more
// may be null; their parts are then skipped, and with nothing known the text is empty.
std::string DetailText(const MP4_TRACK_FACTS& facts, const MP4_TRACK_FACTS2* more, const StreamEntry* stream) {
    std::vector<std::string> parts;
    if (stream && stream->bVideo)
        parts.push_back(fmt::format("{}x{} pixels, {:.3f} frames/s", stream->stPicture.nWidth,
                                    stream->stPicture.nHeight, stream->stPicture.dbFrameRate));
    if (stream && !stream->bVideo)
        parts.push_back(fmt::format("{}, {} channel{}", SampleRateText(stream->stSound.nSampleRate),
                                    stream->stSound.nChannels, stream->stSound.nChannels == 1 ? "" : "s"));
    if (facts.dbDisplayWidth > 0 && facts.dbDisplayHeight > 0)
        parts.push_back(fmt::format("display {:g}x{:g}", facts.dbDisplayWidth, facts.dbDisplayHeight));
    if (facts.nRotation) parts.push_back(fmt::format("rotated {}°", facts.nRotation));
    if (facts.bFlipped) parts.push_back("mirrored");
    if (facts.szStartTimecode[0]) parts.push_back(std::string("timecode from ") + facts.szStartTimecode);
    if (more) {
        // Square pixels are not worth a mention: 1:1 is left out and 4:3 is shown. A zero in the
        // display aspect or in the horizontal pixel aspect counts as not known.
        if (more->nDisplayAspectNum && more->nPixelAspectH && more->nPixelAspectH != more->nPixelAspectV)
            parts.push_back(fmt::format("pixel aspect {}:{}, display aspect {}:{}", more->nPixelAspectH,
                                        more->nPixelAspectV, more->nDisplayAspectNum, more->nDisplayAspectDen));
        // Absent colour facts are negative, so the test is against that and not against zero. The
        // transfer name is added only when there is one, which avoids a trailing space.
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
    // The separator goes before every part but the first, so the text neither starts nor ends with
    // one.
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

// EditText needs both timescales because an edit measures its duration in movie units and its
// start in the media in the track's own units. A track without edits gives an empty cell.
std::string EditsText(const ReportTrack& track, unsigned int movieTimescale) {
    std::string text;
    for (const MP4_EDIT& edit : track.Edits())
        text += (text.empty() ? "" : "; ") + EditText(edit, movieTimescale, track.Facts().nMediaTimescale);
    return text;
}

// Packs three bytes into a 24-bit group and writes it as four digits of 6 bits each. The single
// byte 0x4D makes the group 0x4D0000, whose first two digits are 19 and 16, so the result is
// "TQ==". Empty input gives an empty string.
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // This is the exact length of the result, as each started group of three takes four
    // characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        unsigned int group = static_cast<unsigned int>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned int>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= bytes[i + 2];
        out += kDigits[(group >> 18) & 63];
        out += kDigits[(group >> 12) & 63];
        // Padding depends on whether the byte exists, not on its value: a real zero byte is
        // written as the digit A, and only a missing one as "=".
        out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
    }
    return out;
}

// The file's own cover picture, held in the page itself.
std::string CoverImage(const ReportData& data) {
    // A size without any bytes means that the file has a picture that was not taken into the page,
    // either for its type or for its length. The reader is told so; with neither bytes nor size
    // nothing is drawn.
    if (data.vCover.empty() && data.llCoverSize > 0)
        return Note(fmt::format("The file holds cover art of {}, not shown: the page holds JPEG and PNG pictures of "
                                "up to {} KiB.",
                                BytesText(data.llCoverSize), kMaxCoverBytes / 1024))
            .Html();
    if (data.vCover.empty()) return "";
    // The picture is written into the address itself as a data: URL, the only image source that
    // the policy set in RenderReport lets through.
    return Element::Void("img")
        .Class("cover")
        .Attr("alt", "cover art")
        .Attr("title", "cover art, " + BytesText(data.llCoverSize))
        .Attr("src", "data:" + data.szCoverType + ";base64," + Base64(data.vCover))
        .Html();
}

// An empty span that gets its size from the swatch rule in kStyle. The colour is an inline style,
// which the page's policy has to allow.
Element Swatch(const std::string& colour) {
    return Element("span").Class("swatch").Attr("style", "background:" + colour);
}

// Tags, cover pictures and protection, subtitle, caption and metadata tracks, event
// messages: the rows info shows, the movie's first, then each track's.
std::string MoreFactsHtml(const FileReport& report) {
    Element table("table");
    // Each row repeats its scope in the first column, so rows of different tracks stay apart in a
    // single table. A scope without rows adds nothing.
    auto add = [&table](const std::string& scope, const FactRows& rows) {
        for (const auto& [key, value] : rows)
            table.Add(Element("tr").Add(Cell(scope)).Add(Element("th").Text(key)).Add(Cell(value)));
    };
    add("Movie", MovieTagRows(report.facts.stTags));
    for (const TrackFactsAndEdits& track : report.facts.vTracks) {
        const unsigned int id = track.stFacts.nTrackID;
        FactRows rows = TrackTagRows(report.facts.stTags, id);
        const FactRows timed = TimedTrackRows(report.timed, id);
        // A track's tag rows and timed rows are merged first, so that they appear together under
        // the one track scope.
        rows.insert(rows.end(), timed.begin(), timed.end());
        add(fmt::format("Track {}", id), rows);
    }
    add("Event message", EventMessageRows(report.timed));
    // Without any rows the heading is dropped as well, and the caller can append the empty result
    // as it is.
    if (table.Empty()) return {};
    return Element("h3").Text("Tags, protection and timed tracks").Html() + table.Html();
}

// Has three ways out: a file that did not open shows its name, size and the reason; one without
// facts shows what the probe knows and a note; otherwise the tables of tracks, tags and chapters
// follow. The cover comes first in each, since it floats to the right of what comes after it.
std::string FactsBody(const ReportData& data) {
    const FileReport& report = data.report;
    Element table("table");
    table.Add(Row("File", data.Path()));
    table.Add(Row("Size", BytesText(data.FileSize())));
    // Leaves before the format, duration and tracks are touched. The box tree section does not
    // depend on this and is still drawn from vBoxes.
    if (!data.szOpenError.empty())
        return CoverImage(data) +
               table.Add(WarningRow("Not opened", data.szOpenError + "; the box tree below shows what the file holds"))
                   .Html();
    table.Add(Row("Format",
                  CodeText(report.dwFormat) + " (" + report.szFormatName + ", " + report.szFormatDescription + ")"));
    table.Add(Row("Duration", DurationText(report.dbLength)));
    // As info does: a file of subtitle or data tracks only has no rate the probe knows.
    if (report.dwBitRate) table.Add(Row("Overall bit rate", BitRateText(report.dwBitRate)));
    if (data.HasFacts()) table.Add(FileFactRows(data));
    // kTagNames and arTags are read with the same index, so their order has to agree.
    for (int i = 0; i < MEDIA_META_COUNT; ++i)
        if (!report.arTags[i].empty()) table.Add(Row(kTagNames[i], report.arTags[i]));
    std::string html = CoverImage(data) + table.Html();
    if (!data.HasFacts()) return html + Note("The plug-in offers no facts extension: no tracks, no pictures.").Html();

    Element tracks("table");
    Element heading("tr");
    // These headings match the cells added per track below one for one; a column added, moved or
    // removed here needs the same change there.
    for (const char* name : {"Track", "Kind", "Codec", "Handler name", "Language", "Duration", "Bit rate",
                             "Picture or sound", "Samples", "Key frames", "Bytes", "Edit list"})
        heading.Add(Element("th").Text(name));
    tracks.Add(heading);
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        const MP4_TRACK_FACTS& facts = track.Facts();
        // May find no stream for a track; CodecText and DetailText both accept null for it.
        const StreamEntry* stream = report.FindStream(facts.nTrackID);
        // A plus sign marks a count that is only a lower bound, because reading stopped early:
        // "1,000+" means at least a thousand samples. The Bytes column covers the same samples
        // that were read, while the key frame count comes from the facts.
        std::string samples = Grouped(track.llSamples) + (track.bCut ? "+" : "");
        if (track.llMissing) samples += fmt::format(" ({} past the end of the file)", Grouped(track.llMissing));
        const double bitRate = TrackBitRate(report, *track.pTrack);
        // The further facts are passed on only when the plug-in supplied them; null makes
        // DetailText skip them.
        const MP4_TRACK_FACTS2* more = track.pTrack->bHasMore ? &track.pTrack->stMore : nullptr;
        tracks.Add(Element("tr")
                       .Add(Cell(std::to_string(facts.nTrackID), true))
                       .Add(Element("td").Add(Swatch(TrackColour(t))).Text(HandlerKind(facts.dwHandlerType)))
                       .Add(Cell(CodecText(facts, stream)))
                       .Add(Cell(WideToUtf8(facts.szHandlerName)))
                       .Add(Cell(LanguageText(facts)))
                       .Add(Cell(DurationText(TrackSeconds(report, *track.pTrack))))
                       .Add(Cell(bitRate > 0 ? BitRateText(bitRate) : "", true))
                       .Add(Cell(DetailText(facts, more, stream)))
                       .Add(Cell(samples, true))
                       .Add(Cell(Grouped(facts.nKeyFrameCount), true))
                       .Add(Cell(Grouped(track.llBytes), true))
                       .Add(Cell(EditsText(track, data.File().nMovieTimescale))));
    }
    html += Element("h3").Text("Tracks").Html() + tracks.Html();
    html += MoreFactsHtml(report);
    // The table is left out when there are no chapters, so no heading stands over an empty list.
    if (!data.Chapters().empty()) {
        Element chapters("table");
        chapters.Add(Element("tr").Add(Element("th").Text("Start")).Add(Element("th").Text("Title")));
        for (const MP4_CHAPTER& chapter : data.Chapters())
            chapters.Add(Element("tr").Add(Cell(HostTimeText(chapter.llStart))).Add(Cell(WideToUtf8(chapter.szTitle))));
        html += Element("h3").Text("Chapters").Html() + chapters.Html();
    }
    return html;
}

std::string TimelineBody(const ReportData& data) {
    if (data.vTracks.empty()) return Note("No tracks.").Html();
    return TimelineChart(data);
}

// Draws one chart per track under its own heading, passing the index to TrackColour so that the
// chart has the colour of the swatch in the track table.
std::string BitRateBody(const ReportData& data) {
    std::string html;
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        html +=
            Element("h3")
                .Text(fmt::format("Track {} ({})", track.Facts().nTrackID, HandlerKind(track.Facts().dwHandlerType)))
                .Html();
        // A subtitle or data track is a few small samples: its count says more than its rate.
        html += IsMediaTrack(track) ? BitRateChart(track, data, TrackColour(t)) : CueChart(track, data, TrackColour(t));
    }
    if (data.vTracks.empty()) html += Note("No tracks.").Html();
    return html;
}

// Draws only video tracks, but t counts all of them: numbering the video tracks alone would give
// them colours that differ from the other sections.
std::string FrameBody(const ReportData& data) {
    std::string html;
    for (size_t t = 0; t < data.vTracks.size(); ++t) {
        const ReportTrack& track = data.vTracks[t];
        if (FourCCText(track.Facts().dwHandlerType) != "vide") continue;
        html += Element("h3").Text(fmt::format("Track {} (video)", track.Facts().nTrackID)).Html();
        html += FrameSizeChart(track, data, TrackColour(t));
    }
    // Every video track adds at least its heading, so an empty string here means that none was
    // found.
    if (html.empty()) html = Note("No video track.").Html();
    return html;
}

// Turns the top-level boxes into labelled, coloured spans for the last lane of the chart, which
// draws the track lanes from the data itself, and puts the legend below.
std::string LayoutBody(const ReportData& data) {
    std::vector<FileSpan> spans;
    for (const MP4_BOX& box : data.vBoxes) {
        // Nested boxes lie inside the bytes of their parents, so drawing them too would cover the
        // same stretch twice.
        if (box.nDepth != 0) continue;
        std::string type = FourCCText(box.dwType);
        FileSpan span;
        span.llOffset = box.llOffset;
        // A box without a positive size is taken to run to the end of the file: at offset 1,000 in
        // a file of 5,000 bytes it gets 4,000.
        span.llSize = box.llSize > 0 ? box.llSize : data.FileSize() - box.llOffset;
        span.szLabel =
            fmt::format("{} at {}, {}", type, Grouped(static_cast<unsigned long long>(std::max(box.llOffset, 0LL))),
                        BytesText(span.llSize));
        // The legend below uses the same four constants, so a box type given a colour of its own
        // here needs an entry there too.
        span.szColour = type == "moov"   ? kMovieHeaderColour
                        : type == "moof" ? kFragmentColour
                        : type == "mdat" ? kMediaDataColour
                                         : kOtherBoxColour;
        spans.push_back(span);
    }
    // Text and swatches are added in reading order, each swatch directly before the words that
    // explain it.
    Element note("p");
    note.Class("note")
        .Text(
            "Each lane spans the whole file, offset 0 at the left. Tracks are filled where their samples lie; the "
            "last lane shows the top-level boxes: ")
        .Add(Swatch(kMovieHeaderColour))
        .Text("movie header (moov), ")
        .Add(Swatch(kFragmentColour))
        .Text("fragments (moof), ")
        .Add(Swatch(kMediaDataColour))
        .Text("media data (mdat), ")
        .Add(Swatch(kOtherBoxColour))
        .Text("others.");
    return FileLayoutChart(data, spans) + note.Html();
}

// The line shown for one box, used both for a leaf and as the clickable summary of a box with
// children. It reads for example "moov @32 size 1200 header 8"; a full box adds its version and
// six hex digits of flags, such as "v0 flags 000001".
Element BoxSummary(const MP4_BOX& box) {
    Element summary("span");
    summary.Add(Element("span").Class("type").Text(FourCCText(box.dwType)))
        .Text(fmt::format(" @{} size {} header {}", box.llOffset, box.llSize, box.nHeaderSize));
    if (box.bFullBox) summary.Text(fmt::format(" v{} flags {:06x}", box.nVersion, box.nFlags));
    // The length is bounded by the array, so a text that fills it to the last byte with no
    // terminator is still read correctly.
    std::string fields(box.szFields, strnlen(box.szFields, sizeof(box.szFields)));
    if (!fields.empty()) summary.Text(" " + fields);
    static const std::pair<unsigned int, const char*> kMarks[] = {{MP4_BOX_PAST_PARENT, "past its parent"},
                                                                  {MP4_BOX_PAST_FILE, "past the end of the file"},
                                                                  {MP4_BOX_TOO_SMALL, "smaller than its header"},
                                                                  {MP4_BOX_TOO_DEEP, "nested too deep"}};
    // The marks are bits of one value, so a box can show several of them, in the order of the
    // table.
    for (const auto& [mark, text] : kMarks)
        if (box.dwMarks & mark) summary.Text(" ").Add(Element("span").Class("mark").Text(text));
    return summary;
}

// Rebuilds the tree from the flat list with a stack of open elements. For moov (0), trak (1), tkhd
// (2), mdat (0): moov and trak are opened, tkhd goes into trak as a leaf, then mdat closes trak
// into moov and moov into the page before being written itself.
std::string BoxBody(const ReportData& data) {
    if (data.vBoxes.empty()) return Note("The plug-in offers no box tree.").Html();
    // Boxes come parents first, each followed by its descendants: a box's <details>
    // closes when the next box is no deeper than it. Boxes without children are plain lines.
    std::string html;
    // Depths grow strictly from bottom to top, because everything as deep as the new box or deeper
    // is closed before it is pushed. The last entry is thus the parent of the next box.
    std::vector<std::pair<int, Element>> open;  // depth, the details element
    // Must be called with something open. The element is moved out before the pop, and handed to
    // its parent or to the page only now, when all of its own children are in it.
    auto close = [&]() {
        Element done = std::move(open.back().second);
        open.pop_back();
        if (open.empty())
            html += done.Html();
        else
            open.back().second.Add(done);
    };
    for (size_t i = 0; i < data.vBoxes.size(); ++i) {
        const MP4_BOX& box = data.vBoxes[i];
        while (!open.empty() && open.back().first >= box.nDepth) close();
        // A box has children exactly when the next one in the list is deeper. The last box has no
        // next one and becomes a plain line, even if the bound on the list cut its children off.
        bool hasChildren = i + 1 < data.vBoxes.size() && data.vBoxes[i + 1].nDepth > box.nDepth;
        if (!hasChildren) {
            Element leaf = Element("div").Class("leaf").Add(BoxSummary(box));
            if (open.empty())
                html += leaf.Html();
            else
                open.back().second.Add(leaf);
            continue;
        }
        Element details("details");
        details.Add(Element("summary").Add(BoxSummary(box)));
        // Left open, so that the following deeper boxes are added to it; it reaches the page only
        // through close.
        open.emplace_back(box.nDepth, std::move(details));
    }
    while (!open.empty()) close();
    // Says so when the list was cut to its bound, so that the tree is not taken for the whole
    // file.
    if (data.llBoxCount > static_cast<long long>(data.vBoxes.size()))
        html += Note(fmt::format("The first {} of {} boxes.", data.vBoxes.size(), data.llBoxCount)).Html();
    return html;
}

// The page's sections in order: the element ID, the heading, the heading's colour (each
// section has its own, so a picture of the page shows which sections were drawn) and
// what draws the section. The render test reads this table.
struct ReportSection {
    // Serves as the element's ID and, after a "#", as the selector of its heading colour, so it
    // must be unique and valid as both. kStyle also names section#boxes directly.
    const char* szId;
    const char* szHeading;
    const char* szColour;
    // Must return finished HTML, even when there is nothing to draw: a short note then takes the
    // place of the chart.
    std::string (*pfnBody)(const ReportData& data);
};

// The order here is the order on the page. A new entry gets its section, heading and colour from
// RenderReport without further changes there.
const ReportSection kSections[] = {
    {"facts", "Facts", "#dde6f3", FactsBody},
    {"timeline", "Timeline", "#dff0f0", TimelineBody},
    {"bitrate", "Bit rate over time", "#e3f1e3", BitRateBody},
    {"frames", "Frame sizes and key frames", "#f6e3e3", FrameBody},
    {"layout", "File layout", "#f3ecdc", LayoutBody},
    {"boxes", "Box tree", "#ece3f3", BoxBody},
};

}  // namespace

// Builds the whole page in memory: first the style and head, then the file's path as the title,
// then each section in table order.
std::string RenderReport(const ReportData& data) {
    std::string style = kStyle;
    // Adds one rule per section, such as "#facts h2 { background: #dde6f3; }". The doubled braces
    // are how fmt writes a literal one.
    for (const ReportSection& section : kSections)
        style += fmt::format("#{} h2 {{ background: {}; }}\n", section.szId, section.szColour);
    Element head("head");
    // The policy blocks everything except inline styles and data: images. The style element and
    // the swatches need the first, the cover picture the second; a script or an outside font or
    // picture added to the page would not load until this line allows it.
    head.Add(Element::Void("meta").Attr("charset", "utf-8"))
        .Add(Element::Void("meta")
                 .Attr("http-equiv", "Content-Security-Policy")
                 .Attr("content", "default-src 'none'; style-src 'unsafe-inline'; img-src data:"))
        .Add(Element("title").Text(data.Path() + " - mp4demux report"))
        .Add(Element("style").Markup(style));
    std::string body = "\n" + Element("h1").Text(data.Path()).Html() + "\n";
    for (const ReportSection& section : kSections)
        body += Element("section")
                    .Attr("id", section.szId)
                    .Add(Element("h2").Text(section.szHeading))
                    .Markup(section.pfnBody(data))
                    .Html() +
                "\n";
    // The doctype has to come before the html element, or browsers fall back to quirks mode and
    // lay the page out differently.
    return "<!DOCTYPE html>\n" + Element("html").Attr("lang", "en").Add(head).Markup(body).Html() + "\n";
}

}  // namespace tool
