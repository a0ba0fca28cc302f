// The command-line host run as a user runs it: exit codes, JSON lines that parse, and
// totals that agree with the blocks listed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/hostile_inputs.h"
#include "support/movie_builder.h"

namespace {

// Result of one run of the tool. The status keeps its -1 unless the command ended by exiting, so a
// run that died in another way can't be taken for any of the exit codes the tests expect, 0 to 3.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Makes one shell word of any argument. Inside single quotes the shell treats every character but
// the quote itself as plain text, so a quote closes the word, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'. An empty argument still gives a word of its own, ''.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// `input` goes before the command in the shell: "cat FILE |" for a pipe, "<FILE" for a file.
ToolRun RunTool(const std::vector<std::string>& args, const std::string& input = "") {
    // Standard error goes through a file because popen hands back only one stream. mkstemp fills
    // in the X's of this array, so it has to be a writable array and not a pointer to a literal.
    char errPath[] = "/tmp/cli_test_stderr_XXXXXX";
    int fd = mkstemp(errPath);
    EXPECT_GE(fd, 0);
    // Only the name is needed from here on: the shell opens the file again for its 2> redirection.
    close(fd);
    // Whatever stands in input is pasted unquoted, since it is shell syntax, and callers quote the
    // paths inside it. With a pipe in front the tool is the last command of the pipeline, so the
    // status is still the tool's. Variable assignments work in the same place, as the libavcodec
    // test uses them.
    std::string command = input + " " + Quote(MP4DEMUX_TOOL);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " 2>" + Quote(errPath);

    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    // This function returns a value, so the fatal ASSERT macros, which return nothing, can't be
    // used in it; its checks are EXPECTs.
    EXPECT_NE(pipe, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, n);
    // Closed only after the output was read to its end. Closing sooner could cut off a tool that
    // is still writing, and its status would then speak of the broken pipe.
    int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: exit code 2 has to be taken out with
    // WEXITSTATUS. A tool killed by a signal shows up as -1, or as a number above 128 if the shell
    // reports it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after pclose, when the command has ended and its error text is complete.
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errPath);
    return run;
}

// Each line has to be a whole JSON document. The parser throws on a line that is not, an empty one
// included, and the exception fails the calling test. Empty output gives an empty vector, so
// callers check the size before they index.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// A file in /tmp holding `bytes`, removed with the object.
class TempFile {
public:
    // Writes and closes the file before the constructor ends, so a tool started afterwards sees
    // every byte. The checks are EXPECTs because the fatal ASSERT macros can't be used in a
    // constructor. The object has to outlive the runs that are given its path.
    explicit TempFile(const std::vector<uint8_t>& bytes) {
        char path[] = "/tmp/cli_test_file_XXXXXX";
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        m_path = path;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// Lists one level only, in the order of the file, so a comparison with the result checks both
// which boxes are there and their order. Boxes further down need a call on their parent's
// children.
std::vector<std::string> Types(const nlohmann::json& boxes) {
    std::vector<std::string> types;
    for (const nlohmann::json& box : boxes) types.push_back(box["type"]);
    return types;
}

// Counts a whole tree: the boxes of this level, then those below each one. A parent with two empty
// children gives 1 + 2 = 3. It reads "children" without asking whether it is there, so it relies
// on the listing giving that key to leaf boxes too.
size_t CountBoxes(const nlohmann::json& boxes) {
    size_t count = boxes.size();
    for (const nlohmann::json& box : boxes) count += CountBoxes(box["children"]);
    return count;
}

std::string Corpus(const char* name) { return std::string(CORPUS_DIR) + "/" + name; }

// True if the file can be opened for reading, which is what the tests need to know before they
// hand it to the tool.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// These files may be absent from a checkout, so a test that uses them has to ask Exists first and
// skip, pass over the file or expect less. The first entry is also used on its own, by index, in
// two tests.
const char* const kCorpusFiles[] = {"Bento4__video-h264-001.mp4", "file-type__fixture.mov", "file-type__fixture.3gp"};

TEST(CommandLine, FormatsListsFiveDemuxModesAndFiveFileFormats) {
    ToolRun run = RunTool({"formats", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<nlohmann::json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["version"], "4.2.1");
    EXPECT_EQ(lines[0]["multi_version"], "4,2,1,4");
    EXPECT_EQ(lines[0]["demux"].size(), 5u);
    EXPECT_EQ(lines[0]["file_formats"].size(), 5u);
    // A FourCC keeps its padding: the trailing space is the fourth character and has to survive
    // into the JSON.
    EXPECT_EQ(lines[0]["demux"][4]["fourcc"], "mov ");
    // The version as --version writes it; the entry point's own text beside it.
    ToolRun text = RunTool({"formats"});
    // Compares the first line alone, up to but not including the line break; the rest of the text
    // is left open.
    EXPECT_EQ(text.out.substr(0, text.out.find('\n')), "version " MP4DEMUX_VERSION);
}

TEST(CommandLine, VersionIsTheLibraryVersionAndNeedsNoSubcommand) {
    ToolRun run = RunTool({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mp4demux " MP4DEMUX_VERSION "\n");
}

TEST(CommandLine, UsageErrorsExitWithTwo) {
    // No x.mp4 is needed: these command lines have to be refused before a file is opened. If the
    // tool tried the file first, it would end with 1, the status for a file that can't be read,
    // and not with 2. The value nan is in the list because number parsers commonly accept it as a
    // floating-point value, though it names no time to seek to.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"packets"},
        {"packets", "x.mp4", "--per-stream"},
        {"seek", "x.mp4", "--track", "1", "--to", "nan"},
        {"extract", "x.mp4", "--track", "1"},
        {"info", "--no-such-option", "x.mp4"},
    };
    for (const auto& args : cases) {
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << (args.empty() ? "(no arguments)" : args[0]) << "\n" << run.err;
    }
    // Asking for help is not a usage error, even though the FILE that packets otherwise wants is
    // not given.
    EXPECT_EQ(RunTool({"packets", "--help"}).status, 0);
}

TEST(CommandLine, UnreadableFilesExitWithOneAndTheOthersAreStillDescribed) {
    char garbagePath[] = "/tmp/cli_test_garbage_XXXXXX";
    int fd = mkstemp(garbagePath);
    ASSERT_GE(fd, 0);
    // Begins like a box: a big-endian size of 0x18 = 24 and the type xxxx, and the 24 bytes fit
    // into the 38 of the array. So the file is turned down for what it holds, not for being too
    // short for a header. The leading zero bytes are why the length is taken with sizeof and not
    // with strlen.
    const char garbage[] = "\0\0\0\x18xxxxnot a movie at all, only text";
    ASSERT_EQ(write(fd, garbage, sizeof(garbage)), static_cast<ssize_t>(sizeof(garbage)));
    close(fd);

    std::string good = Corpus(kCorpusFiles[0]);
    bool haveGood = Exists(good);
    std::vector<std::string> args = {"info", "--json", "/no/such/file.mp4", garbagePath};
    // The readable file comes last, after two failures, which shows that the tool goes on after an
    // error. Without the corpus the test still checks the failures, with two elements expected in
    // place of three.
    if (haveGood) args.push_back(good);
    ToolRun run = RunTool(args);
    std::remove(garbagePath);

    // One failed file is enough for status 1; the readable one after it doesn't turn the status
    // back to 0.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/no/such/file.mp4"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(garbagePath), std::string::npos) << run.err;
    // One element per file, in order: the failed ones with their error and its reason.
    std::vector<nlohmann::json> lines = JsonLines(run.out);
    // With --json, info writes one line for the whole run: an array with an element per file, not
    // a line per file.
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), haveGood ? 3u : 2u);
    EXPECT_EQ(lines[0][0]["file"], "/no/such/file.mp4");
    EXPECT_NE(lines[0][0]["error"]["message"].get<std::string>().find("No such file"), std::string::npos);
    EXPECT_EQ(lines[0][1]["file"], garbagePath);
    EXPECT_TRUE(lines[0][1]["error"].contains("status"));
    EXPECT_FALSE(lines[0][1]["error"]["reason"].get<std::string>().empty());
    // A failed element has no "programs" key at all, so a reader can tell failure from a file in
    // which nothing was found.
    EXPECT_FALSE(lines[0][1].contains("programs"));
    if (haveGood) {
        EXPECT_FALSE(lines[0][2].contains("error"));
    }
    EXPECT_EQ(RunTool({"packets", "/no/such/file.mp4"}).status, 1);
}

TEST(CommandLine, InfoAndPacketsPrintJsonLines) {
    for (const char* name : kCorpusFiles) {
        std::string path = Corpus(name);
        // An absent file is passed over without a word, so with no corpus at all this test passes
        // without having run the tool.
        if (!Exists(path)) continue;
        SCOPED_TRACE(name);
        ToolRun info = RunTool({"info", "--json", path});
        ASSERT_EQ(info.status, 0) << info.err;
        std::vector<nlohmann::json> documents = JsonLines(info.out);
        ASSERT_EQ(documents.size(), 1u);
        ASSERT_EQ(documents[0].size(), 1u);  // an array, also for one file
        const nlohmann::json& described = documents[0][0];
        EXPECT_EQ(described["schema_version"], 1);
        EXPECT_EQ(described["file"], path);
        EXPECT_EQ(described["fourcc"].get<std::string>().size(), 4u);
        // Only the texts the file holds.
        for (const auto& tag : described["metadata"].items()) EXPECT_FALSE(tag.value().get<std::string>().empty());
        ASSERT_EQ(described["programs"].size(), 1u);

        ToolRun packets = RunTool({"packets", path, "--json", "--limit", "5"});
        ASSERT_EQ(packets.status, 0) << packets.err;
        // The limit counts blocks of all tracks together. Exactly five lines are expected, so a
        // file added to the list needs at least five blocks.
        EXPECT_EQ(JsonLines(packets.out).size(), 5u);
        // Matched as text because parsing would hide what is checked here: the parser sorts the
        // keys and drops the spacing. The pattern pins the order of the keys, one space after
        // colons and commas, and a checksum of eight lower-case hex digits with its leading zeros.
        // Times may be negative, sizes may not.
        const std::regex blockLine(
            R"re(\{"schema_version": 1, "track_id": \d+, "type": "(video|audio)", "fourcc": "[^"]{4}", )re"
            R"re("time_100ns": -?\d+, "size_bytes": \d+, )re"
            R"re("adler32": "[0-9a-f]{8}"\})re");
        std::istringstream lines(packets.out);
        // regex_match has to cover the whole line, so an extra key at the end fails as well.
        for (std::string line; std::getline(lines, line);) EXPECT_TRUE(std::regex_match(line, blockLine)) << line;
    }
}

// Interleaved and per-stream delivery may end a track at different samples, so each
// is compared with itself: the listed blocks with the interleaved totals, the extracted
// file with the per-stream totals.
TEST(CommandLine, SummaryAgreesWithTheBlocksListedAndTheExtractedFile) {
    std::string path = Corpus(kCorpusFiles[0]);
    if (!Exists(path)) GTEST_SKIP() << "corpus file absent";
    ToolRun listed = RunTool({"packets", path, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::map<unsigned int, std::pair<long long, long long>> counted;  // track: blocks, bytes
    for (const nlohmann::json& block : JsonLines(listed.out)) {
        // The first block of a track creates its entry with both totals at zero, and the two names
        // are references into the map, so the additions stay there.
        auto& [blocks, bytes] = counted[block["track_id"].get<unsigned int>()];
        ++blocks;
        bytes += block["size_bytes"].get<long long>();
    }
    ASSERT_FALSE(counted.empty());

    ToolRun summary = RunTool({"packets", path, "--json", "--summary"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    std::vector<nlohmann::json> totals = JsonLines(summary.out);
    ASSERT_EQ(totals.size(), counted.size());
    for (const nlohmann::json& total : totals) {
        // A track that the listing never showed would be created here with zero totals, and so
        // fail the comparison unless the summary gave zeros too. Together with the equal number of
        // entries checked above, this makes both runs name the same tracks.
        const auto& [blocks, bytes] = counted[total["track_id"].get<unsigned int>()];
        EXPECT_EQ(total["block_count"], blocks);
        EXPECT_EQ(total["size_bytes"], bytes);
    }

    // The map is ordered by track ID, so this is the lowest ID that delivered a block.
    std::string track = std::to_string(counted.begin()->first);
    ToolRun perStream = RunTool({"packets", path, "--json", "--summary", "--per-stream", "--track", track});
    ASSERT_EQ(perStream.status, 0) << perStream.err;
    std::vector<nlohmann::json> streamTotals = JsonLines(perStream.out);
    ASSERT_EQ(streamTotals.size(), 1u);

    char outPath[] = "/tmp/cli_test_extract_XXXXXX";
    int fd = mkstemp(outPath);
    ASSERT_GE(fd, 0);
    // The empty file stays in place and only reserves the name; extract then has to put its output
    // over an existing file.
    close(fd);
    ToolRun extract = RunTool({"extract", path, "--track", track, "-o", outPath, "--raw"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    // Opened at its end, so that tellg gives the size. If the file couldn't be opened tellg gives
    // -1, which no total can equal.
    std::ifstream extracted(outPath, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long long>(extracted.tellg()), streamTotals[0]["size_bytes"].get<long long>());
    std::remove(outPath);
    // Extraction may leave a second file beside the output, with .config added to its name. The
    // result is ignored, since there is nothing to remove if none was written.
    std::remove((std::string(outPath) + ".config").c_str());
}

// The listing is written box by box as the boxes are read; children still nest in
// their parents, also where several levels end at once, and the text lists the same.
TEST(CommandLine, BoxesNestChildrenWhereSeveralLevelsEndAtOnce) {
    using boxtest::Bytes;
    boxtest::MovieTrack track = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 4);
    Bytes file = boxtest::Mp4File({1, 2, 3, 4}, boxtest::Moov({track}));
    // An empty box behind moov. The last box inside moov lies several levels down, so the listing
    // has to close all the open parents before it writes this one. If one were left open, "free"
    // would appear as somebody's child and not as the fourth box at the top.
    file.Box("free");
    TempFile input(file.data());

    ToolRun json = RunTool({"boxes", "--json", input.path()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<nlohmann::json> lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["file_size_bytes"], file.data().size());
    const nlohmann::json& top = lines[0]["boxes"];
    EXPECT_EQ(Types(top), (std::vector<std::string>{"ftyp", "mdat", "moov", "free"}));
    const nlohmann::json& moov = top[2]["children"];
    EXPECT_EQ(Types(moov), (std::vector<std::string>{"mvhd", "trak"}));
    EXPECT_EQ(Types(moov[1]["children"]), (std::vector<std::string>{"tkhd", "mdia"}));
    // Steps down by position: trak is the second box of moov, mdia the second of trak, then the
    // third box of mdia and the first inside that. The next check makes sure that the walk ended
    // at stbl.
    const nlohmann::json& stbl = moov[1]["children"][1]["children"][2]["children"][0];
    EXPECT_EQ(stbl["type"], "stbl");
    EXPECT_EQ(Types(stbl["children"]), (std::vector<std::string>{"stsd", "stts", "stsc", "stsz", "stco"}));
    EXPECT_EQ(stbl["children"][0]["children"][0]["fields"]["width"], 160);

    ToolRun text = RunTool({"boxes", input.path()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out.find(input.path() + "  (" + std::to_string(file.data().size()) + " bytes)\n"), 0u);
    // Two spaces per level: stco has five parents, moov, trak, mdia, minf and stbl, and so stands
    // ten spaces in. The free box below starts its line without any.
    EXPECT_NE(text.out.find("\n          stco @"), std::string::npos) << text.out;
    // An empty box is a header of 8 bytes, and this one ends the file, so it starts 8 bytes before
    // the end.
    EXPECT_NE(text.out.find("\nfree @" + std::to_string(file.data().size() - 8) + " size 8\n"), std::string::npos);
}

TEST(CommandLine, BoxesListsAFileOfManyBoxes) {
    TempFile input(hostile::ManyEmptyBoxes(64 * 1024));
    ToolRun json = RunTool({"boxes", "--json", input.path()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<nlohmann::json> lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    // An empty box takes 8 bytes, so 64 KiB has room for 65536 / 8 = 8192 of them. The bound lies
    // a little lower to leave space for other content.
    EXPECT_GT(lines[0]["boxes"].size(), 8000u);
    ToolRun text = RunTool({"boxes", input.path()});
    ASSERT_EQ(text.status, 0) << text.err;
    // The text has one heading line with the path and the size, then a line for each box at
    // whatever depth. Counting line breaks therefore has to give one more than the boxes in the
    // JSON.
    EXPECT_EQ(static_cast<size_t>(std::count(text.out.begin(), text.out.end(), '\n')),
              1 + CountBoxes(lines[0]["boxes"]));
}

// The first box of `type` in a JSON listing, depth first; null when there is none.
nlohmann::json FindBox(const nlohmann::json& boxes, const std::string& type) {
    for (const nlohmann::json& box : boxes) {
        if (box["type"] == type) return box;
        // The search goes to the bottom of one box before it looks at the next sibling. A null
        // only says that this subtree has no such box, so the loop goes on. What comes back is a
        // copy, which callers may keep after the listing they searched is gone.
        nlohmann::json inside = FindBox(box["children"], type);
        if (!inside.is_null()) return inside;
    }
    return nullptr;
}

// For one path only: with several files the tool writes an array of listings, and there would be
// no "boxes" key at the top.
nlohmann::json BoxesJson(const std::string& path) {
    ToolRun run = RunTool({"boxes", "--json", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return nlohmann::json::parse(run.out)["boxes"];
}

// QuickTime sample entries are described and descended as MP4 ones are; protection,
// fragment and metadata boxes show their fields.
TEST(CommandLine, BoxesDescribesSampleEntriesAndTheBoxesOfRealFiles) {
    const std::string data = std::string(TEST_DATA_DIR) + "/";
    nlohmann::json movie = BoxesJson(data + "metadata.mov");
    nlohmann::json video = FindBox(movie, "avc1");
    ASSERT_FALSE(video.is_null());
    EXPECT_EQ(video["fields"], nlohmann::json::parse(R"({"data_reference_index": 1, "width": 160, "height": 120,
                                                        "depth": 24})"));
    EXPECT_EQ(Types(video["children"]), (std::vector<std::string>{"avcC", "pasp"}));
    EXPECT_EQ(video["children"][1]["fields"], nlohmann::json::parse(R"({"h_spacing": 1, "v_spacing": 1})"));
    nlohmann::json sound = FindBox(movie, "mp4a");
    ASSERT_FALSE(sound.is_null());
    EXPECT_EQ(sound["fields"]["version"], 1);
    EXPECT_EQ(sound["fields"]["channels"], 1);
    EXPECT_EQ(sound["fields"]["sample_rate"], 22050);
    // Fatal, because the next checks index these children by position.
    ASSERT_EQ(Types(sound["children"]), (std::vector<std::string>{"wave", "chan"}));
    EXPECT_EQ(Types(sound["children"][0]["children"]).front(), "frma");
    EXPECT_EQ(sound["children"][1]["fields"]["layout_tag"], "0x640001");

    // When the box is missing FindBox gives null, and indexing a null by key yields another null.
    // The comparisons below then fail as ordinary mismatches instead of crashing the test.
    nlohmann::json protection = FindBox(BoxesJson(data + "cenc.mp4"), "tenc");
    EXPECT_EQ(protection["fields"]["default_kid"], "00112233445566778899aabbccddeeff");
    EXPECT_EQ(protection["fields"]["default_per_sample_iv_size"], 8);

    nlohmann::json fragments = BoxesJson(data + "fragmented.mp4");
    EXPECT_EQ(FindBox(fragments, "tfdt")["fields"]["base_media_decode_time"], 0);
    nlohmann::json run = FindBox(fragments, "trun")["fields"];
    EXPECT_EQ(run["sample_count"], 12);
    EXPECT_EQ(run["sample1"], "duration 1107 size 1509");

    nlohmann::json tags = FindBox(BoxesJson(data + "metadata.mp4"), "ilst");
    ASSERT_FALSE(tags.is_null());
    // In the file the first character of this type is the single byte 0xA9. JSON is UTF-8, so the
    // listing has to give it as the character U+00A9, two bytes long, and the search uses that
    // form.
    EXPECT_EQ(FindBox(tags["children"], "\u00a9nam")["children"][0]["fields"]["value"], "Test Title");
    EXPECT_EQ(FindBox(tags["children"], "trkn")["children"][0]["fields"]["track"], 3);
}

TEST(CommandLine, BoxesMarksASizeZeroBoxAndACutLargeHeader) {
    using boxtest::Bytes;
    Bytes toEnd;
    // The ftyp box takes 8 bytes of header and 4 + 4 of content, so mdat starts at 16. Its size
    // field is 0, yet the listing has to give the real extent, 8 + 20 = 28, and mark where that
    // number came from.
    toEnd.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0); }).Sized(0, "mdat", [](Bytes& b) { b.Zeros(20); });
    TempFile toEndFile(toEnd.data());
    ToolRun run = RunTool({"boxes", toEndFile.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nmdat @16 size 28 [size 0: to the end of the file]\n"), std::string::npos) << run.out;

    Bytes cut;
    // A size field of 1 announces a 64-bit size after the type, which makes the header 16 bytes
    // long. Only 4 of those 8 bytes follow, so the file ends 12 bytes into the header: size 12,
    // header 16. The run still succeeds and carries a mark.
    cut.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0); }).U32(1).Type("mdat").U32(0);
    TempFile cutFile(cut.data());
    run = RunTool({"boxes", cutFile.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nmdat @16 size 12 (header 16) [header cut short]\n"), std::string::npos) << run.out;
    EXPECT_EQ(BoxesJson(cutFile.path())[1]["marks"], nlohmann::json::parse(R"(["header_cut"])"));
}

// More boxes than any fixed cap the listing once had: the file alone bounds it.
TEST(CommandLine, BoxesListsEveryBoxOfALargeFile) {
    // 2300 KiB are 2355200 bytes, room for 294400 boxes of 8 bytes, which is why more than 290000
    // lines are expected below.
    TempFile input(hostile::ManyEmptyBoxes(2300 * 1024));
    ToolRun text = RunTool({"boxes", input.path()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    const size_t lines = static_cast<size_t>(std::count(text.out.begin(), text.out.end(), '\n'));
    EXPECT_GT(lines, 290000u);
    // The last seven characters have to be the end of an ordinary box line, so the listing may not
    // close with a note that something was left out.
    EXPECT_EQ(text.out.substr(text.out.size() - 7), "size 8\n");
}

// Texts from the file reach the terminal escaped: no escape sequence sets its title or
// clears it, no CR or LF forges a row, no bidirectional override turns the line round.
// JSON keeps the texts as they are (its encoder escapes them).
TEST(CommandLine, InfoEscapesTheFilesTextsOnTheTerminal) {
    using boxtest::Bytes;
    // The text after the CR LF copies the form of a row of the info output, label, padding and
    // colon. Written out raw, it would look like a row of the tool's own.
    const std::string title = "Title\r\nMissing                     : forged line";
    const std::string artist = "\x1b[31mred\x1b[0m \x1b]0;pwned\x07";
    // The literal is split because a hex escape takes every hex digit that follows: "\x9b2J" in
    // one piece would be read as the escape 9b2. The bytes c2 9b are the UTF-8 form of U+009B, a
    // control character that a check on ASCII controls alone would let through.
    const std::string encoder =
        "enc\xe2\x80\xaeredoc\xc2\x9b"
        "2J";  // U+202E, then CSI as a C1 control
    const std::string chapter = "\x1b[2Jchapter\x7f";
    boxtest::MovieTrack track = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 4);
    track.compressor = "\x1b]2;codec\x07name";
    // Builds the content of a text item: a 16-bit length in bytes, a second 16-bit field, then the
    // text without a terminator. The inner function keeps its own copy of the text, so it doesn't
    // depend on the argument still being there when the box is written.
    auto textItem = [](const std::string& text) {
        return [=](Bytes& b) { b.U16(static_cast<uint32_t>(text.size())).U16(0x55C4).Text(text); };
    };
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        m.Append(boxtest::MvhdBox(600, 0, 9));
        boxtest::Trak(m, track);
        m.Box("udta", [&](Bytes& u) {
            u.Box("\xA9nam", textItem(title));
            // Split for the same reason as above: the A of ART is a hex digit and would become
            // part of the escape. The letters after the escape in the neighbouring types are not
            // hex digits.
            u.Box(
                "\xA9"
                "ART",
                textItem(artist));
            u.Box("\xA9too", textItem(encoder));
            // One chapter that starts at 0. Its text has a length field of a single byte, so a
            // longer sample text here has to stay within 255 bytes.
            u.FullBox("chpl", 1, 0,
                      [&](Bytes& c) { c.U32(0).U8(1).U64(0).U8(static_cast<uint32_t>(chapter.size())).Text(chapter); });
        });
    });
    TempFile input(boxtest::Mp4File({1, 2, 3, 4}, moov).data());

    ToolRun info = RunTool({"info", input.path()});
    ASSERT_EQ(info.status, 0) << info.err;
    // These characters may not occur anywhere in the output. The line feed is not in the list
    // because the rows end with it; a forged row is caught by the check for a line that begins
    // with "Missing".
    for (char raw : {'\x1b', '\x07', '\r', '\x7f'}) EXPECT_EQ(info.out.find(raw), std::string::npos) << int(raw);
    EXPECT_EQ(info.out.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(info.out.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(info.out.find("\nMissing"), std::string::npos) << info.out;
    // The escaped breaks have to be visible as \r\n in the middle of the title's own row. Dropping
    // them without a trace would pass the checks above but not this one.
    EXPECT_NE(info.out.find(": Title\\r\\nMissing                     : forged line\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(": \\x1b[31mred\\x1b[0m \\x1b]0;pwned\\x07\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(": encredoc\\u009b2J\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(": \\x1b[2Jchapter\\x7f\n"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\\x1b]2;codec\\x07name"), std::string::npos) << info.out;

    ToolRun json = RunTool({"info", "--json", input.path()});
    ASSERT_EQ(json.status, 0) << json.err;
    std::vector<nlohmann::json> lines = JsonLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    // Compared after parsing, which undoes the encoder's escapes. The texts therefore have to be
    // equal byte for byte to those put into the file.
    EXPECT_EQ(lines[0][0]["metadata"]["title"], title);
    EXPECT_EQ(lines[0][0]["metadata"]["artist"], artist);
    EXPECT_EQ(lines[0][0]["facts"]["encoder"], encoder);
}

// A file that can't be opened gives an empty vector, the same as an empty file. Where that matters
// the tests also check the exit status or the size.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted, because a directory is iterated in no particular order and the lists are compared as
// wholes. Hidden names are included, so a leftover temporary file would show up.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// An output that is the input, by any name, is refused before anything is written; an
// output is written under a temporary name beside it and renamed into place, through
// a link to the file the link names.
TEST(CommandLine, ExtractNeverWritesOverItsInput) {
    char folderPattern[] = "/tmp/cli_test_extract_XXXXXX";
    ASSERT_NE(mkdtemp(folderPattern), nullptr);
    const std::string folder = folderPattern;
    const std::string input = folder + "/in.mp4";
    // Works on a copy, so a run that did write over its input would not damage the test data that
    // other tests read.
    std::filesystem::copy_file(std::string(TEST_DATA_DIR) + "/h264_aac.mp4", input);
    const std::vector<uint8_t> original = FileBytes(input);
    // The target is relative to the folder that holds the link, so this points to the copied
    // in.mp4 beside it.
    std::filesystem::create_symlink("in.mp4", folder + "/link.mp4");
    // A hard link is a second name of the same file, with no link to follow. Comparing resolved
    // paths can't reveal it; that takes the identity of the file itself.
    std::filesystem::create_hard_link(input, folder + "/hard.mp4");
    std::filesystem::copy_file(input, folder + "/x.config");
    const std::vector<std::string> before = FolderEntries(folder);

    // Pairs of input and output. They reach the same file by the same path, a symbolic link on
    // either side, a hard link and a path with a dot in it. The last pair differs: there the clash
    // is with the .config file that belongs to the output.
    const std::vector<std::vector<std::string>> refused = {
        {input, input},
        {input, folder + "/link.mp4"},
        {input, folder + "/hard.mp4"},
        {input, folder + "/./in.mp4"},
        {folder + "/link.mp4", input},
        {folder + "/x.config", folder + "/x"},  // OUT.config is the input
    };
    for (const auto& args : refused) {
        SCOPED_TRACE(args[0] + " -o " + args[1]);
        ToolRun run = RunTool({"extract", args[0], "--track", "1", "-o", args[1]});
        // The command line is well formed and only the files clash, so the status is 1 and not the
        // 2 of a usage error.
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("is the input file"), std::string::npos) << run.err;
        EXPECT_EQ(FileBytes(input), original);
        // The unchanged listing shows that a refused run left nothing behind, neither an output
        // nor a temporary file.
        EXPECT_EQ(FolderEntries(folder), before);
    }

    const std::string target = folder + "/target.h264";
    { std::ofstream(target) << "old"; }
    std::filesystem::create_symlink("target.h264", folder + "/out.h264");
    ToolRun run = RunTool({"extract", input, "--track", "1", "-o", folder + "/out.h264", "--raw"});
    ASSERT_EQ(run.status, 0) << run.err;
    // A rename straight onto the link's name would have replaced the link with a plain file and
    // left "old" in the target. So the link has to be there still, and the target has to hold the
    // new bytes, far more than the three it began with.
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/out.h264"));
    EXPECT_GT(FileBytes(target).size(), 1000u);
    std::vector<std::string> after = before;
    // The .config file takes its name from the output as the user gave it, not from the target of
    // the link: there is no target.h264.config.
    for (const char* name : {"out.h264", "out.h264.config", "target.h264"}) after.push_back(name);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FolderEntries(folder), after);  // no temporary file is left
    EXPECT_EQ(FileBytes(input), original);
    std::filesystem::remove_all(folder);
}

// A track box without a track header makes the plug-in log a line: it goes to the log
// the user asked for, never to the terminal among the output and the warnings.
TEST(CommandLine, ThePluginsLogStaysOffTheTerminal) {
    using boxtest::Bytes;
    boxtest::MovieTrack video = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 4);
    boxtest::MovieTrack sound = boxtest::OnePerChunk(2, "soun", "sowt", {boxtest::MdatAt(4)}, 4);
    Bytes trak;
    boxtest::Trak(trak, video);
    // Builds the same header box once more just to learn its length, so that the cut below stays
    // right if the builder changes the box.
    const size_t tkhd = boxtest::TkhdBox(video.id, video.width, video.height).data().size();
    // Skips the 8 bytes of the trak header and then tkhd, the first box inside. What is left are
    // the other children of the track. They go into a new trak box below, whose size is worked out
    // afresh, so the file is well formed apart from the missing header.
    const std::vector<uint8_t> withoutHeader(trak.data().begin() + 8 + static_cast<long>(tkhd), trak.data().end());
    Bytes moov;
    moov.Box("moov", [&](Bytes& m) {
        m.Append(boxtest::MvhdBox(600, 0, 9));
        m.Box("trak", [&](Bytes& t) { t.Raw(withoutHeader.data(), withoutHeader.size()); });
        boxtest::Trak(m, sound);
    });
    TempFile input(boxtest::Mp4File({1, 2, 3, 4, 5, 6, 7, 8}, moov).data());
    // The whole line as the plug-in writes it. The check further down expects it at the very start
    // of the log, so nothing may be logged before it.
    const std::string line = "BoxTRAK LINE: 173: pTrack = context->GetCurrentTrack() !;pTrack == NULL\n";

    for (const char* command : {"info", "packets", "report"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, input.path()};
        // report is given a place for its page; the page itself is of no interest here.
        if (std::string(command) == "report") args.insert(args.end(), {"-o", "/dev/null"});
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.err.find("BoxTRAK"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("BoxTRAK"), std::string::npos);
    }
    char logPath[] = "/tmp/cli_test_log_XXXXXX";
    int fd = mkstemp(logPath);
    ASSERT_GE(fd, 0);
    close(fd);
    ToolRun logged = RunTool({"--log", logPath, "info", input.path()});
    EXPECT_EQ(logged.err.find("BoxTRAK"), std::string::npos) << logged.err;
    const std::vector<uint8_t> log = FileBytes(logPath);
    const std::string text(log.begin(), log.end());
    EXPECT_EQ(text.find(line), 0u) << text;
    std::remove(logPath);
}

// Several tests depend on exact facts of this file: its 11177 bytes, its two tracks with the IDs 1
// and 2, and what is missing when it is cut at 6000 bytes. Replacing it means working those
// numbers out again.
const std::string kFastStart = std::string(TEST_DATA_DIR) + "/faststart.mp4";

// "-" reads standard input, from a pipe as from a file, and gives what the path gives.
TEST(CommandLine, StandardInputIsReadLikeTheFileAlsoFromAPipe) {
    char folderPattern[] = "/tmp/cli_test_stdin_XXXXXX";
    ASSERT_NE(mkdtemp(folderPattern), nullptr);
    const std::string folder = folderPattern;
    // The two forms differ in what the tool can do with them: a redirected file can be sought in,
    // a pipe can be read only once and forwards.
    for (const std::string& input : {"cat " + Quote(kFastStart) + " |", "<" + Quote(kFastStart)}) {
        SCOPED_TRACE(input);
        ToolRun summary = RunTool({"packets", "-", "--summary", "--json"}, input);
        EXPECT_EQ(summary.status, 0) << summary.err;
        EXPECT_EQ(summary.out, RunTool({"packets", kFastStart, "--summary", "--json"}).out);

        // The same input named twice is read once and described twice.
        ToolRun info = RunTool({"info", "--json", "-", "-"}, input);
        ASSERT_EQ(info.status, 0) << info.err;
        nlohmann::json documents = nlohmann::json::parse(info.out);
        // The document made from the path differs in its "file" value, so only the parts that
        // describe the content are compared, not the whole element.
        nlohmann::json byPath = nlohmann::json::parse(RunTool({"info", "--json", kFastStart}).out).at(0);
        ASSERT_EQ(documents.size(), 2u);
        for (const nlohmann::json& document : documents) {
            EXPECT_EQ(document["file"], "-");
            EXPECT_EQ(document["programs"], byPath["programs"]);
            EXPECT_EQ(document["facts"], byPath["facts"]);
        }

        ToolRun boxes = RunTool({"boxes", "--json", "-"}, input);
        ASSERT_EQ(boxes.status, 0) << boxes.err;
        EXPECT_EQ(nlohmann::json::parse(boxes.out)["boxes"],
                  nlohmann::json::parse(RunTool({"boxes", "--json", kFastStart}).out)["boxes"]);

        ToolRun extract = RunTool({"extract", "-", "--track", "1", "-o", folder + "/stdin.h264"}, input);
        EXPECT_EQ(extract.status, 0) << extract.err;
        EXPECT_EQ(RunTool({"extract", kFastStart, "--track", "1", "-o", folder + "/path.h264"}).status, 0);
        // Both runs have exited with 0 at this point if the checks above held, so this is not a
        // comparison of two missing files.
        EXPECT_EQ(FileBytes(folder + "/stdin.h264"), FileBytes(folder + "/path.h264"));

        EXPECT_EQ(RunTool({"seek", "-", "--track", "1", "--to", "0.5"}, input).out,
                  RunTool({"seek", kFastStart, "--track", "1", "--to", "0.5"}).out);
        EXPECT_EQ(RunTool({"report", "-", "-o", folder + "/page.html"}, input).status, 0);
    }
    // Nothing to read is not a file the plug-in can read.
    ToolRun empty = RunTool({"info", "-"}, "</dev/null");
    EXPECT_EQ(empty.status, 1);
    // The error names the input as the user did, with the dash, and not by the name of some
    // temporary file.
    EXPECT_EQ(empty.err.find("mp4demux: -: "), 0u) << empty.err;
    std::filesystem::remove_all(folder);
}

TEST(CommandLine, InfoBoxesAndPacketsSummaryTakeSeveralFiles) {
    const std::string other = std::string(TEST_DATA_DIR) + "/h264_aac.mp4";
    ToolRun boxes = RunTool({"boxes", "--json", kFastStart, other});
    ASSERT_EQ(boxes.status, 0) << boxes.err;
    nlohmann::json listed = nlohmann::json::parse(boxes.out);
    ASSERT_EQ(listed.size(), 2u);
    // One file gives a plain object, several give an array of those same objects. The elements
    // have to equal the single listings in full.
    EXPECT_EQ(listed[0], nlohmann::json::parse(RunTool({"boxes", "--json", kFastStart}).out));
    EXPECT_EQ(listed[1], nlohmann::json::parse(RunTool({"boxes", "--json", other}).out));
    ToolRun boxesText = RunTool({"boxes", kFastStart, other});
    EXPECT_EQ(boxesText.out, RunTool({"boxes", kFastStart}).out + "\n" + RunTool({"boxes", other}).out);

    ToolRun summary = RunTool({"packets", "--summary", "--json", kFastStart, other});
    ASSERT_EQ(summary.status, 0) << summary.err;
    std::vector<nlohmann::json> lines = JsonLines(summary.out);
    std::vector<nlohmann::json> alone = JsonLines(RunTool({"packets", "--summary", "--json", other}).out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["file"], kFastStart);
    nlohmann::json last = lines[3];
    EXPECT_EQ(last["file"], other);
    // With several files each line also says which file it belongs to. Without that key, it has to
    // be the line that the file gives alone, here the one of its second track.
    last.erase("file");
    EXPECT_EQ(last, alone[1]);
    ToolRun summaryText = RunTool({"packets", "--summary", kFastStart, other});
    EXPECT_EQ(summaryText.out, kFastStart + ":\n" + RunTool({"packets", "--summary", kFastStart}).out + "\n" + other +
                                   ":\n" + RunTool({"packets", "--summary", other}).out);

    // A file that cannot be read makes the status 1; the others are still shown (info
    // keeps an element for it, with its error).
    for (const char* command : {"boxes", "info"}) {
        ToolRun run = RunTool({command, "--json", "/no/such/file.mp4", other});
        EXPECT_EQ(run.status, 1) << command;
        // boxes leaves the unreadable file out, info keeps an element for it. The 1 for boxes also
        // shows that two named files give an array even when one is left: a bare listing object
        // has at least two keys.
        EXPECT_EQ(nlohmann::json::parse(run.out).size(), std::string(command) == "info" ? 2u : 1u) << command;
    }
    EXPECT_EQ(RunTool({"packets", kFastStart, other}).status, 2);  // blocks of several files only as totals
}

TEST(CommandLine, UsageErrorsSayWhatIsWrongInWords) {
    // Each case pairs a command line with the start of its message. The numbers sit at limits:
    // 4294967296 is 2^32, one more than 32 bits can hold, and the 20 nines exceed the largest
    // 64-bit value, 18446744073709551615. By contrast 1e400 is refused for its form, as not being
    // a whole number, and not for its size.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"packets", "x.mp4", "--limit", "-1"}, "--limit: expected a number of blocks, 0 or more, got -1"},
        {{"packets", "x.mp4", "--limit", "1e400"}, "--limit: expected a number of blocks, a whole number, got 1e400"},
        {{"packets", "x.mp4", "--limit", "99999999999999999999"},
         "--limit: 99999999999999999999 is too large for a number of blocks"},
        {{"seek", "x.mp4", "--track", "4294967296", "--to", "1"}, "--track: 4294967296 is too large for a track ID"},
        {{"extract", "x.mp4", "--track", "-2", "-o", "y"}, "--track: expected a track ID, 0 or more, got -2"},
        {{"packets", "x.mp4", "y.mp4"}, "packets: several files only with --summary"},
        {{"--quiet", "--verbose", "formats"}, "--quiet excludes --verbose"},
        {{"info"}, "FILE is required"},
        {{"extract", "x.mp4", "-o", "y"}, "--track is required (or --cover)"},
        {{"extract", "x.mp4", "--cover", "--track", "1", "-o", "y"}, "--track excludes --cover"},
    };
    for (const auto& [args, message] : cases) {
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.err.find("mp4demux: " + message), 0u) << run.err;
        // Keeps the answer to a short message; the full help text printed along with it would go
        // over the limit.
        EXPECT_LT(run.err.size(), 200u) << run.err;
    }
}

// Cut in the middle of its media data: every command shows what is there, says so and exits with 3.
TEST(CommandLine, AFileCutShortExitsWithThreeFromEveryCommand) {
    std::vector<uint8_t> bytes = FileBytes(kFastStart);
    // The file has 11177 bytes, so 11177 - 6000 = 5177 are lost, the number in the warning below.
    // That the tool can count the missing samples means the tables describing them lie within the
    // part that is kept.
    bytes.resize(6000);
    TempFile cut(bytes);
    // Built on the temporary file's unique name, so that parallel runs don't meet. TempFile
    // removes only its own path, hence the clean-up at the end of the test.
    const std::string out = cut.path() + ".out";
    const std::vector<std::vector<std::string>> commands = {
        {"info", cut.path()},
        {"packets", cut.path(), "--summary"},
        {"extract", cut.path(), "--track", "1", "-o", out, "--raw"},
        {"seek", cut.path(), "--track", "1", "--to", "0.2"},
        {"report", cut.path(), "-o", out + ".html"},
    };
    for (const std::vector<std::string>& args : commands) {
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 3) << args[0] << "\n" << run.err;
        EXPECT_NE(run.err.find("warning: the file is cut short: 24 samples (5177 bytes) are missing"),
                  std::string::npos)
            << args[0] << "\n"
            << run.err;
        // --quiet leaves the exit status to say it.
        std::vector<std::string> quiet = {"--quiet"};
        // Put in front of the subcommand, where an option for the tool as a whole is accepted.
        // This second run writes the same output files again, so they hold the result of the quiet
        // run when their size is checked.
        quiet.insert(quiet.end(), args.begin(), args.end());
        ToolRun silent = RunTool(quiet);
        EXPECT_EQ(silent.status, 3) << args[0];
        EXPECT_EQ(silent.err, "") << args[0];
    }
    // What the file still holds is written: the blocks the demuxer delivers.
    nlohmann::json totals =
        JsonLines(RunTool({"packets", cut.path(), "--summary", "--json", "--per-stream", "--track", "1"}).out).at(0);
    // The extracted file is measured against per-stream totals of the same track, because
    // interleaved reading may stop a track at another sample.
    EXPECT_EQ(static_cast<long long>(FileBytes(out).size()), totals["size_bytes"].get<long long>());
    EXPECT_GT(FileBytes(out).size(), 0u);
    for (const std::string& made : {out, out + ".config", out + ".html"}) std::remove(made.c_str());
}

TEST(CommandLine, AnUnknownTrackIsOneErrorForEveryCommand) {
    const std::string out = "/tmp/cli_test_unknown_track.h264";
    const std::vector<std::vector<std::string>> commands = {
        {"packets", kFastStart, "--track", "9"},
        {"packets", kFastStart, "--track", "9", "--per-stream", "--summary"},
        {"seek", kFastStart, "--track", "9", "--to", "1"},
        {"extract", kFastStart, "--track", "9", "-o", out},
    };
    for (const std::vector<std::string>& args : commands) {
        ToolRun run = RunTool(args);
        EXPECT_EQ(run.status, 1) << args[0];
        // The whole of standard error is compared, so there is one line and no warning besides.
        // The message lists the IDs that would have worked.
        EXPECT_EQ(run.err, "mp4demux: " + kFastStart + ": no track 9: the file's tracks are 1, 2\n") << args[0];
        EXPECT_EQ(run.out, "") << args[0];
    }
    // The track has to be checked before the output is created; no failed run may leave a file
    // here.
    EXPECT_FALSE(Exists(out));
}

// --quiet keeps a failure's error; --verbose says which plug-in was loaded and shows its log.
TEST(CommandLine, QuietKeepsTheErrorsAndVerboseSaysMore) {
    ToolRun quiet = RunTool({"-q", "packets", "/no/such/file.mp4"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.err.find("mp4demux: /no/such/file.mp4: "), 0u) << quiet.err;

    // Here the output is a device and not a regular file, and this too has to succeed without a
    // word.
    ToolRun extract = RunTool({"-q", "extract", kFastStart, "--track", "1", "-o", "/dev/null"});
    EXPECT_EQ(extract.status, 0);
    EXPECT_EQ(extract.err, "");

    // A path is named although data waits on standard input: the file has to be read and the pipe
    // left alone. The same output as without the option shows that the extra lines go to standard
    // error only.
    ToolRun verbose = RunTool({"info", kFastStart, "--verbose"}, "cat " + Quote(kFastStart) + " |");
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.err.find("mp4demux: plug-in /"), std::string::npos) << verbose.err;
    EXPECT_EQ(verbose.out, RunTool({"info", kFastStart}).out);
    // Boxes are found by moving about in the file, which a pipe doesn't allow. The count is the
    // full size of the file, so the input was taken in to its end.
    ToolRun spooled = RunTool({"-v", "boxes", "-"}, "cat " + Quote(kFastStart) + " |");
    EXPECT_NE(spooled.err.find("mp4demux: -: 11177 bytes of standard input kept in a temporary file"),
              std::string::npos)
        << spooled.err;
}

}  // namespace

namespace {

// ffprobe's bit rate of each stream, by track ID; empty without ffprobe.
std::map<unsigned int, long long> FfprobeBitRates(const std::string& path) {
    std::map<unsigned int, long long> rates;
    FILE* pipe = popen(
        ("ffprobe -v error -show_entries stream=id,bit_rate -of json " + Quote(path) + " 2>/dev/null").c_str(), "r");
    if (!pipe) return rates;
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    // Without ffprobe the shell itself exits with a nonzero status, its complaint goes to
    // /dev/null, and the map stays empty. Callers then have nothing to compare with and leave that
    // check out.
    if (pclose(pipe) != 0 || out.empty()) return rates;
    const nlohmann::json probe = nlohmann::json::parse(out);
    // ffprobe writes the ID as hexadecimal text, so 0x1 becomes track 1 with base 16. The bit rate
    // is text as well, in decimal. A stream without a rate gets no entry, which is not the same as
    // a rate of 0.
    for (const nlohmann::json& stream : probe["streams"])
        if (stream.contains("bit_rate"))
            rates[static_cast<unsigned int>(std::stoul(stream["id"].get<std::string>(), nullptr, 16))] =
                std::stoll(stream["bit_rate"].get<std::string>());
    return rates;
}

}  // namespace

// The codec line names the codec with its FourCC beside it, never the sample entry's
// compressor name (that has a line of its own); rates read as people write them; a
// fragmented file's tracks have the bit rates ffprobe gives, from their bytes.
TEST(CommandLine, InfoNamesCodecsAndRatesAsPeopleReadThem) {
    const std::string data = std::string(TEST_DATA_DIR) + "/";
    // The expected texts include the line break, so nothing may follow the value on its row. The
    // first one spans two rows and so also pins the compressor name to the row right below the
    // format.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"fragmented.mp4",
         {"Format                      : AVC (avc1)\nCompressor name             : Lavc libx264\n",
          "Format                      : AAC LC (mp4a)\n", "Sampling rate               : 22.05 kHz\n",
          "Bit rate                    : 46 kb/s\n", "Bit rate                    : 25 kb/s\n",
          "Samples                     : 25, 3 key frames\n"}},
        {"ac3_eac3.mp4",
         {"Format                      : AC-3 (ac-3)\n", "Format                      : E-AC-3 (ec-3)\n"}},
        {"aac_alac.mov", {"Format                      : ALAC (alac)\n", "Sampling rate               : 44.1 kHz\n"}},
        {"hevc.mp4", {"Format                      : HEVC (hvc1)\n", "Format                      : HEVC (hev1)\n"}},
        {"pcm.mov", {"Format                      : PCM (sowt)\n", "Sampling rate               : 8 kHz\n"}},
    };
    for (const auto& [name, lines] : cases) {
        ToolRun run = RunTool({"info", data + name});
        ASSERT_EQ(run.status, 0) << name << "\n" << run.err;
        for (const std::string& line : lines) EXPECT_NE(run.out.find(line), std::string::npos) << name << ": " << line;
        EXPECT_EQ(run.out.find(" (Lavc"), std::string::npos) << name;
    }

    const std::string fragmented = data + "fragmented.mp4";
    nlohmann::json info = nlohmann::json::parse(RunTool({"info", "--json", fragmented}).out).at(0);
    const nlohmann::json& video = info["programs"][0]["video"][0];
    EXPECT_EQ(video["codec_name"], "AVC");
    EXPECT_EQ(info["programs"][0]["audio"][0]["codec_name"], "AAC LC");
    std::map<unsigned int, long long> ffprobe = FfprobeBitRates(fragmented);
    for (const nlohmann::json& track : info["facts"]["tracks"]) {
        const unsigned int id = track["id"];
        // The rate has to be there whether or not ffprobe is installed; only the comparison of its
        // value depends on that.
        ASSERT_TRUE(track.contains("bit_rate_bps")) << id;
        if (ffprobe.count(id)) {
            EXPECT_EQ(track["bit_rate_bps"], ffprobe[id]) << id;
        }
    }
}

// The hostile inputs too give JSON that follows the documented schema, from every
// command that writes it (the check is the schema test's, run on these files).
TEST(CommandLine, TheJsonOfHostileInputsFollowsTheSchema) {
    char folderPattern[] = "/tmp/cli_test_schema_XXXXXX";
    ASSERT_NE(mkdtemp(folderPattern), nullptr);
    const std::string folder = folderPattern;
    int number = 0;
    // The files are numbered from 1 in the order of the inputs. The stream closes at the end of
    // each round, so every file is complete on disk before the script starts.
    for (const hostile::Input& input : hostile::Inputs()) {
        std::ofstream out(folder + "/" + std::to_string(++number) + ".mp4", std::ios::binary);
        const std::vector<uint8_t> bytes = input.build(16 * 1024);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Standard error is merged into the output, so the script's complaints appear in the message
    // of a failed or skipped test.
    const std::string command = "python3 " + Quote(std::string(PROJECT_DIR) + "/tests/conformance/json_schema.py") +
                                " --tool " + Quote(MP4DEMUX_TOOL) + " --schema " +
                                Quote(std::string(PROJECT_DIR) + "/docs/mp4demux.schema.json") + " --files " +
                                Quote(folder) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    // Removed before the status is looked at, because a skip returns from the test at once.
    std::filesystem::remove_all(folder);
    // Status 77 is the usual sign of a test script that could not run, so it counts as skipped and
    // not as failed.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << out;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

// A host that also links libavcodec, which exports a function of the same name as one of
// the plug-in's (av_get_bits_per_sample): the plug-in keeps calling its own, so PCM still
// has its bits per sample.
TEST(CommandLine, ALibraryExportingThePlugInsNamesDoesNotTakeThemOver) {
    std::string library;
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"}) {
        // With an error code the iterator doesn't throw for a folder that isn't there; the loop
        // then has nothing to visit and the next folder is tried.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.path().filename().string().rfind("libavcodec.so.", 0) == 0) library = entry.path().string();
        if (!library.empty()) break;
    }
    if (library.empty()) GTEST_SKIP() << "no libavcodec to load beside the plug-in";
    const char* asan = std::getenv("ASAN_OPTIONS");
    // A sanitizer build wants its runtime first; a preloaded library comes before it.
    const std::string environment = "LD_PRELOAD=" + Quote(library) + " ASAN_OPTIONS=" +
                                    Quote(std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    ToolRun run = RunTool({"info", std::string(TEST_DATA_DIR) + "/pcm.mov"}, environment);
    EXPECT_EQ(run.status, 0) << run.err;
    // The number of bits is what goes wrong if the library's function of the same name is called
    // instead, so this row and not just the exit status decides the test.
    EXPECT_NE(run.out.find("Bits per sample             : 16 bits"), std::string::npos) << run.out;
}
