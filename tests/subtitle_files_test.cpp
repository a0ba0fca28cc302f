// Subtitle tracks ffmpeg writes (mov_text in MP4 and QuickTime, TTML in MP4) extracted by
// the tool and compared cue by cue with ffmpeg's own conversion of the same files; and
// the subtitle and caption tracks of the corpus named and counted.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/shell.h"

namespace {

using nlohmann::json;

using testshell::Command;
using testshell::Quote;
using testshell::Shell;

// A file that can't be opened gives an empty string, so an output that was never written shows up
// as zero cues in the checks. Binary mode keeps "\r\n" as it is; Cues() turns it into "\n".
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The exit status is dropped: a failed run is noticed only through the output or file it leaves.
std::string Tool(const std::string& args) { return Shell(std::string(MP4DEMUX_TOOL) + " " + args).out; }

// Styles, several lines, text past the BMP, an entity and a cue starting past an hour.
const char kSubtitles[] =
    "1\n00:00:00,500 --> 00:00:01,750\nHello <b>world</b>\n\n"
    "2\n00:00:02,000 --> 00:00:03,250\nSecond line\nwith <i>two</i> lines\n\n"
    "3\n00:00:03,500 --> 00:00:04,900\n\xC3\x9Cn\xC3\xAF \xF0\x9F\x98\x80 & more\n\n"
    "4\n01:00:00,040 --> 01:00:01,000\nLate\n\n";

struct ParsedCue {
    long long start, end;  // milliseconds
    std::string text;
    bool operator==(const ParsedCue& o) const { return start == o.start && end == o.end && text == o.text; }
};

// gtest prints cues through this when a comparison fails.
std::ostream& operator<<(std::ostream& out, const ParsedCue& cue) {
    return out << cue.start << " --> " << cue.end << " " << cue.text;
}

// The cues of a SubRip or WebVTT file, line ends and WebVTT's escapes undone, as both
// writers' forms of the times ("00:01.000" and "00:00:01,000") read.
std::vector<ParsedCue> Cues(std::string text) {
    // This has to come first: the timing pattern and the blank-line search below both look for a
    // bare "\n".
    text = std::regex_replace(text, std::regex("\r\n"), "\n");
    std::vector<ParsedCue> cues;
    // Groups 1 to 4 hold the start and 5 to 8 the end, each with hours optional. The tail before
    // the newline swallows WebVTT cue settings.
    std::regex timing("(?:(\\d+):)?(\\d+):(\\d+)[,.](\\d+) --> (?:(\\d+):)?(\\d+):(\\d+)[,.](\\d+)[^\n]*\n");
    // `first` is the group number of the hours. 01:00:00,040 gives ((1 * 60 + 0) * 60 + 0) * 1000
    // + 40 = 3600040; the fraction is added as whole milliseconds, so it must have three digits.
    auto ms = [](const std::smatch& m, int first) {
        long long hours = m[first].matched ? std::stoll(m[first]) : 0;
        return ((hours * 60 + std::stoll(m[first + 1])) * 60 + std::stoll(m[first + 2])) * 1000 +
               std::stoll(m[first + 3]);
    };
    // The iterator points into `text`, which must not change inside the loop. Cue numbers and the
    // WEBVTT header drop out because only timing lines match.
    for (std::sregex_iterator it(text.begin(), text.end(), timing), end; it != end; ++it) {
        const std::smatch& m = *it;
        size_t from = static_cast<size_t>(m.position(0) + m.length(0));
        // The cue's text runs to the next blank line, or to the end of the file for a last cue
        // without one.
        size_t to = text.find("\n\n", from);
        std::string body = text.substr(from, to == std::string::npos ? std::string::npos : to - from);
        while (!body.empty() && (body.back() == '\n' || body.back() == ' ')) body.pop_back();
        // Only the ampersand is unescaped. Tags such as <b> stay in the text and are compared too.
        body = std::regex_replace(body, std::regex("&amp;"), "&");
        cues.push_back({ms(m, 1), ms(m, 5), body});
    }
    return cues;
}

// The media files are made once for the suite and shared through s_dir. An empty s_dir means
// ffmpeg was not found: each test then skips and there is nothing to delete.
class SubtitleFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (Shell("command -v ffmpeg").status != 0) return;
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char dir[] = "/tmp/subtitle_files_XXXXXX";
        s_dir = mkdtemp(dir);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // ffmpeg reads it.
        std::ofstream(s_dir + "/in.srt") << kSubtitles;
        // ffmpeg writes no TTML document longer than an hour into MP4.
        std::ofstream(s_dir + "/short.srt") << std::string(kSubtitles, std::string(kSubtitles).find("4\n01:"));
        // Failures are not checked here, since an ffmpeg build may lack an encoder or a muxer; the
        // tests ask Made() instead. The video comes first in each output, which makes the
        // subtitles track 2.
        for (const char* name : {"movtext.mp4", "movtext.mov", "ttml.mp4"}) {
            const bool ttml = std::string(name) == "ttml.mp4";
            Shell("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=2 -i " +
                  Quote(s_dir + (ttml ? "/short.srt" : "/in.srt")) + " -c:v libx264 -c:s " +
                  (ttml ? "ttml " : "mov_text ") + Quote(s_dir + "/" + name));
        }
    }
    static void TearDownTestSuite() {
        if (!s_dir.empty()) Shell("rm -rf " + Quote(s_dir));
    }
    void SetUp() override {
        if (s_dir.empty()) GTEST_SKIP() << "ffmpeg is needed";
    }
    static std::string Path(const std::string& name) { return s_dir + "/" + name; }
    static bool Made(const std::string& name) { return std::ifstream(Path(name)).good(); }

    static std::string s_dir;
};

std::string SubtitleFiles::s_dir;

TEST_F(SubtitleFiles, TimedTextExtractsAsFfmpegConvertsIt) {
    for (const char* name : {"movtext.mp4", "movtext.mov"}) {
        // A file ffmpeg could not make is passed over without failing the test.
        if (!Made(name)) continue;
        SCOPED_TRACE(name);
        for (const char* form : {"srt", "vtt"}) {
            SCOPED_TRACE(form);
            std::string ours = Path(std::string(name) + "." + form),
                        theirs = Path(std::string(name) + ".ffmpeg." + form);
            // The two outputs differ by ".ffmpeg" in the name, as in movtext.mp4.srt and
            // movtext.mp4.ffmpeg.srt, so neither overwrites the other.
            Tool("extract " + Quote(Path(name)) + " --track 2 -o " + Quote(ours));
            Shell("ffmpeg -v error -y -i " + Quote(Path(name)) + " -map 0:s " + Quote(theirs));
            std::vector<ParsedCue> expected = Cues(ReadWhole(theirs));
            // Without this, two failed conversions would compare equal as empty lists.
            ASSERT_GE(expected.size(), 3u);
            EXPECT_EQ(Cues(ReadWhole(ours)), expected);
        }
        // One file was asked about, so its report is element 0; the tracks array counts from 0, so
        // track 2 is at index 1.
        json track = json::parse(Tool("info --json " + Quote(Path(name))))[0]["facts"]["tracks"][1];
        // ffmpeg's QuickTime movies name the same entry text.
        EXPECT_EQ(track["timed"]["format"], std::string(name) == "movtext.mov" ? "text" : "tx3g");
        // Reads the .srt that ffmpeg wrote in the loop above, so this must stay after it.
        EXPECT_EQ(track["timed"]["cue_count"], Cues(ReadWhole(Path(std::string(name) + ".ffmpeg.srt"))).size());
        EXPECT_EQ(track["timed"]["font"], "Arial");
    }
}

TEST_F(SubtitleFiles, TtmlExtractsWithTheTimesFfmpegGivesItsCues) {
    if (!Made("ttml.mp4")) GTEST_SKIP() << "this ffmpeg writes no TTML into MP4";
    Tool("extract " + Quote(Path("ttml.mp4")) + " --track 2 -o " + Quote(Path("out.ttml")));
    Shell("ffmpeg -v error -y -i " + Quote(Path("short.srt")) + " -c:s ttml " + Quote(Path("ffmpeg.ttml")));
    auto times = [](const std::string& document) {
        std::vector<std::string> found;
        // Times are compared as written, not as numbers: "00:00:01.75" and "00:00:01.750" would
        // differ.
        std::regex p("begin=\"([^\"]+)\"\\s+end=\"([^\"]+)\"");
        for (std::sregex_iterator it(document.begin(), document.end(), p), end; it != end; ++it)
            found.push_back((*it)[1].str() + "-" + (*it)[2].str());
        return found;
    };
    std::vector<std::string> expected = times(ReadWhole(Path("ffmpeg.ttml")));
    // short.srt is cut before the fourth cue, which leaves three.
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(times(ReadWhole(Path("out.ttml"))), expected);
    json timed = json::parse(Tool("info --json " + Quote(Path("ttml.mp4"))))[0]["facts"]["tracks"][1]["timed"];
    EXPECT_EQ(timed["format"], "stpp");
    EXPECT_EQ(timed["namespace"], "http://www.w3.org/ns/ttml");
}

TEST(SubtitleCorpus, SubtitleAndCaptionTracksAreNamedAndCounted) {
    struct Case {
        const char* file;
        unsigned int track;
        const char* format;
        const char* kind;
        int samples;  // ffprobe's packets of the track
    };
    const Case kCases[] = {
        {"mp4ff__main_1.mp4", 2, "c608", "captions", 9},
        {"mp4ff__cbcs.mp4", 2, "c608", "captions", 5},
        {"shaka-player__cea608-track-init.mp4", 2, "c608", "captions", 0},
        {"mp4ff__stpp_combined.mp4", 1, "stpp", "subtitles", 1},
        {"shaka-player__ttml-init.mp4", 1, "stpp", "subtitles", 0},
        {"shaka-player__vtt-init.mp4", 1, "wvtt", "subtitles", 0},
        {"shaka-player__small.mp4", 3, "text", "subtitles", 1},  // the chapter track
    };
    for (const Case& c : kCases) {
        std::string path = std::string(CORPUS_DIR) + "/" + c.file;
        if (!std::ifstream(path).good()) continue;
        SCOPED_TRACE(c.file);
        json tracks = json::parse(Tool("info --json " + Quote(path)))[0]["facts"]["tracks"];
        // Points into `tracks`, so it is valid only within this iteration; null means no track had
        // the wanted ID.
        const json* timed = nullptr;
        for (const json& t : tracks)
            if (t["id"] == c.track) timed = &t["timed"];
        ASSERT_NE(timed, nullptr);
        EXPECT_EQ((*timed)["format"], c.format);
        EXPECT_EQ((*timed)["kind"], c.kind);
        // The default of -1 matches no expected count, so a missing key fails even where 0 samples
        // are expected.
        EXPECT_EQ((*timed).value(std::string(c.kind) == "subtitles" ? "cue_count" : "sample_count", -1), c.samples);
        // A missing key counts as false, which is what every file but one should give.
        EXPECT_EQ((*timed).value("chapter_track", false), std::string(c.file) == "shaka-player__small.mp4");
    }
    std::string path = std::string(CORPUS_DIR) + "/mp4ff__stpp_combined.mp4";
    if (std::ifstream(path).good()) {
        // One document: written as the file holds it.
        std::string out = Tool("extract " + Quote(path) + " --track 1 -o -");
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the output begins with the XML declaration.
        EXPECT_EQ(out.rfind("<?xml", 0), 0u) << out.substr(0, 100);
        EXPECT_NE(out.find("</tt>"), std::string::npos);
    }
}

}  // namespace
