// Tags, cover art and protection of real files against ffprobe's word on the same files:
// an m4a with every iTunes item ffmpeg writes and the ones AtomicParsley adds (sort
// orders, tempo, advisory, purchase date, a free-form item) and a cover picture, a
// QuickTime movie with keyed items (mdta) and a track named "Commentary", and files
// encrypted with a known key ID (cenc, in the movie box and in fragments), and a 3gp with
// 3GPP asset boxes (against MediaInfo).
//
// Where ffprobe says less: it shows no tempo (tmpo) and no track name (udta/name); it
// reads the 3GPP asset boxes of a 3gp file as one empty "copyright" (MediaInfo reads
// them as this library does); it names no protection scheme, key ID or IV box at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/shell.h"

namespace {

using nlohmann::json;

using testshell::Command;
using testshell::Quote;
using testshell::Shell;

// Binary mode matters because the cover test compares these bytes one for one. A path that cannot
// be opened gives an empty string rather than an error, so a missing file shows up as a failed
// comparison.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-byte key ID as 32 hex digits. The same text goes to ffmpeg as the key ID and is compared
// with the tool's JSON, so its lower case is part of the expectation.
const char* const kKid = "0123456789abcdef0123456789abcdef";

// The sample files are made once for the whole suite and shared through s_dir. Tests read them and
// add their own outputs (extracted.jpg, mdta.html) beside them, so a new test should pick an
// unused name and leave the shared inputs as they are.
class TagFiles : public ::testing::Test {
protected:
    // Runs once before the first test. Returning early leaves s_dir empty, which SetUp takes as
    // the sign to skip. A command that fails further down shows up later, in the test that reads
    // its file.
    static void SetUpTestSuite() {
        if (Shell("command -v ffmpeg && command -v ffprobe").status != 0) return;
        // mkdtemp overwrites the six X's in place, so the template has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/tag_files_XXXXXX";
        s_dir = mkdtemp(dir);
        const std::string d = s_dir + "/";
        const std::string video = " -f lavfi -i testsrc=size=64x48:rate=10:duration=1 ";
        const std::string sound = " -f lavfi -i sine=duration=1 ";
        // A single 80x60 frame; the text report is later expected to say "JPEG, 80x60 pixels". It
        // has to exist before the next command, which takes it as its second input.
        Shell("ffmpeg -v error -y -f lavfi -i color=c=blue:size=80x60 -frames:v 1 " + d + "cover.jpg");
        // Input 0 is the sound and input 1 the picture. "-c:v copy" stores the JPEG without
        // encoding it again, which is what lets the cover test demand the very bytes of cover.jpg;
        // attached_pic marks it as a cover rather than an ordinary video track.
        Shell("ffmpeg -v error -y" + sound + "-i " + d +
              "cover.jpg -map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic "
              "-metadata title=T -metadata artist=A -metadata album_artist=AA -metadata composer=C "
              "-metadata album=Al -metadata date=2024 -metadata genre=G -metadata comment=Cm -metadata "
              "description=D -metadata synopsis=LD -metadata show=Sh -metadata episode_id=E1 -metadata network=N "
              "-metadata lyrics=L -metadata grouping=Gr -metadata copyright=Cp -metadata track=3/12 -metadata "
              "disc=1/2 -metadata compilation=1 -metadata gapless_playback=1 -metadata season_number=4 "
              "-metadata episode_sort=7 -metadata hd_video=1 -metadata media_type=9 -metadata keywords=kw "
              "-f ipod " +
              d + "tags.m4a");
        // AtomicParsley is optional. It rewrites tags.m4a in place, so it must come after ffmpeg
        // has made the file; without it the file has no tempo, and the tempo check below is passed
        // over.
        if (Shell("command -v AtomicParsley").status == 0)
            Shell("AtomicParsley " + d +
                  "tags.m4a --overWrite --bpm 120 --advisory explicit --purchaseDate 2024-01-02T03:04:05Z "
                  "--sortOrder name SN --sortOrder artist SA --sortOrder album SAl --sortOrder albumartist SAA "
                  "--rDNSatom 'my value' name=MYNAME domain=org.example");
        // use_metadata_tags makes ffmpeg write the given names as keys instead of mapping them to
        // fixed items. The title is set on the first audio stream only, so it belongs to a track
        // and not to the movie. The inner single quotes keep the shell from splitting "iPhone 15".
        Shell("ffmpeg -v error -y" + video + sound +
              "-c:v libx264 -c:a aac -metadata com.apple.quicktime.make=Apple -metadata "
              "'com.apple.quicktime.model=iPhone 15' -metadata "
              "com.apple.quicktime.location.ISO6709=+48.8577+002.2950+035.000/ -metadata "
              "com.apple.quicktime.creationdate=2024-05-01T10:00:00+0200 -metadata "
              "com.apple.quicktime.software=17.4 -metadata:s:a:0 title=Commentary -movflags use_metadata_tags " +
              d + "mdta.mov");
        // Shared by the plain and the fragmented file, so both are held to the same scheme and key
        // ID.
        const std::string encrypt =
            " -encryption_scheme cenc-aes-ctr -encryption_key "
            "00112233445566778899aabbccddeeff -encryption_kid " +
            std::string(kKid) + " ";
        Shell("ffmpeg -v error -y" + video + sound + "-c:v libx264 -c:a aac" + encrypt + d + "cenc.mp4");
        Shell("ffmpeg -v error -y" + video + sound +
              "-c:v libx264 -c:a aac -metadata title=T3 -metadata author=Au -metadata album=Al -metadata "
              "copyright=Cp -metadata genre=Gn -f 3gp " +
              d + "assets.3gp");
        // At 10 frames a second for one second, "-g 5" forces a key frame at least every 5 frames.
        // frag_keyframe starts a fragment at each, so there are at least two, and empty_moov
        // leaves the samples out of the movie box.
        Shell("ffmpeg -v error -y" + video + "-c:v libx264 -g 5" + encrypt + "-movflags frag_keyframe+empty_moov " + d +
              "cenc_fragmented.mp4");
    }
    static void TearDownTestSuite() {
        // Without the check a skipped run would still start a shell to remove an empty path.
        if (!s_dir.empty()) Shell("rm -rf " + Quote(s_dir));
    }
    // Skipping in SetUp keeps the test body from running, so the bodies can rely on s_dir being
    // set.
    void SetUp() override {
        if (s_dir.empty()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    }
    static std::string Path(const std::string& name) { return s_dir + "/" + name; }
    // The tool prints an array with one entry per file; only one is passed, hence [0]. Output that
    // is not JSON makes parse throw, which fails the test that asked.
    static json Facts(const std::string& name) {
        return json::parse(Shell(std::string(MP4DEMUX_TOOL) + " info --json " + Quote(Path(name))).out)[0]["facts"];
    }
    static json FormatTags(const std::string& name) {
        json probe = json::parse(Shell("ffprobe -v error -show_format -of json " + Quote(Path(name))).out);
        // A file without tags has no "tags" member; the empty object then gives callers nothing to
        // loop over instead of an error.
        return probe["format"].value("tags", json::object());
    }
    // The movie's tags by ffprobe's names.
    static std::map<std::string, std::string> MovieTags(const json& facts) {
        // Tags that carry a track_id are left out, so track 2's title "Commentary" cannot pass for
        // the movie's title. emplace keeps the first value when a name occurs twice.
        std::map<std::string, std::string> tags;
        for (const json& tag : facts["tags"])
            if (!tag.contains("track_id")) tags.emplace(tag["name"], tag["value"]);
        return tags;
    }

    // Empty until SetUpTestSuite has found the tools and made the directory.
    static std::string s_dir;
};

std::string TagFiles::s_dir;

// The check goes one way: what ffprobe shows must be listed with an equal value, while tags the
// tool lists beyond that do no harm here.
TEST_F(TagFiles, EveryTagFfprobeShowsIsListedWithItsValue) {
    int compared = 0;
    for (const char* name : {"tags.m4a", "mdta.mov"}) {
        SCOPED_TRACE(name);
        std::map<std::string, std::string> listed = MovieTags(Facts(name));
        const json probed = FormatTags(name);
        for (const auto& [key, value] : probed.items()) {
            // ffprobe puts these three among the tags, but they come from the file type box and
            // are no metadata items.
            if (key == "major_brand" || key == "minor_version" || key == "compatible_brands") continue;
            std::string tag = key;
            if (key == "iTunEXTC") continue;  // not written here
            // This has to stop the test before listed[tag] is used, since the map's operator[]
            // would add an empty entry for a missing name.
            ASSERT_TRUE(listed.count(tag)) << tag;
            EXPECT_EQ(listed[tag], value.get<std::string>()) << tag;
            ++compared;
        }
    }
    // Counted over both files together. Without this floor the loop would pass without comparing
    // anything if ffprobe returned no tags.
    EXPECT_GT(compared, 30);
    std::map<std::string, std::string> tags = MovieTags(Facts("tags.m4a"));
    if (tags.count("tempo")) {
        EXPECT_EQ(tags["tempo"], "120");  // MediaInfo's BPM; ffprobe shows none
    }
    std::string text = Shell(std::string(MP4DEMUX_TOOL) + " info " + Quote(Path("tags.m4a"))).out;
    // The padding before the colon is part of the match, so a new column width in the text output
    // fails here. "3/12" and "1/2" are the values given to ffmpeg as track and disc.
    for (const char* line : {"Album artist                : AA", "Track position              : 3/12",
                             "Part position               : 1/2", "Cover                       : JPEG, 80x60 pixels"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(TagFiles, TheCoverIsThePictureFfmpegStored) {
    json facts = Facts("tags.m4a");
    // Must hold before covers[0] is read.
    ASSERT_EQ(facts["covers"].size(), 1u);
    const json& cover = facts["covers"][0];
    const std::string original = ReadAll(Path("cover.jpg"));
    EXPECT_EQ(cover["mime_type"], "image/jpeg");
    EXPECT_EQ(cover["size_bytes"], original.size());
    json probe = json::parse(Shell("ffprobe -v error -show_streams -of json " + Quote(Path("tags.m4a"))).out);
    // tags.m4a has a sound stream too; the disposition picks out the picture stream, whose size by
    // ffprobe must equal the cover's.
    for (const json& stream : probe["streams"])
        if (stream["disposition"]["attached_pic"] == 1) {
            EXPECT_EQ(cover["width"], stream["width"]);
            EXPECT_EQ(cover["height"], stream["height"]);
        }
    const std::string out = Path("extracted.jpg");
    ASSERT_EQ(
        Shell(std::string(MP4DEMUX_TOOL) + " extract " + Quote(Path("tags.m4a")) + " --cover -o " + Quote(out)).status,
        0);
    // Equal bytes prove that the offset and size the tool used were both right, with nothing
    // before or after the picture.
    EXPECT_EQ(ReadAll(out), original);
    // A file without one says so.
    EXPECT_EQ(Shell(std::string(MP4DEMUX_TOOL) + " extract " + Quote(Path("cenc.mp4")) + " --cover -o " +
                    Quote(Path("none.jpg")))
                  .status,
              1);
}

// The name was given to the audio stream, which is the second track after the video, hence track
// 2.
TEST_F(TagFiles, ATrackKeepsItsName) {
    json facts = Facts("mdta.mov");
    bool named = false;
    // Movie tags have no track_id and read as 0 here, so they can never match track 2.
    for (const json& tag : facts["tags"])
        named = named || (tag.value("track_id", 0) == 2 && tag["name"] == "title" && tag["value"] == "Commentary");
    EXPECT_TRUE(named) << facts["tags"].dump();
}

// The report shows the rows info shows: the movie's tags and each track's own.
TEST_F(TagFiles, TheReportListsTheTagsInfoShows) {
    // If no report is written, the page reads as an empty string and the searches below fail.
    const std::string page = Path("mdta.html");
    Shell(std::string(MP4DEMUX_TOOL) + " report " + Quote(Path("mdta.mov")) + " -o " + Quote(page));
    std::ifstream in(page);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(html.find("Tags, protection and timed tracks"), std::string::npos);
    // A track's row has a leading cell naming the track, and the tag's name is shown as a label
    // ("Title"); a keyed item is shown by its full key.
    EXPECT_NE(html.find("<td>Track 2</td><th>Title</th><td>Commentary</td>"), std::string::npos) << html;
    EXPECT_NE(html.find("<th>com.apple.quicktime.model</th><td>iPhone 15</td>"), std::string::npos);
}

TEST_F(TagFiles, ProtectionNamesTheSchemeAndTheKeyIdFfmpegWasGiven) {
    for (const char* name : {"cenc.mp4", "cenc_fragmented.mp4"}) {
        SCOPED_TRACE(name);
        json facts = Facts(name);
        // Counts the tracks that reach the checks, as the loop passes over those without
        // protection.
        int protectedTracks = 0;
        for (const json& track : facts["tracks"]) {
            if (!track.contains("protection")) continue;
            ++protectedTracks;
            const json& p = track["protection"];
            EXPECT_EQ(p["scheme"], "cenc");
            EXPECT_EQ(p["scheme_version"], "1.0");
            EXPECT_EQ(p["tenc"]["key_id"], kKid);
            EXPECT_EQ(p["tenc"]["iv_size_bytes"], 8);
            EXPECT_TRUE(p["senc"].get<bool>());
            EXPECT_TRUE(p["saiz"].get<bool>());
            EXPECT_TRUE(p["saio"].get<bool>());
            if (std::string(name) == "cenc.mp4") {
                // One entry for each sample: the count in senc must equal the track's own.
                EXPECT_EQ(p["senc_samples"], track["sample_count"]);
                EXPECT_TRUE(p["consistent"].get<bool>()) << p.dump();
            } else {
                // This ffmpeg leaves the IVs of fragmented samples out: an empty senc in the
                // movie box, none in the fragments (ffprobe cannot match them either).
                EXPECT_FALSE(p["consistent"].get<bool>());
                // value() with a default gives an empty text when the member is absent, so the
                // check fails with the dump instead of throwing.
                EXPECT_NE(p.value("inconsistency", "").find("track fragments have no senc or saiz"), std::string::npos)
                    << p.dump();
            }
        }
        // Without this, a file in which no protection was found would pass with nothing checked.
        EXPECT_GE(protectedTracks, 1);
    }
}

// ffprobe reads the 3GPP asset boxes as one empty copyright; MediaInfo reads them all.
TEST_F(TagFiles, ThreeGppAssetsAgreeWithMediaInfo) {
    // Skips this test alone; the others do not need mediainfo.
    if (Shell("command -v mediainfo").status != 0) GTEST_SKIP() << "mediainfo is not installed";
    // The first entry is MediaInfo's "General" track, which holds the tags of the file as a whole.
    json general = json::parse(Shell("mediainfo --Output=JSON " + Quote(Path("assets.3gp"))).out)["media"]["track"][0];
    std::map<std::string, std::string> tags = MovieTags(Facts("assets.3gp"));
    // Pairs this tool's name with MediaInfo's. They differ by more than case in one place: the
    // author is listed there as "Performer".
    const std::pair<const char*, const char*> kNames[] = {{"title", "Title"},
                                                          {"author", "Performer"},
                                                          {"album", "Album"},
                                                          {"genre", "Genre"},
                                                          {"copyright", "Copyright"}};
    for (const auto& [ours, theirs] : kNames) {
        ASSERT_TRUE(general.contains(theirs)) << theirs;
        // A tag the tool did not list reads as an empty string here and so differs from
        // MediaInfo's value.
        EXPECT_EQ(tags[ours], general[theirs].get<std::string>()) << ours;
    }
}

}  // namespace
