// The facts of real files, each against ffprobe's word on the same file: files made by
// ffmpeg with a language, chapters, a timecode, a creation time, H.264 High and HEVC
// Main 10; a rotation written into the track header; the same file cut at several
// points; the box tree of a small file against its stored listing; and the help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/streams.h"
#include "plugin/mp4_facts.h"

namespace {

using nlohmann::json;

// What one finished child process leaves behind: Shell fills it, and Tool, Have and Probe build on
// it. The status is the exit code, or -1 when the pipe could not be opened or the process did not
// exit normally, so -1 can never be mistaken for a code the tests expect.
struct Command {
    int status = -1;
    std::string out, err;
};

// Single quotes switch off everything the shell treats as special except the single quote itself,
// which is written by closing the string, adding an escaped quote and opening it again: it's
// becomes 'it'\''s'. An empty argument becomes '' and so still counts as an argument.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the program to its end and returns both outputs apart. popen captures standard output
// alone, so standard error is redirected to a temporary file that is read back and removed once
// the process is done.
Command Shell(const std::string& program, const std::vector<std::string>& args) {
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char errPath[] = "/tmp/facts_files_stderr_XXXXXX";
    int fd = mkstemp(errPath);
    // Just the name is wanted here; the shell opens the file again through the redirection.
    close(fd);
    std::string command = Quote(program);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " 2>" + Quote(errPath);
    Command run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // Appends by length, so output with zero bytes survives. The pipe is drained to its end before
    // pclose, or a child with much to say could be stopped midway through writing.
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.out.append(buffer, n);
    // pclose waits for the child, which is why the error file is read after it and not before.
    int status = pipe ? pclose(pipe) : -1;
    // The -1 used for a pipe that failed to open does not count as a normal exit in this test, so
    // it stays -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errPath);
    return run;
}

// MP4DEMUX_TOOL holds the path of the program under test. The tests below count on its exit codes:
// 0 for success, 1 for a file it cannot demux, 3 for a file that is cut short.
Command Tool(const std::vector<std::string>& args) { return Shell(MP4DEMUX_TOOL, args); }

// command -v is built into the shell, so it is run through sh. The name goes into the script
// unquoted and must therefore be a plain word.
bool Have(const char* program) { return Shell("sh", {"-c", std::string("command -v ") + program}).status == 0; }

// Gets format, streams, chapters and packets in one call, so a test compares against a single
// snapshot. A failing ffprobe marks the test failed but does not stop it; if there is no valid
// JSON either, the parser throws and ends the test.
json Probe(const std::string& path) {
    Command run = Shell("ffprobe", {"-v", "error", "-show_format", "-show_streams", "-show_chapters", "-show_packets",
                                    "-of", "json", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return json::parse(run.out);
}

// Stream buffer iterators copy raw bytes without skipping white space. A file that cannot be
// opened gives an empty vector and no error.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the first `length` bytes, which is how the tests cut a file short; `length` must not
// exceed bytes.size(). Opening truncates what was there, so one path can serve for several cuts in
// a row.
void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes, size_t length) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(length));
}

// Asks twice: a first call without a buffer gives the count, a second fills a vector of that size.
// A negative count, the answer for an unusable reader, leaves the list empty. Boxes come in file
// order with a parent ahead of its children, and the tests that look for the first or last box of
// a type rely on that.
std::vector<MP4_BOX> BoxesOf(const std::string& path) {
    std::string error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, &error);
    EXPECT_TRUE(stream) << error;
    if (!stream) return {};
    int count = Mp4GetBoxTree(stream->Reader(), nullptr, 0);
    std::vector<MP4_BOX> boxes(static_cast<size_t>(std::max(count, 0)));
    Mp4GetBoxTree(stream->Reader(), boxes.data(), count);
    return boxes;
}

// The code keeps its first character in the lowest byte, so on a little-endian machine its four
// bytes in memory already spell the type.
std::string TypeOf(const MP4_BOX& box) { return std::string(reinterpret_cast<const char*>(&box.dwType), 4); }

// Makes the sample files once and shares them through static members. An empty s_dir means the
// tools are absent, and then each test of the fixture is skipped. Tests write their own files
// under other names and must leave facts.mp4 and facts.mov as they are, since other tests read
// them.
class RealFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Have("ffmpeg") || !Have("ffprobe")) return;
        // mkdtemp fills in the name in place, so the template must be writable.
        char dir[] = "/tmp/facts_files_XXXXXX";
        s_dir = mkdtemp(dir);
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // ffmpeg reads it. With a time base of 1/1000, START=1000 is one second, or 10000000 in
        // the 100 ns units of the facts.
        std::ofstream(s_dir + "/chapters.txt") << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                                                  "title=Intro\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n"
                                                  "title=Middle part\n";
        // Inputs count from 0: picture, tone, then the chapter text, hence -map_chapters 2. The
        // faststart flag puts the movie header ahead of the media data; the header-first check and
        // the cuts by fraction below depend on it. One audio channel, the language, the creation
        // time and the time code are the values the tests look for later.
        for (const char* ext : {"mp4", "mov"}) {
            // clang-format off
            std::vector<std::string> args = {
                "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2", "-f", "lavfi",
                "-i", "sine=duration=2", "-i", s_dir + "/chapters.txt", "-map", "0", "-map", "1", "-map_chapters",
                "2", "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "aac",
                "-ac", "1", "-metadata:s:a:0", "language=fra", "-metadata", "creation_time=2024-01-02T03:04:05Z",
                "-timecode", "01:02:03:04", "-write_tmcd", "1", "-movflags", "+faststart",
                s_dir + "/facts." + ext};
            // clang-format on
            EXPECT_EQ(Shell("ffmpeg", args).status, 0);
        }
        // HEVC is optional: the pipeline's status is that of grep, and a missing encoder or a
        // failed encode leaves s_hevc false, which skips one test instead of failing the suite.
        if (Shell("sh", {"-c", "ffmpeg -hide_banner -encoders 2>/dev/null | grep -q libx265"}).status == 0) {
            // clang-format off
            std::vector<std::string> args = {
                "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=1", "-c:v",
                "libx265", "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error", "-tag:v", "hvc1",
                s_dir + "/main10.mp4"};
            // clang-format on
            s_hevc = Shell("ffmpeg", args).status == 0;
        }
    }
    static void TearDownTestSuite() {
        if (!s_dir.empty()) Shell("rm", {"-rf", s_dir});
    }
    // Skipping here keeps the test body from running, so the bodies can take s_dir and its files
    // for granted.
    void SetUp() override {
        if (s_dir.empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }

    // Cut files still yield JSON, so callers pass 3 as the expected status and go on to read the
    // facts.
    static json Facts(const std::string& path, int expectedStatus = 0) {
        Command run = Tool({"info", "--json", path});
        EXPECT_EQ(run.status, expectedStatus) << run.err;
        return json::parse(run.out).at(0);  // one element per file
    }

    static std::string s_dir;
    static bool s_hevc;
};

std::string RealFiles::s_dir;
bool RealFiles::s_hevc = false;

// Takes the whole element that Facts returns, not its "facts" member. The pointer leads into that
// argument, so the caller must keep the JSON in a variable for as long as the track is used. Null
// means no track has the ID.
const json* TrackWithId(const json& facts, int id) {
    for (const json& track : facts["facts"]["tracks"])
        if (track["id"] == id) return &track;
    return nullptr;
}

TEST_F(RealFiles, EveryFactAgreesWithFfprobe) {
    for (const char* ext : {"mp4", "mov"}) {
        std::string path = s_dir + "/facts." + ext;
        SCOPED_TRACE(path);
        json probe = Probe(path);
        json info = Facts(path);
        const json& file = info["facts"];
        const json& tags = probe["format"]["tags"];

        EXPECT_EQ(file["major_brand"], tags["major_brand"]);
        // The tool gives a number and ffprobe a string, so the number is turned into text first.
        EXPECT_EQ(std::to_string(file["minor_version"].get<int>()), tags["minor_version"]);
        // ffprobe runs the brands together in one string, so the list is joined the same way:
        // "isom" and "iso2" become "isomiso2".
        std::string brands;
        for (const json& brand : file["compatible_brands"]) brands += brand.get<std::string>();
        EXPECT_EQ(brands, tags["compatible_brands"]);
        EXPECT_EQ(file["encoder"], tags["encoder"]);
        // ffprobe prints the same instant with microseconds.
        EXPECT_EQ(file["creation_time"], "2024-01-02T03:04:05Z");
        EXPECT_EQ(tags["creation_time"], "2024-01-02T03:04:05.000000Z");
        EXPECT_TRUE(file["movie_header_first"]);
        EXPECT_FALSE(file["fragmented"]);
        EXPECT_EQ(file["movie_timescale"], 1000);
        EXPECT_EQ(file["missing_samples"], 0);

        for (const json& stream : probe["streams"]) {
            // ffprobe writes the track ID as hexadecimal text; base 16 accepts the prefix, so
            // "0x2" gives 2. Matching by ID avoids relying on both sides listing the tracks in the
            // same order.
            int id = std::stoi(stream["id"].get<std::string>(), nullptr, 16);
            SCOPED_TRACE("track " + std::to_string(id));
            const json* track = TrackWithId(info, id);
            ASSERT_NE(track, nullptr);
            // A stream without tags gets an empty object, so the lookups with a default below
            // still work.
            const json streamTags = stream.value("tags", json::object());
            EXPECT_EQ((*track)["handler_name"], streamTags["handler_name"]);
            EXPECT_EQ((*track).value("language", ""), streamTags.value("language", ""));
            // The time code is compared on the tmcd track alone, even if another stream carries
            // the same tag.
            if (streamTags.contains("timecode") && (*track)["handler"] == "tmcd") {
                EXPECT_EQ((*track)["timecode"], streamTags["timecode"]);
            }
            // The count is text in ffprobe's output. If it is absent the default becomes -1, which
            // no sample count equals, so the check fails instead of passing unnoticed.
            EXPECT_EQ((*track)["sample_count"], std::stoi(stream.value("nb_frames", "-1")));
            if (stream.value("codec_type", "") == "video") {
                // Counts the packets whose flags begin with K; each comparison adds 0 or 1. The
                // expected number comes from ffprobe because the encoder may place key frames more
                // often than the -g limit asks.
                int keys = 0;
                for (const json& packet : probe["packets"])
                    if (packet["stream_index"] == stream["index"]) keys += packet["flags"].get<std::string>()[0] == 'K';
                EXPECT_EQ((*track)["key_frame_count"], keys);
            }
            if (stream.value("codec_name", "") == "h264") {
                EXPECT_EQ((*track)["codec"]["profile"], stream["profile"]);
                EXPECT_EQ((*track)["codec"]["level_number"], stream["level"]);
                // This checks the sample file rather than the tool: yuv420p is what makes 8 bits
                // and 4:2:0 the right answers in the next two checks.
                EXPECT_EQ(stream["pix_fmt"], "yuv420p");
                EXPECT_EQ((*track)["codec"]["bit_depth"], 8);
                EXPECT_EQ((*track)["codec"]["chroma_format"], "4:2:0");
            }
            if (stream.value("codec_name", "") == "aac") {
                EXPECT_EQ((*track)["codec"]["profile"], stream["profile"]);
                EXPECT_EQ((*track)["codec"]["channel_configuration"], stream["channels"]);
            }
        }
        // Has to stop the test on a mismatch, because the loop uses one index for both lists.
        ASSERT_EQ(file["chapters"].size(), probe["chapters"].size());
        for (size_t i = 0; i < probe["chapters"].size(); ++i) {
            const json& chapter = probe["chapters"][i];
            EXPECT_EQ(file["chapters"][i]["title"], chapter["tags"]["title"]);
            // Dividing 100 ns units by 1e7 gives seconds: 10000000 becomes 1.0. The millisecond of
            // tolerance absorbs rounding.
            EXPECT_NEAR(file["chapters"][i]["start_100ns"].get<double>() / 1e7,
                        std::stod(chapter["start_time"].get<std::string>()), 1e-3);
        }
        // A person reads the same facts.
        Command human = Tool({"info", path});
        // The strings searched for next include the padding between label and colon, so a change
        // to the column width of the listing has to be made here too.
        EXPECT_EQ(human.status, 0);
        for (const char* line : {"Format profile              : High@L1.3", "Language                    : fra",
                                 "Time code of first frame    : 01:02:03:04", "Channels                    : 1 channel",
                                 "Encoded date                : 2024-01-02T03:04:05Z", "Intro", "Middle part",
                                 "Movie header                : before the media data"})
            EXPECT_NE(human.out.find(line), std::string::npos) << line << "\n" << human.out;
    }
}

// Patches a copy of facts.mp4 in memory. The matrix is overwritten in place and no byte moves, so
// the sample offsets in the header stay valid.
TEST_F(RealFiles, RotationFromTheTrackMatrixAgreesWithFfprobe) {
    std::vector<unsigned char> bytes = ReadFile(s_dir + "/facts.mp4");
    // Rewrite the first track header's matrix: a quarter turn clockwise, as phones
    // record portrait video ({0, 1, 0, -1, 0, 0, 0, 0, 1}).
    const MP4_BOX* header = nullptr;
    std::vector<MP4_BOX> boxes = BoxesOf(s_dir + "/facts.mp4");
    // Stops at the first track header in file order; the checks further down read the result from
    // track 1 and from ffprobe's first stream.
    for (const MP4_BOX& box : boxes)
        if (TypeOf(box) == "tkhd") {
            header = &box;
            break;
        }
    ASSERT_NE(header, nullptr);
    // The offset below holds for version 0 alone; version 1 has 64-bit times, which push the
    // matrix further back.
    ASSERT_EQ(header->nVersion, 0);
    // Skips 8 bytes of box header, 4 of version and flags, and 36 of fields: five 32-bit values
    // (two times, track ID, a reserved word, duration) make 20, then 8 reserved, then 8 for layer,
    // group, volume and padding.
    size_t matrix = static_cast<size_t>(header->llOffset) + 8 + 4 + 36;
    // The turn is in 16.16 fixed point, where 0x10000 is 1.0, while the last element is 2.30,
    // where 1.0 is 0x40000000.
    const int quarterTurn[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
    // Stores each value with its highest byte first, by shifts of 24, 16, 8 and 0. The value is
    // made unsigned before shifting, so -0x10000 comes out as FF FF 00 00.
    for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b)
            bytes[matrix + 4 * i + b] =
                static_cast<unsigned char>(static_cast<unsigned int>(quarterTurn[i]) >> (24 - 8 * b));
    std::string rotated = s_dir + "/rotated.mp4";
    WriteFile(rotated, bytes, bytes.size());

    json probe = Probe(rotated);
    // Stays 0 if ffprobe reports no rotation, and the comparison with -90 then fails.
    double ffprobeRotation = 0;
    for (const json& side : probe["streams"][0].value("side_data_list", json::array()))
        if (side.contains("rotation")) ffprobeRotation = side["rotation"].get<double>();
    // ffprobe gives the counter-clockwise angle; the facts the clockwise turn.
    EXPECT_EQ(ffprobeRotation, -90);
    json info = Facts(rotated);
    EXPECT_EQ((*TrackWithId(info, 1))["rotation_deg"], 90);
    EXPECT_NE(Tool({"info", rotated}).out.find("Rotation                    : 90°"), std::string::npos);
}

// Checks the same configuration twice: parsed straight from the bytes of the hvcC box, then as the
// info command reports it for the track.
TEST_F(RealFiles, HevcMain10ConfigurationAgreesWithFfprobe) {
    if (!s_hevc) GTEST_SKIP() << "ffmpeg has no libx265";
    std::string path = s_dir + "/main10.mp4";
    json stream = Probe(path)["streams"][0];
    std::vector<unsigned char> bytes = ReadFile(path);
    for (const MP4_BOX& box : BoxesOf(path)) {
        if (TypeOf(box) != "hvcC") continue;
        MP4_CODEC_FACTS facts;
        // The payload starts after the header, whose length varies from box to box, and the size
        // passed to the parser leaves the header out as well.
        const unsigned char* payload = bytes.data() + box.llOffset + box.nHeaderSize;
        ASSERT_EQ(Mp4ParseCodecConfig(box.dwType, payload, static_cast<int>(box.llSize - box.nHeaderSize), &facts), 1);
        EXPECT_EQ(std::string(facts.szProfile), stream["profile"]);
        EXPECT_EQ(facts.nLevel, stream["level"]);
        EXPECT_EQ(stream["pix_fmt"], "yuv420p10le");
        EXPECT_EQ(facts.nBitDepthLuma, 10);
        // Format code 1 stands for 4:2:0, in line with the pixel format checked above.
        EXPECT_EQ(facts.nChromaFormat, 1);
        // The track keeps its hvcC as configuration: info says the same.
        json info = Facts(path);
        const json* track = TrackWithId(info, 1);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ((*track)["codec"]["profile"], stream["profile"]);
        EXPECT_EQ((*track)["codec"]["level_number"], stream["level"]);
        EXPECT_EQ((*track)["codec"]["bit_depth"], 10);
        // One hvcC box is enough. Leaving the loop without returning means none was found, and the
        // line after it fails the test.
        return;
    }
    FAIL() << "no hvcC box in " << path;
}

TEST_F(RealFiles, Av1AndVp9ProfilesAgreeWithFfprobe) {
    struct Case {
        const char* encoder;
        std::vector<std::string> options;
        const char* file;
    };
    const Case cases[] = {{"libaom-av1", {"-cpu-used", "8"}, "av1.mp4"},
                          {"libvpx-vp9", {"-deadline", "realtime"}, "vp9.mp4"}};
    // The extra options are there to make encoding quick, and 0.2 s at 25 frames per second is
    // just 5 frames.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoder);
        std::string path = s_dir + "/" + c.file;
        std::vector<std::string> args = {
            "-v",   "error",   "-y",       "-f",     "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.2",
            "-c:v", c.encoder, "-pix_fmt", "yuv420p"};
        // Options must come before the path, because ffmpeg applies them to the output named after
        // them.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        if (Shell("ffmpeg", args).status != 0) continue;  // this ffmpeg lacks the encoder
        json stream = Probe(path)["streams"][0];
        json info = Facts(path);
        const json* track = TrackWithId(info, 1);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ((*track)["codec"]["profile"], stream["profile"]);
        EXPECT_EQ((*track)["codec"]["bit_depth"], 8);
        EXPECT_EQ((*track)["codec"]["chroma_format"], "4:2:0");
    }
}

TEST_F(RealFiles, FilesCutShortWarnAndExitWith3) {
    std::string whole = s_dir + "/facts.mp4";
    std::vector<unsigned char> bytes = ReadFile(whole);
    // The uncut file has to give 0, otherwise a 3 further down would prove nothing about the cut.
    EXPECT_EQ(Tool({"packets", whole, "--summary"}).status, 0);
    int total = 0;
    json wholeProbe = Probe(whole);
    // Video and sound only: ffprobe turns the chapter track into chapters, not packets.
    std::vector<int> media;
    for (const json& stream : wholeProbe["streams"]) {
        std::string type = stream.value("codec_type", "");
        if (type != "video" && type != "audio") continue;
        total += std::stoi(stream["nb_frames"].get<std::string>());
        media.push_back(stream["index"]);
    }
    std::string cut = s_dir + "/cut.mp4";
    // With the header at the front, these cuts are meant to take away media data while the sample
    // tables stay readable. The fractions run from losing most of the file to losing its last
    // thousandth.
    for (double fraction : {0.3, 0.6, 0.9, 0.999}) {
        size_t length = static_cast<size_t>(static_cast<double>(bytes.size()) * fraction);
        SCOPED_TRACE(length);
        WriteFile(cut, bytes, length);
        for (const char* command : {"info", "packets"}) {
            Command run = Tool({command, cut});
            EXPECT_EQ(run.status, 3) << command;
            EXPECT_NE(run.err.find("is cut short"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("samples"), std::string::npos) << run.err;
            EXPECT_FALSE(run.out.empty()) << "what is there is still shown";
        }
        // What ffprobe still reads is what is not missing, give or take the sample the
        // cut runs through (ffprobe may hand out its first part).
        json info = Facts(cut, 3);
        // Counts the packets that belong to the video and sound streams gathered above; the search
        // result adds 0 or 1.
        int present = 0;
        json cutProbe = Probe(cut);
        for (const json& packet : cutProbe["packets"])
            present += std::find(media.begin(), media.end(), packet["stream_index"].get<int>()) != media.end();
        // Limited to the same two kinds of track as `total`, or missing chapter and time code
        // samples would upset the sum.
        int missing = 0;
        for (const json& track : info["facts"]["tracks"])
            if (track["handler"] == "vide" || track["handler"] == "soun")
                missing += track["missing_samples"].get<int>();
        // Even the smallest cut has to cost a sample.
        EXPECT_GE(missing, 1);
        // For 100 samples with 60 present, 39 or 41 reported missing still passes, while 38 leaves
        // a difference of 2 and fails.
        EXPECT_LE(std::abs(total - present - missing), 1) << "present " << present << " of " << total;
        EXPECT_GE(info["facts"]["first_missing_time_100ns"], 0);
    }
    // Cut inside its movie header (the file starts with it): the tables are read as far
    // as they go, and the warning names the header as well as the samples.
    json facts = Facts(whole)["facts"];
    long long headerEnd =
        facts["movie_header_offset"].get<long long>() + facts["movie_header_size_bytes"].get<long long>();
    // The cut below takes the last 200 bytes of the header and all that follows. If the header
    // came after the media data, the same length would leave the samples in place and test
    // something else.
    ASSERT_TRUE(facts["movie_header_first"].get<bool>());
    WriteFile(cut, bytes, static_cast<size_t>(headerEnd - 200));
    Command run = Tool({"info", cut});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("movie header ends past the end of the file"), std::string::npos) << run.err;
    EXPECT_TRUE(Facts(cut, 3)["facts"]["movie_header_cut"].get<bool>());
}

// Reads a stored file instead of making one, so it also runs where ffmpeg is not installed.
TEST(CutFragments, AFileCutInsideAMovieFragmentWarnsAndExitsWith3) {
    // ffmpeg's fragments: the last moof's last run (the sound's) carries its count and
    // data offset and nothing per sample. Cut inside that data offset, inside the tfhd
    // before it, and inside the moof's header: each time the file is cut short, and
    // every block delivered is one of the whole file's.
    const std::string whole = std::string(TEST_DATA_DIR) + "/fragmented.mp4";
    const std::vector<unsigned char> bytes = ReadFile(whole);
    const std::vector<MP4_BOX> boxes = BoxesOf(whole);
    // Each match overwrites the one before, so these end up as the offsets of the last box of each
    // type, or -1 if there was none.
    long long lastMoof = -1, lastTfhd = -1, lastTrun = -1;
    for (const MP4_BOX& box : boxes) {
        if (TypeOf(box) == "moof") lastMoof = box.llOffset;
        if (TypeOf(box) == "tfhd") lastTfhd = box.llOffset;
        if (TypeOf(box) == "trun") lastTrun = box.llOffset;
    }
    ASSERT_GT(lastMoof, 0);
    // Together with the next check this fixes the order moof, tfhd, trun, which shows that both
    // inner boxes come after the start of the last fragment and not from an earlier one.
    ASSERT_GT(lastTrun, lastTfhd);
    ASSERT_GT(lastTfhd, lastMoof);
    Command all = Tool({"packets", "--json", whole});
    ASSERT_EQ(all.status, 0) << all.err;
    EXPECT_FALSE(json::parse(Tool({"info", "--json", whole}).out)[0]["facts"]["fragment_cut"].get<bool>());
    // Holds each block of the whole file as its line of JSON. Comparing whole lines means that a
    // block from a cut file must agree in every printed field.
    std::set<std::string> wholeBlocks;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);) wholeBlocks.insert(line);

    // The process ID keeps test runs that go on at the same time from writing to the same file.
    const std::string cut = "/tmp/facts_files_cut_fragment-" + std::to_string(::getpid()) + ".mp4";
    // The run's data offset follows its version, flags and count; the tfhd's track ID
    // follows its version and flags.
    for (long long length : {lastTrun + 8 + 8 + 2, lastTfhd + 8 + 4 + 2, lastMoof + 12}) {
        // The three cuts land inside a field or header: 18 bytes into the trun is past 8 of
        // header, 4 of version and flags and 4 of count, halfway through the data offset; 14 into
        // the tfhd is halfway through the track ID; 12 into the moof is halfway through the header
        // of its first child.
        SCOPED_TRACE(length);
        WriteFile(cut, bytes, static_cast<size_t>(length));
        Command info = Tool({"info", cut});
        EXPECT_EQ(info.status, 3);
        EXPECT_NE(info.err.find("is cut short: a movie fragment"), std::string::npos) << info.err;
        EXPECT_TRUE(json::parse(Tool({"info", "--json", cut}).out)[0]["facts"]["fragment_cut"].get<bool>());
        Command packets = Tool({"packets", "--json", cut});
        EXPECT_EQ(packets.status, 3);
        EXPECT_NE(packets.err.find("a movie fragment"), std::string::npos) << packets.err;
        std::istringstream delivered(packets.out);
        int count = 0;
        for (std::string line; std::getline(delivered, line); ++count) EXPECT_EQ(wholeBlocks.count(line), 1u) << line;
        // Without this an empty output would pass, since the loop above would have nothing to
        // compare.
        EXPECT_GT(count, 0);
    }
    std::remove(cut.c_str());
}

TEST(BoxesCommand, SmallFileMatchesItsStoredListing) {
    std::string path = std::string(TEST_DATA_DIR) + "/h263_aac.3gp";
    Command run = Tool({"boxes", path});
    ASSERT_EQ(run.status, 0) << run.err;
    // The listing is compared as exact text, so a deliberate change to its format means updating
    // the stored file too.
    std::ifstream stored(path + ".boxes.txt");
    std::string expected((std::istreambuf_iterator<char>(stored)), std::istreambuf_iterator<char>());
    // The first line names the file as given on the command line.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1), expected);

    Command tree = Tool({"boxes", "--json", path});
    ASSERT_EQ(tree.status, 0);
    json document = json::parse(tree.out);
    // Stops the test before index 3 is used on a shorter list. The nested indices below go to the
    // second box inside moov and then to the first box inside that one.
    ASSERT_EQ(document["boxes"].size(), 4u);
    EXPECT_EQ(document["boxes"][3]["type"], "moov");
    EXPECT_EQ(document["boxes"][3]["children"][1]["children"][0]["fields"]["track_id"], 1);
    EXPECT_EQ(document["boxes"][0]["fields"]["major_brand"], "3gp4");
}

// The demuxer and the box listing have different limits: info gives up on this file with 1, while
// boxes still walks it and marks what is wrong.
TEST(BoxesCommand, ListsFilesTheDemuxerRefuses) {
    char path[] = "/tmp/facts_files_broken_XXXXXX";
    // The descriptor stays open this time, because the bytes are written through it; it is closed
    // before the tool reads the file.
    int fd = mkstemp(path);
    // A movie box that claims far more than the file has, holding nothing but free space.
    const unsigned char bytes[] = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0,   0,   0,   0,
                                   0, 0, 1, 0,  'm', 'o', 'o', 'v', 0,   0,   0,   8,   'f', 'r', 'e', 'e'};
    ASSERT_EQ(write(fd, bytes, sizeof(bytes)), static_cast<ssize_t>(sizeof(bytes)));
    close(fd);
    EXPECT_EQ(Tool({"info", path}).status, 1);
    Command run = Tool({"boxes", path});
    std::remove(path);
    EXPECT_EQ(run.status, 0) << run.err;
    // The moov starts after the 16-byte ftyp and claims 0x100 = 256 bytes, though just 16 are left
    // in the file.
    EXPECT_NE(run.out.find("moov @16 size 256 [overruns the file]"), std::string::npos) << run.out;
    // The two leading spaces are the indent of a box one level down, so this also checks that the
    // listing went on into the overrunning moov.
    EXPECT_NE(run.out.find("  free @24 size 8"), std::string::npos) << run.out;
}

TEST(HelpAndManual, EverySubcommandHasHelpWithAnExampleAndTheManualNamesThem) {
    // Reads the manual's source, found relative to the test data directory, so the search in the
    // loop is for the markup that sets a command name in bold.
    std::ifstream manual(std::string(TEST_DATA_DIR) + "/../../tools/mp4demux.1");
    std::string page((std::istreambuf_iterator<char>(manual)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(page.empty());
    for (const char* command : {"info", "packets", "extract", "seek", "boxes", "formats"}) {
        SCOPED_TRACE(command);
        Command run = Tool({command, "--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.out.find("Example"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(std::string("mp4demux ") + command), std::string::npos) << run.out;
        EXPECT_NE(page.find(std::string("\\fB") + command + "\\fR"), std::string::npos);
    }
    Command top = Tool({"--help"});
    EXPECT_EQ(top.status, 0);
    // The top-level help has to explain exit status 3, the one the tests for cut files expect.
    EXPECT_NE(top.out.find("3 a file is cut short"), std::string::npos) << top.out;
}

}  // namespace
