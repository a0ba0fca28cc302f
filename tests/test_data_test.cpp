// The fixtures in tests/data/ and their ffprobe oracles agree: every packet the oracle
// names lies inside its file and hashes to the oracle's adler32, and each fixture still
// has the layout it was made to exercise. Also checks that the corpus helpers read the
// shared corpus when it is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/ffprobe_oracle.h"

namespace {

// One row drives both parameterised tests: tags is compared with what the oracle reports, brand
// and topLevel with the raw bytes. The strings are compared whole, so order, repeats and single
// spaces count.
struct Fixture {
    const char* name;
    const char* brand;     // major brand of the ftyp box
    const char* topLevel;  // top-level box types in file order
    const char* tags;      // codec tags per stream, in stream order
};

// A brand is four characters including trailing spaces, as in "qt  ". File names must stay
// distinct once their punctuation becomes underscores, because they turn into test names.
const Fixture kFixtures[] = {
    {"h264_aac.mp4", "isom", "ftyp free mdat moov", "avc1 mp4a"},
    {"faststart.mp4", "isom", "ftyp moov free mdat", "avc1 mp4a"},
    {"bframes.mp4", "isom", "ftyp free mdat moov", "avc1 mp4a"},
    {"pcm.mov", "qt  ", "ftyp wide mdat moov", "mp4v sowt"},
    {"h263_aac.3gp", "3gp4", "ftyp free mdat moov", "s263 mp4a"},
    {"aac.m4a", "M4A ", "ftyp free mdat moov", "mp4a"},
    {"fragmented.mp4", "isom", "ftyp moov moof mdat moof mdat moof mdat mfra", "avc1 mp4a"},
    {"fragmented_base_moof.mp4", "iso5", "ftyp moov moof mdat moof mdat moof mdat mfra", "avc1 mp4a"},
    {"metadata.mp4", "isom", "ftyp free mdat moov", "avc1 mp4a"},
    {"metadata.mov", "qt  ", "ftyp wide mdat moov", "avc1 mp4a"},
    {"itsoffset.mp4", "isom", "ftyp free mdat moov", "avc1 mp4a"},
    {"ilst_unicode.mp4", "isom", "ftyp moov free mdat", "avc1 mp4a"},
    {"ilst_long_title.mp4", "isom", "ftyp moov free mdat", "avc1 mp4a"},
    {"aac_alac.mov", "qt  ", "ftyp wide mdat moov", "mp4a alac"},
    {"aac_mono_51.mp4", "isom", "ftyp free mdat moov", "mp4a mp4a"},
    {"ac3_eac3.mp4", "isom", "ftyp free mdat moov", "ac-3 ec-3"},
    {"hevc.mp4", "isom", "ftyp free mdat moov", "hvc1 hev1"},
    {"av1_opus.mp4", "isom", "ftyp free mdat moov", "av01 Opus"},
    {"vp9_opus.mp4", "isom", "ftyp free mdat moov", "vp09 Opus"},
    {"flac_96k.mp4", "isom", "ftyp free mdat moov", "fLaC"},
    {"alac_96k.m4a", "M4A ", "ftyp free mdat moov", "alac"},
    {"mp3_mono.mp4", "isom", "ftyp free mdat moov", "mp4a"},
    {"cenc.mp4", "isom", "ftyp free mdat moov", "avc1 mp4a"},  // encv and enca: ffprobe names the originals
};

// GoogleTest finds this overload by argument-dependent lookup and prints the file name for a
// parameter instead of the bytes of its pointers.
void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }

// Reads a big-endian value without a bounds check, so callers make sure that four bytes follow at.
// The casts come before the shifts because a plain byte promotes to int, where 0x80 << 24 would
// reach the sign bit.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Top-level box types, space separated; stops at a size that does not fit.
std::string TopLevelBoxes(const std::vector<uint8_t>& file) {
    std::string types;
    size_t at = 0;
    // A box header takes eight bytes; a shorter tail is not read as a box.
    while (at + 8 <= file.size()) {
        uint64_t size = Be32(file, at);
        // Size 1 means that a 64-bit size follows the type. If those eight bytes are missing, size
        // stays 1 and the check below ends the walk.
        if (size == 1 && at + 16 <= file.size()) size = uint64_t(Be32(file, at + 8)) << 32 | Be32(file, at + 12);
        // Size 0 means the box runs to the end of the file, so the walk finishes after it.
        if (size == 0) size = file.size() - at;
        if (!types.empty()) types += ' ';
        types.append(reinterpret_cast<const char*>(&file[at + 4]), 4);
        // The type is already appended, so a box with a bad size still appears as the last name. A
        // size below 8 would not even clear its own header, and comparing with the remaining bytes
        // avoids a sum that a huge 64-bit size could wrap.
        if (size < 8 || size > file.size() - at) break;
        at += size;
    }
    return types;
}

bool Contains(const std::vector<uint8_t>& file, const std::string& text) {
    return std::search(file.begin(), file.end(), text.begin(), text.end()) != file.end();
}

// Instantiated cases run in the suite Fixtures/TestData and the plain TEST cases below in
// TestData, so the shared name does not mix two fixture classes in one suite.
class TestData : public ::testing::TestWithParam<Fixture> {};

TEST_P(TestData, OraclePacketsLieInTheFileAndHashToItsBytes) {
    const std::string path = oracle::TestDataPath(GetParam().name);
    std::vector<uint8_t> file;
    ASSERT_TRUE(oracle::ReadFileBytes(path, &file)) << path;
    oracle::Probe probe;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(path, &probe, &error)) << error;
    ASSERT_FALSE(probe.streams.empty());
    ASSERT_FALSE(probe.packets.empty());

    std::vector<int> packetsPerStream(probe.streams.size(), 0);
    // Streams are interleaved in the packet list, so decode times can be compared only within a
    // stream. The strict comparison below needs kNoValue to lie under any real time stamp.
    std::vector<int64_t> lastDts(probe.streams.size(), oracle::kNoValue);
    int64_t lastPos = -1;
    for (size_t i = 0; i < probe.packets.size(); ++i) {
        const oracle::Packet& p = probe.packets[i];
        SCOPED_TRACE("packet " + std::to_string(i) + " at " + std::to_string(p.pos));
        // These two are assertions because the index is used on three vectors below; a bad one
        // must end the test before the first access.
        ASSERT_GE(p.streamIndex, 0);
        ASSERT_LT(size_t(p.streamIndex), probe.streams.size());
        const oracle::Stream& s = probe.streams[p.streamIndex];
        EXPECT_EQ(p.trackId, s.trackId);
        EXPECT_EQ(p.codecType, s.codecType);
        ASSERT_GT(p.size, 0);
        ASSERT_GE(p.pos, 0);
        // Both values are known to be non-negative here, so the unsigned casts keep them. A packet
        // may end exactly at the end of the file. The assertion also guards the pointer handed to
        // Adler32.
        ASSERT_LE(uint64_t(p.pos) + uint64_t(p.size), file.size());
        EXPECT_GT(p.pos, lastPos) << "the oracle lists packets in file order";
        lastPos = p.pos;
        EXPECT_EQ(oracle::Adler32(file.data() + p.pos, size_t(p.size)), p.adler32);
        ASSERT_NE(p.dts, oracle::kNoValue);
        EXPECT_GT(p.dts, lastDts[p.streamIndex]);
        lastDts[p.streamIndex] = p.dts;
        ++packetsPerStream[p.streamIndex];
    }

    std::string tags;
    for (const oracle::Stream& s : probe.streams) {
        EXPECT_GT(s.trackId, 0);
        EXPECT_GT(s.timeBaseDen, 0);
        // The counts were made by the packets' streamIndex and are read by the stream's own index,
        // so both must number the streams alike.
        EXPECT_GT(packetsPerStream[s.index], 0) << "stream " << s.index;
        tags += (tags.empty() ? "" : " ") + s.codecTag;
    }
    EXPECT_EQ(tags, GetParam().tags);
    // Ties the oracle to this very file: a fixture rebuilt at another length fails here until its
    // oracle is rebuilt too.
    EXPECT_EQ(probe.Format("size"), std::to_string(file.size()));
}

TEST_P(TestData, FileHasTheLayoutItExercises) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(oracle::ReadFileBytes(oracle::TestDataPath(GetParam().name), &file));
    // Twelve bytes cover the size, type and major brand of the first box, which the next line
    // reads at offset 8. That this box is ftyp follows from the topLevel comparison.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[8]), 4), GetParam().brand);
    EXPECT_EQ(TopLevelBoxes(file), GetParam().topLevel);
}

// GoogleTest accepts only letters, digits and underscores in these names, so metadata.mp4 becomes
// metadata_mp4. Keeping the extension separates it from metadata_mov.
INSTANTIATE_TEST_SUITE_P(Fixtures, TestData, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& test) {
                             std::string name = test.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(TestData, MetadataFixturesCarryTheirTags) {
    for (const char* name : {"metadata.mp4", "metadata.mov"}) {
        SCOPED_TRACE(name);
        oracle::Probe probe;
        std::string error;
        ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(name), &probe, &error)) << error;
        EXPECT_EQ(probe.Format("tag:title"), "Test Title");
        EXPECT_EQ(probe.Format("tag:artist"), "Test Artist");
        EXPECT_EQ(probe.Format("tag:album"), "Test Album");
        EXPECT_EQ(probe.Format("tag:date"), "2024");
        EXPECT_EQ(probe.Format("tag:genre"), "Testing");
    }
    oracle::Probe mp4;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath("metadata.mp4"), &mp4, &error)) << error;
    EXPECT_EQ(mp4.Format("tag:track"), "3/12");  // trkn exists in the iTunes list only
}

// Track 1 is the video and track 2 the sound. Both edits show as shifted decode times in the
// oracle, positive for the delay and negative for the priming.
TEST(TestData, EditListsShowInTheOracle) {
    oracle::Probe probe;
    std::string error;
    // Video delayed by an empty edit: it starts at 0.52 s (6656 of 12800).
    ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath("itsoffset.mp4"), &probe, &error)) << error;
    ASSERT_NE(probe.StreamOfTrack(1), nullptr);
    EXPECT_EQ(probe.StreamOfTrack(1)->startPts, 6656);
    EXPECT_EQ(probe.PacketsOfTrack(1).front().dts, 6656);
    // AAC priming: the first packet sits one frame before zero and is marked for discard.
    std::vector<oracle::Packet> sound = probe.PacketsOfTrack(2);
    ASSERT_GE(sound.size(), 2u);
    EXPECT_EQ(sound[0].dts, -1024);
    EXPECT_TRUE(sound[0].IsDiscarded());
    EXPECT_EQ(sound[1].dts, 0);
    // The sound ends first, so an interleaved walk stops before the last 13 video samples.
    EXPECT_EQ(probe.packets.size(), 48u);
    EXPECT_EQ(probe.PacketsUntilFirstTrackEnds(), 35u);
}

TEST(TestData, DemoSampleIsSmallAndTagged) {
    std::vector<uint8_t> file;
    // The sample lives outside tests/data and has no row in kFixtures, so it is checked from its
    // bytes alone, without an oracle.
    ASSERT_TRUE(oracle::ReadFileBytes(std::string(TEST_DATA_DIR) + "/../../samples/sample.mp4", &file));
    EXPECT_LT(file.size(), 100u * 1024);
    EXPECT_EQ(TopLevelBoxes(file), "ftyp moov free mdat");
    EXPECT_TRUE(Contains(file, "Test Pattern"));
    EXPECT_TRUE(Contains(file, "mp4demux"));
}

TEST(Corpus, EveryFileHasAManifestRow) {
    // GTEST_SKIP returns from the test, so a machine without the corpus reports a skip and not a
    // failure.
    if (!corpus::Available()) GTEST_SKIP() << "no corpus at " << corpus::Dir();
    std::vector<corpus::Entry> entries = corpus::Entries();
    ASSERT_FALSE(entries.empty());
    // Both counts must end above zero; a helper that gave the same answer for all rows would leave
    // one of them at 0.
    int opens = 0, refused = 0;
    for (const corpus::Entry& e : entries) {
        EXPECT_TRUE(e.inManifest) << e.name;
        EXPECT_GT(e.size, 0u) << e.name;
        (e.ffprobeOpens ? opens : refused) += 1;
    }
    EXPECT_GT(opens, 0);
    EXPECT_GT(refused, 0);  // the manifest records files that ffprobe refuses
}

}  // namespace
