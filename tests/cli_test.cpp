// The command-line host run as a user runs it: exit codes, JSON lines that parse, and
// totals that agree with the blocks listed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

// Starts the real tool through the shell and judges it from outside by exit code, standard output
// and standard error. RunTool quotes the arguments, runs the command and returns all three in this
// record; JsonLines then parses the output for the tests to inspect. A status of -1 stands for a
// run that did not exit normally and matches no code the tests expect. Tests that need a corpus
// file leave it out or skip themselves when it is absent.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Single quotes keep the shell from interpreting the argument. A quote inside closes the string,
// adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// popen captures standard output only, so standard error goes to a temporary file that is read
// back once the tool has ended.
ToolRun RunTool(const std::vector<std::string>& args) {
    char errPath[] = "/tmp/cli_test_stderr_XXXXXX";
    int fd = mkstemp(errPath);
    EXPECT_GE(fd, 0);
    // Only the unique name is needed; the shell opens the file again by path.
    close(fd);
    std::string command = Quote(MP4DEMUX_TOOL);
    for (const std::string& arg : args) command += " " + Quote(arg);
    command += " 2>" + Quote(errPath);

    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char buffer[4096];
    // The pipe is read to its end before pclose, so a tool with much output is not cut off.
    // Appending by count keeps null bytes.
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.out.append(buffer, n);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the command, when the error text is complete.
    std::ifstream err(errPath);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    std::remove(errPath);
    return run;
}

// Parsing throws on a line that is not JSON, an empty one included, which fails the calling test.
// Empty output gives an empty list.
std::vector<nlohmann::json> JsonLines(const std::string& text) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

std::string Corpus(const char* name) { return std::string(CORPUS_DIR) + "/" + name; }

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// The first entry is also used alone, by index, in the tests for unreadable files and for totals.
const char* const kCorpusFiles[] = {"Bento4__video-h264-001.mp4", "file-type__fixture.mov", "file-type__fixture.3gp"};

// The code at index 4 has a trailing space that fills it to four characters, and the comparison
// includes it.
TEST(CommandLine, FormatsListsFiveDemuxModesAndFiveFileFormats) {
    ToolRun run = RunTool({"formats", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<nlohmann::json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["version"], "4,2,1,4");
    EXPECT_EQ(lines[0]["demux"].size(), 5u);
    EXPECT_EQ(lines[0]["file_formats"].size(), 5u);
    EXPECT_EQ(lines[0]["demux"][4]["fourcc"], "mov ");
}

// The whole output is compared, so an extra line or a missing newline fails.
TEST(CommandLine, VersionIsTheLibraryVersionAndNeedsNoSubcommand) {
    ToolRun run = RunTool({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "mp4demux " MP4DEMUX_VERSION "\n");
}

// No test creates x.mp4. Since an unreadable file exits with 1, a 2 here shows that the arguments
// were turned down first.
TEST(CommandLine, UsageErrorsExitWithTwo) {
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
    EXPECT_EQ(RunTool({"packets", "--help"}).status, 0);
}

TEST(CommandLine, UnreadableFilesExitWithOneAndTheOthersAreStillDescribed) {
    char garbagePath[] = "/tmp/cli_test_garbage_XXXXXX";
    int fd = mkstemp(garbagePath);
    ASSERT_GE(fd, 0);
    const char garbage[] = "\0\0\0\x18xxxxnot a movie at all, only text";
    // sizeof counts the whole array, with the null bytes at its front and the terminating one;
    // strlen would give 0.
    ASSERT_EQ(write(fd, garbage, sizeof(garbage)), static_cast<ssize_t>(sizeof(garbage)));
    close(fd);

    std::string good = Corpus(kCorpusFiles[0]);
    bool haveGood = Exists(good);
    std::vector<std::string> args = {"info", "--json", "/no/such/file.mp4", garbagePath};
    // The readable file goes last, so its line appears only if the tool carries on after two
    // failures.
    if (haveGood) args.push_back(good);
    ToolRun run = RunTool(args);
    std::remove(garbagePath);

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("/no/such/file.mp4"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(garbagePath), std::string::npos) << run.err;
    // The bad files must add nothing to standard output: one line with the corpus file present,
    // none without it.
    EXPECT_EQ(JsonLines(run.out).size(), haveGood ? 1u : 0u);
    EXPECT_EQ(RunTool({"packets", "/no/such/file.mp4"}).status, 1);
}

TEST(CommandLine, InfoAndPacketsPrintJsonLines) {
    for (const char* name : kCorpusFiles) {
        std::string path = Corpus(name);
        if (!Exists(path)) continue;
        SCOPED_TRACE(name);
        ToolRun info = RunTool({"info", "--json", path});
        ASSERT_EQ(info.status, 0) << info.err;
        std::vector<nlohmann::json> described = JsonLines(info.out);
        ASSERT_EQ(described.size(), 1u);
        EXPECT_EQ(described[0]["file"], path);
        EXPECT_EQ(described[0]["fourcc"].get<std::string>().size(), 4u);
        EXPECT_EQ(described[0]["metadata"].size(), 7u);
        ASSERT_EQ(described[0]["programs"].size(), 1u);

        // Exactly five lines are expected, so a file added to the corpus list needs at least five
        // blocks.
        ToolRun packets = RunTool({"packets", path, "--json", "--limit", "5"});
        ASSERT_EQ(packets.status, 0) << packets.err;
        EXPECT_EQ(JsonLines(packets.out).size(), 5u);
        // The two raw strings join into one pattern. It fixes key order and spacing, which a JSON
        // parser would not notice, and allows a negative time.
        const std::regex blockLine(
            R"re(\{"track": \d+, "type": "(video|audio)", "fourcc": "[^"]{4}", "time": -?\d+, "size": \d+, )re"
            R"re("adler32": "[0-9a-f]{8}"\})re");
        std::istringstream lines(packets.out);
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
        // Looking up a new track creates its pair with both numbers at zero, so the first block
        // needs no special case.
        auto& [blocks, bytes] = counted[block["track"].get<unsigned int>()];
        ++blocks;
        bytes += block["size"].get<long long>();
    }
    // An empty map would have no first track to pick further down.
    ASSERT_FALSE(counted.empty());

    ToolRun summary = RunTool({"packets", path, "--json", "--summary"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    std::vector<nlohmann::json> totals = JsonLines(summary.out);
    // Equal counts catch a track left out of the summary; a track unknown to the listing would be
    // looked up below as zero blocks and zero bytes.
    ASSERT_EQ(totals.size(), counted.size());
    for (const nlohmann::json& total : totals) {
        const auto& [blocks, bytes] = counted[total["track"].get<unsigned int>()];
        EXPECT_EQ(total["blocks"], blocks);
        EXPECT_EQ(total["bytes"], bytes);
    }

    // The map is ordered by track ID, so this is the lowest track that delivered blocks.
    std::string track = std::to_string(counted.begin()->first);
    ToolRun perStream = RunTool({"packets", path, "--json", "--summary", "--per-stream", "--track", track});
    ASSERT_EQ(perStream.status, 0) << perStream.err;
    std::vector<nlohmann::json> streamTotals = JsonLines(perStream.out);
    ASSERT_EQ(streamTotals.size(), 1u);

    char outPath[] = "/tmp/cli_test_extract_XXXXXX";
    int fd = mkstemp(outPath);
    ASSERT_GE(fd, 0);
    close(fd);
    ToolRun extract = RunTool({"extract", path, "--track", track, "-o", outPath, "--raw"});
    EXPECT_EQ(extract.status, 0) << extract.err;
    // Opened at its end, so the position is the file size; a failed open gives -1 and fails the
    // comparison.
    std::ifstream extracted(outPath, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long long>(extracted.tellg()), streamTotals[0]["bytes"].get<long long>());
    std::remove(outPath);
    // Clears away a companion file with this suffix if there is one; the result is ignored, so its
    // absence does no harm.
    std::remove((std::string(outPath) + ".config").c_str());
}

}  // namespace
