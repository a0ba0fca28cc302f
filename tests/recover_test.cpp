// mp4demux recover on real recordings turned broken: files made by ffmpeg lose their
// movie header (removed, or zeroed in place) and the end of their media data, and the
// recovered file must hold the original's samples, byte for byte, with their key flags
// and times, and decode without errors. The media-data finder is tested on crafted
// layouts of the top-level boxes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "recover/recover.h"
#include "support/box_writer.h"

namespace {

using nlohmann::json;

// The status stays -1 when the shell cannot be started or does not exit normally, so a test that
// compares with 0, 1, 2 or 3 never takes such a run for a real answer.
struct Command {
    int status = -1;
    std::string out, err;
};

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes '' and still
// counts as an argument.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// popen gives one pipe, which carries standard output; standard error goes to a temporary file and
// is read back at the end. The program and its arguments are all quoted, so shell syntax such as
// && works only through Shell("sh", {"-c", ...}).
Command Shell(const std::string& program, const std::vector<std::string>& args) {
    // Each test runs in its own process, several at once: each gets its own file.
    std::string errPath = std::string(RECOVER_WORK_DIR) + "/stderr_XXXXXX";
    // mkstemp writes the name it chose over the X's, so it needs a writable, null-terminated
    // buffer rather than the string itself.
    std::vector<char> pattern(errPath.begin(), errPath.end());
    pattern.push_back('\0');
    // The folder must exist before mkstemp can create a file in it. The result is ignored because
    // the folder is usually there already.
    mkdir(RECOVER_WORK_DIR, 0755);
    const int fd = mkstemp(pattern.data());
    // Only the unique name is needed: the redirection in the command opens the file again by
    // itself.
    if (fd >= 0) close(fd);
    errPath = pattern.data();
    std::string command = Quote(program);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " 2>" + Quote(errPath);
    Command run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    // The output is drained to its end before pclose, since a child still writing to a closed pipe
    // would be killed or fail. A null pipe skips the loop.
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.out.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    // A status of -1 does not count as a normal exit, so a failed popen or pclose also ends as -1.
    // A program the shell cannot find gives the shell's own 127.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the command, when everything it wrote to standard
    // error is in the file.
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errPath.c_str());
    return run;
}

Command Tool(const std::vector<std::string>& args) { return Shell(MP4DEMUX_TOOL, args); }

// A file that cannot be opened reads as an empty vector, with no error raised.
std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The caller must make sure that four bytes exist at `at`. Each byte is widened to unsigned before
// the shift, because a byte of 0x80 or more shifted by 24 as an int would reach the sign bit. The
// bytes 00 00 01 02 give 258.
uint32_t Be32(const std::vector<unsigned char>& d, size_t at) {
    return static_cast<uint32_t>(d[at]) << 24 | static_cast<uint32_t>(d[at + 1]) << 16 |
           static_cast<uint32_t>(d[at + 2]) << 8 | d[at + 3];
}

struct TopBox {
    std::string type;
    size_t offset = 0, size = 0;
};

// Walks from box to box by the 32-bit size, which counts the 8-byte header. The walk ends at the
// first size it cannot follow, including the special values 0 (to the end of the file) and 1 (a
// 64-bit size follows), and returns the boxes before it.
std::vector<TopBox> TopBoxes(const std::vector<unsigned char>& d) {
    std::vector<TopBox> boxes;
    // Eight bytes must remain for the size and the type, which also keeps the subtraction below
    // from wrapping around.
    for (size_t at = 0; at + 8 <= d.size();) {
        size_t size = Be32(d, at);
        // A size below 8 would not get past the header, and a size of 0 would keep the loop on the
        // same box for ever.
        if (size < 8 || size > d.size() - at) break;
        boxes.push_back(
            {std::string(d.begin() + static_cast<long>(at) + 4, d.begin() + static_cast<long>(at) + 8), at, size});
        at += size;
    }
    return boxes;
}

// The recording as a crash leaves it: the movie header removed (or zeroed where it
// was), the media data kept up to `keep` of it. Returns where the kept media ends.
size_t Break(const std::string& from, const std::string& to, double keep, bool zero) {
    std::vector<unsigned char> d = ReadFile(from);
    std::vector<TopBox> boxes = TopBoxes(d);
    TopBox moov, mdat;
    // If a type occurs more than once, the last box of that type is the one used.
    for (const TopBox& box : boxes) {
        if (box.type == "moov") moov = box;
        if (box.type == "mdat") mdat = box;
    }
    // A movie header in front of the media is zeroed even when removal was asked for: cutting the
    // file there would take the media too. Zeroing also keeps every media byte at its old offset,
    // so packet positions from the original still apply to the broken file.
    if (zero || moov.offset < mdat.offset)
        std::fill(d.begin() + static_cast<long>(moov.offset), d.begin() + static_cast<long>(moov.offset + moov.size),
                  0);
    else
        d.resize(moov.offset);
    // The fraction applies to the payload without its 8-byte header. An mdat at 40 with size 1008
    // and a keep of 0.6 ends at 40 + 8 + 600 = 648.
    const size_t end = mdat.offset + 8 + static_cast<size_t>(static_cast<double>(mdat.size - 8) * keep);
    // The size field of mdat is not touched, so it still states the full length and points past
    // the new end. A header behind the media is cut off here as well, whether it was zeroed or
    // not.
    if (keep < 1.0) d.resize(end);
    WriteFile(to, d);
    // With all media kept, the end is that of the mdat box, not of the file, which may go on with
    // the zeroed header.
    return keep < 1.0 ? end : mdat.offset + mdat.size;
}

// `pos` is the byte offset in the file; `time` and `duration` are in seconds.
struct Packet {
    int stream = 0;
    long long pos = 0, size = 0;
    double time = 0, duration = 0;
    bool key = false;
    std::string hash;
};

// Returns an empty list if ffprobe fails. ffprobe prints most numbers as JSON strings, hence the
// conversions from text.
std::vector<Packet> Packets(const std::string& path) {
    Command run =
        Shell("ffprobe", {"-v", "error", "-show_packets", "-show_data_hash", "adler32", "-show_entries",
                          "packet=stream_index,pts_time,duration_time,size,flags,data_hash,pos", "-of", "json", path});
    std::vector<Packet> packets;
    if (run.status != 0) return packets;
    const json probe = json::parse(run.out);
    for (const json& p : probe.value("packets", json::array())) {
        Packet packet;
        packet.stream = p["stream_index"];
        packet.pos = std::stoll(p.value("pos", "0"));
        packet.size = std::stoll(p.value("size", "0"));
        packet.time = std::stod(p.value("pts_time", "0"));
        // The fallback of 0.04 s is one frame at the 25 frames per second of the test video.
        packet.duration = std::stod(p.value("duration_time", "0.04"));
        packet.key = p.value("flags", "_")[0] == 'K';
        packet.hash = p.value("data_hash", "");
        packets.push_back(packet);
    }
    return packets;
}

// The plug-in's blocks of each track asked for stream by stream (sound in runs of
// samples within a chunk): size and checksum, in order.
std::map<int, std::vector<std::string>> PluginSamples(const std::string& path) {
    std::map<int, std::vector<std::string>> tracks;
    // A track number that prints no blocks adds no entry, so the size of the map is the number of
    // tracks that gave data.
    for (int track = 1; track <= 4; ++track) {
        Command run = Tool({"packets", "--json", "--track", std::to_string(track), "--per-stream", path});
        size_t start = 0;
        // The tool prints one JSON object per line, and each is parsed on its own. Text after the
        // last newline is not read.
        for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
            json block = json::parse(run.out.substr(start, end - start));
            tracks[block["track_id"]].push_back(std::to_string(block["size_bytes"].get<long long>()) + ":" +
                                                block["adler32"].get<std::string>());
        }
    }
    return tracks;
}

// `codecs` goes between ffmpeg's inputs and its output file, and `ext` makes ffmpeg choose the
// container. `name` serves as both the folder and the test name, so it may hold only letters,
// digits and underscores.
struct Case {
    const char* name;
    std::vector<std::string> codecs;
    const char* ext;
    bool referenceFree;              // the stream describes itself
    std::vector<std::string> extra;  // recover's options without a reference
    bool twoSounds = false;          // a second sound track of the same codec, at another rate
};

class RecoverFiles : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() {
        // The check goes through sh -c because Shell would quote && as a plain argument. Both
        // programs must be found.
        s_ffmpeg = Shell("sh", {"-c", "command -v ffmpeg && command -v ffprobe"}).status == 0;
        mkdir(RECOVER_WORK_DIR, 0755);
    }
    static bool s_ffmpeg;
};
bool RecoverFiles::s_ffmpeg = false;

// The order of the inputs matters: 0 is the video, 1 the 48000 Hz tone and 2 the 44100 Hz tone,
// which is what the -map options of the two-sound case count on.
std::vector<std::string> Source(int seconds, bool twoSounds) {
    const std::string d = std::to_string(seconds);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=" + d,
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + d};
    if (twoSounds) {
        for (const std::string& a : {std::string("-f"), std::string("lavfi"), std::string("-i"),
                                     "sine=frequency=660:sample_rate=44100:duration=" + d})
            args.push_back(a);
    }
    return args;
}

TEST_P(RecoverFiles, HoldTheOriginalsSamplesAndDecode) {
    if (!s_ffmpeg) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const Case& c = GetParam();
    const std::string dir = std::string(RECOVER_WORK_DIR) + "/" + c.name;
    mkdir(dir.c_str(), 0755);
    const std::string original = dir + "/original." + c.ext, reference = dir + "/reference." + c.ext;
    // The 4-second file is the one to be broken. The 1-second file uses the same codec options and
    // stays whole, to serve as the reference.
    for (int seconds : {4, 1}) {
        std::vector<std::string> args = {"-v", "error", "-y"};
        for (const std::string& a : Source(seconds, c.twoSounds)) args.push_back(a);
        for (const std::string& a : c.codecs) args.push_back(a);
        args.push_back(seconds == 4 ? original : reference);
        // An encoder absent from this ffmpeg build skips the case instead of failing it.
        if (Shell("ffmpeg", args).status != 0) GTEST_SKIP() << "this ffmpeg cannot write " << c.name;
    }
    const std::vector<Packet> originalPackets = Packets(original);
    const std::map<int, std::vector<std::string>> originalSamples = PluginSamples(original);
    const std::vector<unsigned char> before = ReadFile(original);

    // Each mode runs four times, for both fractions kept and both ways to lose the header, so a
    // case that also works without a reference makes eight recoveries.
    std::vector<std::vector<std::string>> modes = {{"--reference", reference}};
    if (c.referenceFree) modes.push_back(c.extra);
    for (const std::vector<std::string>& mode : modes) {
        for (double keep : {1.0, 0.6}) {
            for (bool zero : {false, true}) {
                SCOPED_TRACE(std::string(mode.empty() || mode[0] != "--reference" ? "no reference" : "reference") +
                             ", kept " + std::to_string(keep) + (zero ? ", movie header zeroed" : ""));
                const std::string broken = dir + "/broken." + c.ext, fixed = dir + "/fixed.mp4";
                const size_t kept = Break(original, broken, keep, zero);
                const std::vector<unsigned char> brokenBytes = ReadFile(broken);
                std::vector<std::string> args = {"recover", broken, "-o", fixed, "--json"};
                for (const std::string& a : mode) args.push_back(a);
                Command run = Tool(args);
                // Status 0 means that every byte was placed and 3 that some were left over; the
                // check against unassigned_bytes below ties the two together. Any other status
                // stops the test before its output is parsed as JSON.
                ASSERT_TRUE(run.status == 0 || run.status == 3) << run.err;
                EXPECT_EQ(ReadFile(broken), brokenBytes) << "the input was changed";
                const json report = json::parse(run.out);
                EXPECT_EQ(run.status == 0, report["unassigned_bytes"] == 0);

                // Every original sample wholly inside the kept media, in order, with its
                // bytes, key flag and time within one frame.
                const std::vector<Packet> fixedPackets = Packets(fixed);
                // For each stream, the index in fixedPackets where the search for its next packet
                // goes on. Packets are paired by their order within a stream, not by position or
                // time.
                std::map<int, size_t> next;
                size_t wanted = 0, found = 0;
                for (const Packet& want : originalPackets) {
                    // A sample that crosses the cut cannot be whole in the recovered file, so it
                    // is not asked for.
                    if (want.pos + want.size > static_cast<long long>(kept)) continue;
                    ++wanted;
                    size_t& i = next[want.stream];
                    while (i < fixedPackets.size() && fixedPackets[i].stream != want.stream) ++i;
                    // When the recovered stream has run out, the sample stays counted as wanted
                    // but not as found.
                    if (i >= fixedPackets.size()) continue;
                    // The index moves on even when the packets differ, so one sample lost or added
                    // early shifts all later pairs of that stream and the share found drops
                    // sharply.
                    const Packet& got = fixedPackets[i++];
                    if (got.hash == want.hash && got.key == want.key &&
                        std::abs(got.time - want.time) <= want.duration + 1e-6)
                        ++found;
                }
                // One in a hundred may differ: of 200 samples wanted, at least 198 must match.
                EXPECT_GE(static_cast<double>(found), 0.99 * static_cast<double>(wanted))
                    << found << " of " << wanted << " samples";

                // Through the plug-in: the blocks of each track are the original's first ones.
                std::map<int, std::vector<std::string>> fixedSamples = PluginSamples(fixed);
                EXPECT_EQ(fixedSamples.size(), originalSamples.size());
                for (const auto& track : fixedSamples) {
                    // Track numbers must be the same in both files; `at` throws for a track that
                    // the original does not have.
                    const std::vector<std::string>& want = originalSamples.at(track.first);
                    size_t same = 0;
                    while (same < track.second.size() && same < want.size() && track.second[same] == want[same]) ++same;
                    // `same` stops at the first difference, so a difference is accepted only
                    // within the last two blocks: a track of 60 blocks needs its first 58 equal to
                    // the original's.
                    EXPECT_GE(same + 2, track.second.size()) << "track " << track.first;
                }
                // Decodes everything and discards the result. At this log level only errors are
                // printed, so empty output is checked as well as the status.
                Command decode = Shell("ffmpeg", {"-v", "error", "-i", fixed, "-f", "null", "-"});
                EXPECT_EQ(decode.status, 0);
                EXPECT_EQ(decode.err, "");
            }
        }
    }
    EXPECT_EQ(ReadFile(original), before);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RecoverFiles,
    ::testing::Values(
        Case{"h264_aac", {"-c:v", "libx264", "-g", "25", "-c:a", "aac"}, "mp4", false, {}},
        Case{"h264_aac_faststart", {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"}, "mp4", false, {}},
        Case{"hevc_aac",
             {"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hvc1", "-c:a", "aac"},
             "mp4",
             false,
             {}},
        Case{"h264_pcm_inband",
             {"-c:v", "libx264", "-bsf:v", "dump_extra", "-c:a", "pcm_s16le"},
             "mov",
             true,
             {"--pcm", "s16le:48000:1"}},
        Case{"hevc_mp3_inband",
             {"-c:v", "libx265", "-x265-params", "log-level=error", "-tag:v", "hev1", "-bsf:v", "dump_extra", "-c:a",
              "libmp3lame"},
             "mp4",
             true,
             {}},
        Case{"h264_ac3_inband", {"-c:v", "libx264", "-bsf:v", "dump_extra", "-c:a", "ac3"}, "mp4", true, {}},
        Case{"h264_two_aac",
             {"-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-c:a", "aac"},
             "mp4",
             false,
             {},
             true}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// Covers the failing exits: 1 when nothing is recognised or the output names the input, 2 when a
// required option is absent.
TEST(Recover, ExitStatusSaysWhatWasPlaced) {
    mkdir(RECOVER_WORK_DIR, 0755);
    const std::string dir = RECOVER_WORK_DIR;
    // Nothing to recover: bytes that are no media of any kind.
    boxtest::Bytes noise;
    noise.Box("ftyp", [](boxtest::Bytes& b) { b.Type("isom").U32(0).Type("isom"); }).Box("mdat", [](boxtest::Bytes& b) {
        // The values run from 1 to 251, so neither 0x00 nor 0xFF occurs, and with them no start
        // code and no audio frame sync word.
        for (int i = 0; i < 4096; ++i) b.U8(static_cast<uint32_t>(i * 7 % 251 + 1));
    });
    WriteFile(dir + "/noise.mp4", noise.data());
    Command nothing = Tool({"recover", dir + "/noise.mp4", "-o", dir + "/noise_fixed.mp4"});
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("no samples recognised"), std::string::npos) << nothing.err;
    struct stat st;
    EXPECT_NE(stat((dir + "/noise_fixed.mp4").c_str(), &st), 0) << "nothing is written when nothing was found";
    // The output may not be the input.
    Command same = Tool({"recover", dir + "/noise.mp4", "-o", dir + "/noise.mp4"});
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(Tool({"recover", dir + "/noise.mp4"}).status, 2);  // -o is required
}

// ADTS frames in an mdat, cut in the middle of the last frame: the whole frames are
// placed without their headers, the cut one is left unassigned.
TEST(Recover, AdtsFramesLoseTheirHeadersAndTheCutFrameIsLeft) {
    boxtest::Bytes adts;
    // An ADTS frame length includes its 7-byte header. For 27 the length bits spread over three
    // header bytes as 0x80 | 0, then 27 >> 3 = 3, then 3 << 5 | 0x1F = 0x7F.
    const uint32_t frameLength = 7 + 20;
    adts.Box("ftyp", [](boxtest::Bytes& b) { b.Type("isom").U32(0).Type("isom"); });
    adts.U32(0).Type("mdat");  // size 0: to the end of the file
    for (int i = 0; i < 5; ++i) {
        // AAC LC, 48 kHz (index 3), 2 channels, one raw data block.
        adts.Raw({0xFF, 0xF1, 0x4C, static_cast<uint8_t>(0x80 | (frameLength >> 11)),
                  static_cast<uint8_t>(frameLength >> 3), static_cast<uint8_t>((frameLength & 7) << 5 | 0x1F), 0xFC});
        for (int j = 0; j < 20; ++j) adts.U8(static_cast<uint32_t>(0x21 + j));
    }
    std::vector<unsigned char> file = adts.data();
    // The file shrinks from 20 + 8 + 5 * 27 = 163 bytes to 153, which leaves 17 bytes of the fifth
    // frame.
    file.resize(file.size() - 10);
    recover::Recovery recovery = recover::Recover(file.data(), file.size(), {}, {});
    ASSERT_EQ(recovery.vTracks.size(), 1u);
    const recover::Track& track = recovery.vTracks[0];
    EXPECT_EQ(track.stSetup.eCodec, recover::Codec::kAdts);
    EXPECT_EQ(track.stSetup.nSampleRate, 48000u);
    ASSERT_EQ(track.vSamples.size(), 4u);
    // The first payload follows the 20-byte ftyp, the 8-byte mdat header and the 7-byte ADTS
    // header, at offset 35.
    EXPECT_EQ(track.vSamples[0].llOffset, 20u + 8u + 7u);
    EXPECT_EQ(track.vSamples[0].nSize, 20u);
    // Only the 17 bytes of the cut frame count as unassigned; the four headers dropped from the
    // whole frames do not.
    EXPECT_EQ(recovery.llUnassignedBytes, frameLength - 10);
}

struct LayoutCase {
    const char* name;
    std::function<void(boxtest::Bytes&)> build;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;  // offset, size of the media found
};

// Where the media data is found, whatever the recorder left of the boxes around it.
TEST(Recover, FindsTheMediaDataInEveryLayoutACrashLeaves) {
    // This ftyp takes 20 bytes, so media behind a plain 8-byte mdat header starts at 28 in the
    // cases below.
    auto ftyp = [](boxtest::Bytes& b) { b.Box("ftyp", [](boxtest::Bytes& f) { f.Type("isom").U32(0).Type("isom"); }); };
    // The bytes run from 1 to 200 and are never 0, so they differ from zeroed areas.
    auto media = [](boxtest::Bytes& b, int count) {
        for (int i = 0; i < count; ++i) b.U8(static_cast<uint32_t>(i % 200 + 1));
    };
    const std::vector<LayoutCase> cases = {
        {"size 0",
         [&](boxtest::Bytes& b) {
             ftyp(b);
             b.U32(0).Type("mdat");
             media(b, 100);
         },
         {{28, 100}}},
        {"64-bit size past the end",
         [&](boxtest::Bytes& b) {
             ftyp(b);
             // A 32-bit size of 1 announces a 64-bit size after the type, which makes the header
             // 16 bytes and the media start at 36. The stated size lies far past the end, so the
             // range must stop at the end of the file.
             b.U32(1).Type("mdat").U64(1ull << 40);
             media(b, 100);
         },
         {{36, 100}}},
        {"size too small (a placeholder)",
         [&](boxtest::Bytes& b) {
             ftyp(b);
             // A size of 8 describes an empty box, yet the 100 bytes behind it are expected as
             // media.
             b.U32(8).Type("mdat");
             media(b, 100);
         },
         {{28, 100}}},
        {"two mdats and a free box between",
         [&](boxtest::Bytes& b) {
             ftyp(b);
             // The first range ends at 78, the free box takes 12 bytes and the next header 8, so
             // the second range starts at 98.
             b.Box("mdat", [&](boxtest::Bytes& m) { media(m, 50); }).Box("free", [](boxtest::Bytes& f) { f.Zeros(4); });
             b.Box("mdat", [&](boxtest::Bytes& m) { media(m, 30); });
         },
         {{28, 50}, {28 + 50 + 12 + 8, 30}}},
        {"a pre-written movie header, then media",
         [&](boxtest::Bytes& b) {
             ftyp(b);
             // The header is 8 + 8 + 100 = 116 bytes, which puts the media at 144.
             b.Box("moov", [](boxtest::Bytes& m) { m.Box("mvhd", [](boxtest::Bytes& h) { h.Zeros(100); }); });
             b.U32(0).Type("mdat");
             media(b, 40);
         },
         {{20 + 116 + 8, 40}}},
        {"the movie header zeroed behind the media",
         [&](boxtest::Bytes& b) {
             ftyp(b);
             // The zeros form no box that can be followed, and they are expected as a range of
             // their own from 88 on, not dropped.
             b.Box("mdat", [&](boxtest::Bytes& m) { media(m, 60); }).Zeros(300);
         },
         {{28, 60}, {88, 300}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxtest::Bytes file;
        c.build(file);
        recover::MediaData found = recover::FindMediaData(file.data().data(), file.size());
        // Stops here on a different count, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(found.vRanges.size(), c.ranges.size());
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            EXPECT_EQ(found.vRanges[i].llStart, c.ranges[i].first);
            // `llEnd` is the offset just past the last byte, so the difference is the size.
            EXPECT_EQ(found.vRanges[i].llEnd - found.vRanges[i].llStart, c.ranges[i].second);
        }
    }
}

}  // namespace
