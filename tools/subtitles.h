// Subtitle samples made into the files people open: 3GPP timed text (tx3g) as SubRip
// and WebVTT, WebVTT samples (wvtt) as a WebVTT file, TTML documents (stpp) as one TTML
// file. Plain functions over sample bytes; the samples' times come from the caller.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tool {

struct Cue {
    long long llStart = 0;  // milliseconds
    long long llEnd = 0;
    std::string szId;        // WebVTT cue identifier
    std::string szSettings;  // WebVTT cue settings ("line:0 align:start")
    std::string szText;      // UTF-8; <b>, <i>, <u> where the sample styles its text
};

// The text of a timed-text sample (a 16-bit length, the text, then modifier boxes): UTF-8
// (UTF-16 after a byte-order mark is converted), with the bold, italic and underlined
// runs of its style box marked as <b>, <i>, <u>. Nothing for an empty sample, which
// clears the screen.
std::optional<std::string> TimedTextOf(const unsigned char* sample, size_t size);

// The cues of a WebVTT sample (vttc boxes with their iden, sttg and payl), all shown
// from `start` to `end`; none for an empty sample (vtte).
std::vector<Cue> WebVttCuesOf(const unsigned char* sample, size_t size, long long start, long long end);

// Appends a cue, joining it to the last one when it continues it (WebVTT writers split a
// cue where another starts or ends over it).
void AddCue(std::vector<Cue>* cues, Cue cue);

// Plain text for a WebVTT cue: & < > escaped, the <b>, <i>, <u> tags kept.
std::string WebVttEscaped(const std::string& text);

// The documents: numbered SubRip cues ("00:00:01,500 --> ..."); WebVTT after `header`
// (the track's vttC text, "WEBVTT" when empty), its text escaped as the format wants.
std::string SubRipText(const std::vector<Cue>& cues);
std::string WebVttText(const std::string& header, const std::vector<Cue>& cues);

// One TTML document from a track's documents: the first one as it is, with the
// paragraphs (<p>) of the later ones added to its last <div>, or its <body> when it has
// none. Times stay as written: a track's documents are on its own timeline.
std::string TtmlText(const std::vector<std::string>& documents);

// The form a subtitle track is written in: "srt", "vtt" or "ttml"; by the output's name
// for tx3g and text (.vtt: WebVTT, else SubRip). Empty when the format has none.
std::string SubtitleForm(const std::string& format, const std::string& output);

}  // namespace tool
