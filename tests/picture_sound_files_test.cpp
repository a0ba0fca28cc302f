// The picture and sound facts of real files against ffprobe's word on the same files:
// HDR10 HEVC with colr, and the mdcv, clli, Dolby Vision and st3d boxes ffmpeg reads but
// does not write (added by the conformance rewrites); H.264 with a pixel aspect and
// BT.709 colour; interlaced fields; 5.1 sound in AC-3, E-AC-3, Opus, AAC and PCM, in MP4
// and QuickTime files; QuickTime's SmDm and CoLL; AV1's sequence header colour; spherical
// video V1's XML.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/shell.h"

namespace {

using nlohmann::json;

using testshell::Command;
using testshell::Quote;
using testshell::Shell;

// One test file: ffmpeg runs with the input, its arguments and the output path, then the Python
// snippet, if there is one, edits the finished file in place. The snippet adds boxes that the
// ffmpeg command does not write.
struct Recipe {
    // The file name inside s_dir and the key Made looks up. ffmpeg picks the container from its
    // extension, so the same sound can be tested as eac3.mp4 and eac3.mov.
    const char* name;
    // Goes into the shell command unquoted, so it carries any shell quoting it needs itself.
    const char* input;
    const char* ffmpeg;   // arguments after the input
    const char* rewrite;  // Python run with `rewrite` imported and `path` set, or nullptr
};

// One second of a generated pattern, so no sample file is needed. The size is 11:9 in square
// pixels; with setsar=12/11 it displays as 352*12 : 288*11 = 4:3.
#define VIDEO "-f lavfi -i testsrc=size=352x288:rate=25:duration=1"
// The one generated tone is copied to all six channels. The single quotes keep the shell from
// reading the parentheses and bars as its own syntax.
#define SIDE "-f lavfi -i sine=duration=1 -af 'pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0'"
// The same six channels with the surround pair at the back. ffmpeg names this layout 5.1 and the
// other 5.1(side), so a reader that confuses the two pairs fails on pcm.mov or pcm_back.mov.
#define BACK "-f lavfi -i sine=duration=1 -af 'pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0'"

// clang-format off
const Recipe kRecipes[] = {
    {"hdr10.mp4", VIDEO, "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error -color_primaries bt2020 "
                  "-color_trc smpte2084 -colorspace bt2020nc -tag:v hvc1",
     "rewrite.add_picture_boxes(path, [['mdcv', struct.pack('>8H2I', 13250, 34500, 7500, 3000, 34000, 16000, 15635, "
     "16450, 10000000, 50)], ['clli', struct.pack('>2H', 1000, 400)], ['dvvC', bytes([1, 0, 16, 53, 16]) + "
     "bytes(19)], ['st3d', bytes(4) + bytes([1])]])"},
    // QuickTime's forms of mdcv and clli: Display P3 in 0.16 fixed point, 1000 and 0.005 cd/m².
    {"hdr10_smdm.mov", VIDEO, "-c:v libx265 -pix_fmt yuv420p10le -x265-params log-level=error -color_primaries bt2020 "
                       "-color_trc smpte2084 -colorspace bt2020nc -tag:v hvc1",
     "rewrite.add_picture_boxes(path, [['SmDm', bytes(4) + struct.pack('>8H2I', 44564, 20972, 17367, 45220, 9830, "
     "3932, 20493, 21561, 256000, 82)], ['CoLL', bytes(4) + struct.pack('>2H', 1000, 400)]])"},
    {"hlg_full.mp4", VIDEO, "-c:v libx264 -pix_fmt yuvj420p -color_range pc -color_primaries bt2020 -color_trc arib-std-b67 "
                     "-colorspace bt2020nc", nullptr},
    {"pasp.mp4", VIDEO, "-c:v libx264 -vf setsar=12/11 -color_primaries bt709 -color_trc bt709 -colorspace bt709", nullptr},
    // The stream's parameter sets say BT.2020 and PQ, the colr box BT.709.
    {"mismatch.mp4", VIDEO, "-c:v libx264 -color_primaries bt709 -color_trc bt709 -colorspace bt709 -bsf:v "
     "h264_metadata=colour_primaries=9:transfer_characteristics=16:matrix_coefficients=9", nullptr},
    // AV1 names its colour in the sequence header of its av1C.
    {"av1.mp4", VIDEO, "-c:v libaom-av1 -cpu-used 8 -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084 "
                "-colorspace bt2020nc", nullptr},
    {"av1_mismatch.mp4", VIDEO, "-c:v libaom-av1 -cpu-used 8 -color_range tv -color_primaries bt709 -color_trc bt709 -colorspace bt709 "
     "-bsf:v av1_metadata=color_primaries=9:transfer_characteristics=16:matrix_coefficients=9", nullptr},
    {"spherical_v1.mp4", VIDEO, "-c:v libx264", "rewrite.add_track_boxes(path, [['uuid', rewrite.spherical_v1_xml()]])"},
    {"aspect.mov", VIDEO, "-c:v libx264 -aspect 16:11", nullptr},
    // ffmpeg writes no fiel for H.264 (the encoder decides the fields after the header).
    {"interlaced.mov", VIDEO, "-c:v libx264 -flags +ildct+ilme", "rewrite.add_picture_boxes(path, [['fiel', bytes([2, 14])]])"},
    {"bottom_first.mp4", VIDEO, "-c:v libx264 -flags +ildct+ilme", "rewrite.add_picture_boxes(path, [['fiel', bytes([2, 6])]])"},
    {"ac3.mp4", SIDE, "-c:a ac3", nullptr},
    {"eac3.mp4", SIDE, "-c:a eac3", nullptr},
    {"eac3.mov", SIDE, "-c:a eac3", nullptr},
    {"pcm.mov", SIDE, "-c:a pcm_s16le", nullptr},
    {"pcm_back.mov", BACK, "-c:a pcm_s16le", nullptr},
    {"opus.mp4", BACK, "-c:a libopus", nullptr},
    {"gapless.m4a", "-f lavfi -i sine=duration=1", "-c:a aac",
     "box = lambda kind, body: struct.pack('>I4s', 8 + len(body), kind.encode()) + body; "
     "rewrite.add_ilst_items(path, [['----', box('mean', bytes(4) + b'com.apple.iTunes') + "
     "box('name', bytes(4) + b'iTunSMPB') + box('data', struct.pack('>II', 1, 0) + "
     "b' 00000000 00000840 000001CA 000000000000AC44 00000000 00000000')]])"},
    {"stereo.mp4", SIDE, "-c:a aac -ac 2", nullptr},
};
// clang-format on

class PictureSoundFiles : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, because encoding is slow compared with the
    // checks. A missing tool leaves s_dir empty, which SetUp turns into a skip; a recipe that
    // fails is only left out of s_made.
    static void SetUpTestSuite() {
        if (Shell("command -v ffmpeg && command -v ffprobe && command -v python3").status != 0) return;
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char dir[] = "/tmp/picture_sound_XXXXXX";
        s_dir = mkdtemp(dir);
        for (const Recipe& recipe : kRecipes) {
            std::string path = s_dir + "/" + recipe.name;
            // Only the path is quoted: the recipe's parts hold several arguments each, and the
            // shell must split them.
            std::string command =
                std::string("ffmpeg -v error -y ") + recipe.input + " " + recipe.ffmpeg + " " + Quote(path);
            if (Shell(command).status != 0) continue;  // an encoder this ffmpeg lacks
            // The snippet is full of quotes, so the whole program passes through Quote as a single
            // argument. It is one line joined by semicolons, so a recipe can hold simple
            // statements only: a for or def after a semicolon is a syntax error in Python.
            if (recipe.rewrite && Shell("python3 -c " + Quote("import struct, sys; sys.path.insert(0, '" PROJECT_DIR
                                                              "/tests/conformance'); import rewrite; path = '" +
                                                              path + "'; " + recipe.rewrite))
                                          .status != 0)
                continue;
            // Reached only when both steps succeed. A file whose rewrite failed stays on disk but
            // counts as not made, so no test compares it without its added boxes.
            s_made.push_back(recipe.name);
        }
    }
    // Also runs when the setup gave up early; s_dir is then empty and there is nothing to remove.
    static void TearDownTestSuite() {
        if (!s_dir.empty()) Shell("rm -rf " + Quote(s_dir));
    }
    // A skip here, before each test, keeps the test's body from running at all.
    void SetUp() override {
        if (s_dir.empty()) GTEST_SKIP() << "ffmpeg, ffprobe and python3 are needed";
    }
    // Asked before a file is probed, so that an encoder this ffmpeg lacks drops a comparison
    // instead of failing it.
    static bool Made(const std::string& name) {
        for (const std::string& made : s_made)
            if (made == name) return true;
        return false;
    }
    // What ffprobe says of the file's streams. The exit status is not looked at: if ffprobe prints
    // nothing, the parse throws, and gtest reports that as a failure of the test.
    static json Probe(const std::string& name) {
        return json::parse(Shell("ffprobe -v error -show_streams -of json " + Quote(s_dir + "/" + name)).out);
    }
    // The facts of the first track of the first entry in the tool's JSON. The at(0) throws if the
    // list is empty, while a missing key further down yields null, which then fails against
    // ffprobe's value.
    static json Track(const std::string& name) {
        json info = json::parse(Shell(std::string(MP4DEMUX_TOOL) + " info --json " + Quote(s_dir + "/" + name)).out);
        return info.at(0)["facts"]["tracks"][0];
    }
    // The tool's output for people. The tests search it for whole lines, padding included, so a
    // change of the label column's width breaks them.
    static std::string Text(const std::string& name) {
        return Shell(std::string(MP4DEMUX_TOOL) + " info " + Quote(s_dir + "/" + name)).out;
    }

    // Static, as gtest builds a new fixture object for each test while the files are made once.
    // Empty means the tools are missing.
    static std::string s_dir;
    // Names of the recipes that went through completely, in table order.
    static std::vector<std::string> s_made;
};

std::string PictureSoundFiles::s_dir;
std::vector<std::string> PictureSoundFiles::s_made;

// Finds an entry of ffprobe's side data by its type, or returns nullptr. The pointer leads into
// the stream passed in, so that object must outlive it; passing a temporary would leave it
// dangling.
const json* SideData(const json& stream, const std::string& type) {
    // Needed because [] with a missing key is undefined on a const json object; it does not give
    // null there.
    if (!stream.contains("side_data_list")) return nullptr;
    for (const json& data : stream["side_data_list"])
        if (data["side_data_type"] == type) return &data;
    return nullptr;
}

// Most comparisons run only if ffprobe reports the fact, so one loop serves files with very
// different boxes. The text checks after it pin down hdr10.mp4, whose added boxes must all show
// up.
TEST_F(PictureSoundFiles, PictureFactsAgreeWithFfprobe) {
    for (const char* name :
         {"hdr10.mp4", VIDEO, "hlg_full.mp4", "pasp.mp4", "aspect.mov", "interlaced.mov", "bottom_first.mp4"}) {
        if (!Made(name)) continue;
        SCOPED_TRACE(name);
        json stream = Probe(name)["streams"][0];
        json picture = Track(name)["picture"];
        for (const char* key : {"color_primaries", "color_transfer", "color_space", "color_range"}) {
            // ffprobe omits a colour key or says "unknown" when it has no value; neither says
            // anything about the tool's reading.
            if (stream.contains(key) && stream[key] != "unknown") {
                EXPECT_EQ(picture["color"][key], stream[key]) << key;
            }
        }
        EXPECT_EQ(picture["display_aspect_ratio"], stream["display_aspect_ratio"]);
        if (picture.contains("sample_aspect_ratio")) {
            EXPECT_EQ(picture["sample_aspect_ratio"], stream["sample_aspect_ratio"]);
        }
        if (picture.contains("fields")) {
            // A track with a field count but no field_order is taken as progressive.
            EXPECT_EQ(picture.value("field_order", "progressive"), stream["field_order"]);
        }
        // The ratios must match as text here, numerator and denominator alike, since both sides
        // keep mdcv's units. The SmDm test has to compare values instead.
        if (const json* display = SideData(stream, "Mastering display metadata")) {
            for (const char* key : {"red_x", "red_y", "green_x", "green_y", "blue_x", "blue_y", "white_point_x",
                                    "white_point_y", "min_luminance", "max_luminance"})
                EXPECT_EQ(picture["mastering_display"][key], (*display)[key]) << key;
        }
        if (const json* light = SideData(stream, "Content light level metadata")) {
            EXPECT_EQ(picture["content_light_level"]["max_content"], (*light)["max_content"]);
            EXPECT_EQ(picture["content_light_level"]["max_average"], (*light)["max_average"]);
        }
        if (const json* dv = SideData(stream, "DOVI configuration record")) {
            EXPECT_EQ(picture["dolby_vision"]["profile"], (*dv)["dv_profile"]);
            EXPECT_EQ(picture["dolby_vision"]["level"], (*dv)["dv_level"]);
            // ffprobe gives its flags as 0 or 1, the tool as booleans, hence the comparison with
            // 1.
            EXPECT_EQ(picture["dolby_vision"]["rpu"], (*dv)["rpu_present_flag"] == 1);
            EXPECT_EQ(picture["dolby_vision"]["base_layer"], (*dv)["bl_present_flag"] == 1);
            EXPECT_EQ(picture["dolby_vision"]["compatibility_id"], (*dv)["dv_bl_signal_compatibility_id"]);
        }
        if (const json* stereo = SideData(stream, "Stereo 3D")) {
            // Turns ffprobe's words into the box's number: top and bottom is 1, and whatever else
            // it says is expected to be 2.
            EXPECT_EQ(picture["stereo_mode"], (*stereo)["type"] == "top and bottom" ? 1 : 2);
        }
    }
    if (Made("hdr10.mp4")) {
        // Side by side with MediaInfo's names.
        std::string text = Text("hdr10.mp4");
        for (const char* line : {"Color primaries             : BT.2020", "Transfer characteristics    : PQ",
                                 "Mastering display primaries : Display P3",
                                 "Mastering display luminance : min: 0.005 cd/m2, max: 1000 cd/m2",
                                 "MaxCLL                      : 1000 cd/m2", "Stereo mode                 : Top-bottom",
                                 "HDR format                  : Dolby Vision, version 1.0, profile 8, level 6, RPU+BL, "
                                 "compatibility HDR10 (1, dvvC)",
                                 "Base layer                  : HEVC (hvc1)"})
            EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    if (Made("hdr10.mp4")) {
        // With "-o -" the report goes to standard output, where Shell can capture it.
        std::string report = Shell(std::string(MP4DEMUX_TOOL) + " report -o - " + Quote(s_dir + "/hdr10.mp4")).out;
        EXPECT_NE(report.find("BT.2020 PQ; HDR: mastering display, MaxCLL 1000 cd/m2; Dolby Vision profile 8"),
                  std::string::npos);
    }
    if (Made("hlg_full.mp4")) {
        EXPECT_NE(Text("hlg_full.mp4").find("Transfer characteristics    : HLG"), std::string::npos);
    }
}

// In the two mismatch recipes the encoder options put BT.709 in the colr box, then a bitstream
// filter changes the parameter sets alone. The tool must report both and flag the difference.
TEST_F(PictureSoundFiles, ParameterSetColourAgreesWithFfprobe) {
    // ffprobe's colour is the decoder's: that of the parameter sets.
    for (const char* name : {"hdr10.mp4", "hlg_full.mp4", "pasp.mp4", "mismatch.mp4", "av1.mp4", "av1_mismatch.mp4"}) {
        if (!Made(name)) continue;
        SCOPED_TRACE(name);
        json stream = Probe(name)["streams"][0];
        json picture = Track(name)["picture"];
        json sets = picture["parameter_sets"];
        // No guard for "unknown" here: the value is compared like any other. A key absent on both
        // sides compares null with null and passes.
        for (const char* key : {"color_primaries", "color_transfer", "color_space", "color_range"})
            EXPECT_EQ(sets[key], stream[key]) << key;
        // The expectation comes from the file name: a recipe with "mismatch" in its name must be
        // flagged, and one without it must not be.
        EXPECT_EQ(picture.value("color_mismatch", false), std::string(name).find("mismatch") != std::string::npos);
    }
    if (Made("av1.mp4")) {
        json sets = Track("av1.mp4")["picture"]["parameter_sets"];
        EXPECT_EQ(Probe("av1.mp4")["streams"][0]["pix_fmt"], "yuv420p10le");
        EXPECT_EQ(sets["bit_depth"], 10);
        // 1 is 4:2:0, the 420 in ffprobe's pixel format; the 10 in that name is the bit depth
        // checked above.
        EXPECT_EQ(sets["chroma_format"], 1);
    }
    if (Made("av1_mismatch.mp4")) {
        EXPECT_NE(Text("av1_mismatch.mp4")
                      .find("Warning                     : the colr box says BT.709, BT.709, BT.709 "
                            "(limited range), the parameter sets BT.2020, PQ, BT.2020 non-constant"),
                  std::string::npos);
    }
    if (Made("mismatch.mp4")) {
        json stream = Probe("mismatch.mp4")["streams"][0];
        // Confirms that ffprobe itself reports the parameter sets here and not the colr box;
        // otherwise agreement with it would prove nothing about them.
        EXPECT_EQ(stream["color_primaries"], "bt2020");
        json picture = Track("mismatch.mp4")["picture"];
        EXPECT_EQ(picture["parameter_sets"]["primaries"], 9);
        EXPECT_EQ(picture["parameter_sets"]["transfer"], 16);
        EXPECT_EQ(picture["color"]["color_primaries"], "bt709");
        EXPECT_NE(Text("mismatch.mp4")
                      .find("Warning                     : the colr box says BT.709, BT.709, BT.709 "
                            "(limited range), the parameter sets BT.2020, PQ, BT.2020 non-constant"),
                  std::string::npos);
    }
}

// Turns a ratio such as "13250/50000" into 0.265. The text must hold a slash. A missing key
// arrives as null, and get throws on it, so an absent value cannot pass for a number.
double RatioValue(const json& text) {
    const std::string ratio = text.get<std::string>();
    const size_t slash = ratio.find('/');
    return std::stod(ratio.substr(0, slash)) / std::stod(ratio.substr(slash + 1));
}

TEST_F(PictureSoundFiles, QuickTimeHdrBoxesAgreeWithFfprobe) {
    if (!Made("hdr10_smdm.mov")) GTEST_SKIP() << "no hdr10_smdm.mov";
    // ffprobe keeps SmDm's own units (65536ths); ours are mdcv's (50000ths): the same to a unit.
    json stream = Probe("hdr10_smdm.mov")["streams"][0];
    const json* display = SideData(stream, "Mastering display metadata");
    const json* light = SideData(stream, "Content light level metadata");
    // Asserted, not expected, because both pointers are dereferenced below.
    ASSERT_NE(display, nullptr);
    ASSERT_NE(light, nullptr);
    json picture = Track("hdr10_smdm.mov")["picture"];
    // Converting between units rounds. The minimum luminance is 82/16384 = 0.0050049 in the box
    // and 50/10000 = 0.005 in the tool's units, 0.000005 apart and well within the 0.00002
    // allowed.
    for (const char* key : {"red_x", "red_y", "green_x", "green_y", "blue_x", "blue_y", "white_point_x",
                            "white_point_y", "min_luminance", "max_luminance"})
        EXPECT_NEAR(RatioValue(picture["mastering_display"][key]), RatioValue((*display)[key]), 1.0 / 50000) << key;
    EXPECT_EQ(picture["content_light_level"]["max_content"], (*light)["max_content"]);
    EXPECT_EQ(picture["content_light_level"]["max_average"], (*light)["max_average"]);
    std::string text = Text("hdr10_smdm.mov");
    for (const char* line :
         {"Mastering display primaries : Display P3", "Mastering display luminance : min: 0.005 cd/m2, max: 1000 cd/m2",
          "MaxCLL                      : 1000 cd/m2", "HDR format                  : SMPTE ST 2086"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// The recipe adds only the XML, no st3d box, so the stereo arrangement ffprobe reports has to come
// from the XML too.
TEST_F(PictureSoundFiles, SphericalV1AgreesWithFfprobe) {
    if (!Made("spherical_v1.mp4")) GTEST_SKIP() << "no spherical_v1.mp4";
    json stream = Probe("spherical_v1.mp4")["streams"][0];
    const json* mapping = SideData(stream, "Spherical Mapping");
    const json* stereo = SideData(stream, "Stereo 3D");
    ASSERT_NE(mapping, nullptr);
    ASSERT_NE(stereo, nullptr);
    EXPECT_EQ((*mapping)["projection"], "equirectangular");
    EXPECT_EQ((*stereo)["type"], "top and bottom");
    json xml = Track("spherical_v1.mp4")["picture"]["spherical_v1"];
    EXPECT_EQ(xml["spherical"], true);
    EXPECT_EQ(xml["stitched"], true);
    EXPECT_EQ(xml["projection_type"], "equirectangular");
    EXPECT_EQ(xml["stereo_mode"], 1);
    EXPECT_NE(Text("spherical_v1.mp4").find("Spherical (V1 XML)          : Yes, equirectangular, stitched, Top-bottom"),
              std::string::npos);
}

TEST_F(PictureSoundFiles, ChannelLayoutsAgreeWithFfprobe) {
    // Counts the layouts really compared. Without it the test would pass when no encoder worked or
    // ffprobe named no layout.
    int compared = 0;
    for (const char* name :
         {"ac3.mp4", SIDE, "eac3.mp4", "eac3.mov", "pcm.mov", "pcm_back.mov", "opus.mp4", "stereo.mp4"}) {
        if (!Made(name)) continue;
        SCOPED_TRACE(name);
        json stream = Probe(name)["streams"][0];
        json sound = Track(name)["sound"];
        EXPECT_EQ(sound["layout_channels"], stream["channels"]);
        // ffprobe may know the channel count but no layout name; the count is compared either way.
        if (stream.value("channel_layout", "unknown") != "unknown") {
            EXPECT_EQ(sound["channel_layout"], stream["channel_layout"]);
            ++compared;
        }
        // ffmpeg's sound encoders delay their output; the edit list skips it.
        EXPECT_GE(sound.value("priming_samples", -1), 0);
    }
    EXPECT_GT(compared, 0);
    if (Made("eac3.mp4")) {
        // The "from dec3" part shows that the layout was read from E-AC-3's own configuration box.
        EXPECT_NE(Text("eac3.mp4").find("Channel layout              : 5.1(side) (L R C LFE Ls Rs, from dec3)"),
                  std::string::npos);
    }
}

// The item is written by the recipe with values of its own, 2112 samples of priming, while the
// edit list says 1024. The tool must keep the two apart.
TEST_F(PictureSoundFiles, ItunesGaplessItemAgreesWithFfprobe) {
    // A failure and not a skip: the recipe uses ffmpeg's built-in AAC encoder, so the file is
    // expected wherever the tools exist.
    ASSERT_TRUE(Made("gapless.m4a"));
    // The item belongs to the whole file, so ffprobe lists it among the format's tags and not with
    // the stream, which is why Probe does not serve here.
    json probe = json::parse(Shell("ffprobe -v error -show_format -of json " + Quote(s_dir + "/gapless.m4a")).out);
    std::istringstream words(probe["format"]["tags"]["iTunSMPB"].get<std::string>());
    std::string zero, priming, padding, samples;
    // The first word is read only to step over it. The next three are hexadecimal: 840 is 2112,
    // 1CA is 458 and AC44 is 44100, one second of sound at 44.1 kHz.
    words >> zero >> priming >> padding >> samples;
    json gapless = Track("gapless.m4a")["sound"]["itunes_gapless"];
    EXPECT_EQ(gapless["priming_samples"], std::stoll(priming, nullptr, 16));
    EXPECT_EQ(gapless["padding_samples"], std::stoll(padding, nullptr, 16));
    EXPECT_EQ(gapless["samples"], std::stoll(samples, nullptr, 16));
    // The edit list of the same file says what ffmpeg's encoder primed.
    EXPECT_EQ(Track("gapless.m4a")["sound"]["priming_samples"], 1024);
}

}  // namespace
