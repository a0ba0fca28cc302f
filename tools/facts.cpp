/*
 * Reads what the plug-in's facts extension reports about a file and turns it into text for people
 * and JSON for programs. FactsApi::Find looks up the entry points, ReadFacts calls them and
 * gathers tracks, edits and chapters in a FileFacts, and the text and JSON functions work from
 * that without calling the plug-in again. FileFactsJson is the outermost builder: it runs
 * TrackFactsJson for the tracks, which adds PictureJson or SoundJson by handler type. Many fields
 * use a negative number or a zero code for "not there", and the builders then leave the key out.
 */
#include "tools/facts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <fmt/format.h>

#include "tools/commands.h"

namespace tool {

namespace {

// Seconds from 1904-01-01 (the movie header's epoch) to 1970-01-01.
const unsigned long long kEpoch1904To1970 = 2082844800ULL;

// The first character sits in the lowest byte: v is 0x76, the last two digits of 0x65646976. The
// codes can so be compared with dwHandlerType directly, without turning it into text.
const unsigned int kVideoHandler = 0x65646976;  // vide
const unsigned int kSoundHandler = 0x6E756F73;  // soun

// An edit list or chapter list longer than this is shown only in part.
const unsigned int kMaxListed = 10000;

}  // namespace

// Each entry point is looked up by its exported name. The decltype takes the pointer type from the
// function's declaration without calling or linking the function, so the casts follow when a
// declaration changes.
FactsApi FactsApi::Find(const Plugin& plugin) {
    FactsApi api;
    api.pfnFile = reinterpret_cast<decltype(&Mp4GetFileFacts)>(plugin.Symbol("Mp4GetFileFacts"));
    api.pfnTrack = reinterpret_cast<decltype(&Mp4GetTrackFacts)>(plugin.Symbol("Mp4GetTrackFacts"));
    api.pfnEdit = reinterpret_cast<decltype(&Mp4GetEdit)>(plugin.Symbol("Mp4GetEdit"));
    api.pfnChapter = reinterpret_cast<decltype(&Mp4GetChapter)>(plugin.Symbol("Mp4GetChapter"));
    api.pfnBoxTree = reinterpret_cast<decltype(&Mp4GetBoxTree)>(plugin.Symbol("Mp4GetBoxTree"));
    api.pfnVisitBoxTree = reinterpret_cast<decltype(&Mp4VisitBoxTree)>(plugin.Symbol("Mp4VisitBoxTree"));
    api.pfnTrackEx = reinterpret_cast<decltype(&Mp4GetTrackFactsEx)>(plugin.Symbol("Mp4GetTrackFactsEx"));
    api.stTags = TagApi::Find(plugin);
    return api;
}

// Tracks are fetched by index, but their edits and further facts by the track ID found in the
// first answer. When the extension is absent or the file call fails, the result goes back before
// bValid is set, and WarnIfIncomplete then has nothing to report.
FileFacts ReadFacts(const FactsApi& api, const DemuxFile& file) {
    FileFacts facts;
    // HasFacts has to be asked first: the short circuit keeps pfnFile from being called when it
    // says no. The track, edit and chapter calls below have no test of their own and rely on this
    // one.
    if (!api.HasFacts() || !api.pfnFile(file.Handle(), &facts.stFile)) return facts;
    facts.bValid = true;
    for (unsigned int i = 0; i < facts.stFile.nTrackCount; ++i) {
        TrackFactsAndEdits track;
        // A track that cannot be read is left out, so vTracks may be shorter than nTrackCount and
        // its positions need not match the plug-in's indexes. Look tracks up by nTrackID.
        if (!api.pfnTrack(file.Handle(), i, &track.stFacts)) continue;
        // A count of 50000 edits still makes only 10000 calls. nEditCount keeps the full figure,
        // so vEdits can hold fewer entries than it says.
        for (unsigned int e = 0; e < track.stFacts.nEditCount && e < kMaxListed; ++e) {
            MP4_EDIT edit;
            if (api.pfnEdit(file.Handle(), track.stFacts.nTrackID, e, &edit)) track.vEdits.push_back(edit);
        }
        // Zeroing has to come before cbSize is set, or it would wipe the size again, and both have
        // to be done before the call.
        track.stMore = MP4_TRACK_FACTS2{};
        track.stMore.cbSize = sizeof(MP4_TRACK_FACTS2);
        // This entry point is optional and tested separately. Without it, or when it fails,
        // bHasMore is false and the track's JSON gets neither "picture" nor "sound".
        track.bHasMore = api.pfnTrackEx && api.pfnTrackEx(file.Handle(), track.stFacts.nTrackID, &track.stMore);
        facts.vTracks.push_back(track);
    }
    // Chapters belong to the file and not to a track. They are cut off at the same limit, and one
    // that cannot be read is skipped while the rest are kept.
    for (unsigned int c = 0; c < facts.stFile.nChapterCount && c < kMaxListed; ++c) {
        MP4_CHAPTER chapter;
        if (api.pfnChapter(file.Handle(), c, &chapter)) facts.vChapters.push_back(chapter);
    }
    return facts;
}

// True means that something is missing, whether or not a line was printed: the extract command
// turns it into kExitIncomplete. The three signs of a cut file are tested separately, so one file
// can get several warnings.
bool WarnIfIncomplete(const std::string& path, const FileFacts& facts) {
    if (!facts.bValid ||
        (facts.stFile.nMissingSamples == 0 && !facts.stFile.bMovieHeaderCut && !facts.stFile.bFragmentCut))
        return false;
    // Quiet drops the words but not the answer, so the exit status does not depend on the
    // verbosity.
    if (Quiet()) return true;
    // Buffered standard output is written out first, so that on a shared terminal the warning
    // follows the text printed before it.
    std::fflush(stdout);
    if (facts.stFile.bMovieHeaderCut)
        fmt::print(stderr,
                   "mp4demux: {}: warning: the file is cut short: its movie header ends past the end of the "
                   "file\n",
                   path);
    if (facts.stFile.bFragmentCut)
        fmt::print(stderr,
                   "mp4demux: {}: warning: the file is cut short: a movie fragment ends past the end of the file "
                   "or lacks fields, and its samples from there on are gone\n",
                   path);
    // The file's total comes first, then one indented line for each track that lost samples;
    // tracks with a count of zero are passed over.
    if (facts.stFile.nMissingSamples != 0) {
        fmt::print(stderr,
                   "mp4demux: {}: warning: the file is cut short: {} samples ({} bytes) are missing from {} on\n", path,
                   facts.stFile.nMissingSamples, facts.stFile.llMissingBytes,
                   HostTimeText(facts.stFile.llFirstMissingTime));
        // No "of N": a cut movie header leaves sizes unread, so the samples the tables
        // hold may be fewer than those missing.
        for (const TrackFactsAndEdits& track : facts.vTracks)
            if (track.stFacts.nMissingSamples)
                fmt::print(stderr, "mp4demux: {}: warning:   track {}: {} samples ({} bytes) missing from {}\n", path,
                           track.stFacts.nTrackID, track.stFacts.nMissingSamples, track.stFacts.llMissingBytes,
                           HostTimeText(track.stFacts.llFirstMissingTime));
    }
    return true;
}

std::string DurationText(double seconds) {
    // The negated comparison also catches NaN, for which >= is false. A plain "seconds < 0" would
    // let it through to the integer conversion, which is undefined for NaN.
    if (!(seconds >= 0)) return "0:00:00.000";
    // Lengths come from the file: beyond any real one (or infinite) they are shown as
    // the most a clock of 100-ns units holds rather than converted past 64 bits.
    return HostTimeText(static_cast<long long>(std::min(seconds, 9.0e11) * 1e7 + 0.5));
}

// With eng and en-US the result is "eng / en-US". The separator appears only when both are there,
// and a track with neither gives an empty string.
std::string LanguageText(const MP4_TRACK_FACTS& track) {
    std::string language = track.szLanguage;
    if (track.szExtendedLanguage[0])
        language += (language.empty() ? "" : " / ") + std::string(track.szExtendedLanguage);
    return language;
}

// The two times of an edit use different clocks: its duration counts in the movie's timescale, its
// start in the track's. With timescales 1000 and 90000, a duration of 5000 and a media time of
// 180000 read "0:00:05.000 from media time 0:00:02.000".
std::string EditText(const MP4_EDIT& edit, unsigned int movieTimescale, unsigned int mediaTimescale) {
    // A timescale of zero would divide by zero, so the time is then shown as 0.
    double seconds = movieTimescale ? static_cast<double>(edit.llSegmentDuration) / movieTimescale : 0;
    // A negative media time marks an empty edit: no media plays during it, so there is no start or
    // rate to show.
    if (edit.llMediaTime < 0) return fmt::format("empty for {}", DurationText(seconds));
    double from = mediaTimescale ? static_cast<double>(edit.llMediaTime) / mediaTimescale : 0;
    // The rate is 16.16 fixed point. 0x10000 is normal speed and goes unsaid; 0x8000 adds " at
    // rate 0.50".
    return fmt::format("{} from media time {}{}", DurationText(seconds), DurationText(from),
                       edit.nMediaRate == 0x10000 ? "" : fmt::format(" at rate {:.2f}", edit.nMediaRate / 65536.0));
}

// Times are in units of 100 ns, 10000 to the millisecond, and what is below a millisecond is cut
// off, not rounded. 36610000000 units are 3661000 ms and read 1:01:01.000; hours are not limited
// to two digits.
std::string HostTimeText(long long t) {
    // Adding 1 before negating keeps even the lowest 64-bit value in range, where a plain -t would
    // overflow. The recursive call gets a value of zero or more, so it goes one level deep.
    if (t < 0) return "-" + HostTimeText(-(t + 1));
    long long ms = t / 10000;
    return fmt::format("{}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string Iso8601From1904(unsigned long long seconds) {
    // Zero counts as "not set". The test against the epoch comes before the subtraction because
    // the numbers are unsigned and an earlier date would wrap to a huge one. The last limit is the
    // end of the year 9999; 2082844800 itself gives 1970-01-01T00:00:00Z.
    if (seconds == 0 || seconds < kEpoch1904To1970 || seconds - kEpoch1904To1970 > 253402300799ULL) return {};
    std::time_t unix = static_cast<std::time_t>(seconds - kEpoch1904To1970);
    std::tm utc{};
    gmtime_r(&unix, &utc);
    // Years have four digits at most after the test above, so the text takes 20 characters and its
    // closing null.
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// 1536 reads "1.50 KiB (1536 bytes)": the rounded figure is for reading, the exact one for
// comparing. Below 1024, negative values included, the plain count is enough.
std::string BytesText(long long bytes) {
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return fmt::format("{} bytes", bytes);
    double value = static_cast<double>(bytes);
    // The unit starts before the first entry because the loop raises it with each division. Any
    // value that gets here is at least 1024, so the loop runs at least once and the index is valid
    // afterwards.
    int unit = -1;
    // The second condition stops at TiB, the last entry; larger sizes just show a larger number of
    // TiB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{:.2f} {} ({} bytes)", value, units[unit], bytes);
}

// Megabits start at 10 million, not at 1 million, so that middling rates keep their detail:
// 2500000 reads 2500 kb/s and 12500000 reads 12.5 Mb/s.
std::string BitRateText(double bps) {
    if (bps >= 10e6) return fmt::format("{:.1f} Mb/s", bps / 1e6);
    if (bps >= 1000) return fmt::format("{:.0f} kb/s", bps / 1000);
    return fmt::format("{:.0f} b/s", bps);
}

// The numbers are the chroma_format_idc values of H.264 and HEVC. Any other value, such as -1,
// gives an empty string.
std::string ChromaText(int chroma) {
    switch (chroma) {
        case 0: return "4:0:0";
        case 1: return "4:2:0";
        case 2: return "4:2:2";
        case 3: return "4:4:4";
        default: return {};
    }
}

// 44100 becomes "44.100" and then "44.1 kHz". Rates below 1000 stay in whole hertz.
std::string SampleRateText(int hertz) {
    if (hertz < 1000) return fmt::format("{} Hz", hertz);
    // Three decimals at most, trailing zeros dropped: 22.05 kHz, 44.1 kHz, 11.025 kHz.
    std::string text = fmt::format("{:.3f}", hertz / 1000.0);
    while (text.back() == '0') text.pop_back();
    // 48000 has lost its three zeros by now and stands as "48.", so the point goes too. The point
    // also stopped the loop above, which keeps the zeros of a whole number like 100.
    if (text.back() == '.') text.pop_back();
    return text + " kHz";
}

// Short codes are padded with spaces to four characters, which should not show in text: "AAC "
// becomes "AAC".
std::string CodeText(unsigned int fourcc) {
    std::string code = FourCCText(fourcc);
    // For a code of nothing but spaces the search returns npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    code.erase(code.find_last_not_of(' ') + 1);
    return code;
}

namespace {

// szEntry is the complete four-character code. Matching is exact, with case and trailing spaces,
// which is why "H263" has a row beside "h263" and "png " is written with its space.
struct CodecByEntry {
    const char* szEntry;
    const char* szName;
};

// Sample entries by the codec people know them as.
const CodecByEntry kCodecNames[] = {
    {"avc1", "AVC"},
    {"avc3", "AVC"},
    {"avc2", "AVC"},
    {"avc4", "AVC"},
    {"dva1", "AVC"},
    {"dvav", "AVC"},
    {"hvc1", "HEVC"},
    {"hev1", "HEVC"},
    {"dvh1", "HEVC"},
    {"dvhe", "HEVC"},
    {"vvc1", "VVC"},
    {"vvi1", "VVC"},
    {"av01", "AV1"},
    {"dav1", "AV1"},
    {"vp08", "VP8"},
    {"vp09", "VP9"},
    {"mp4v", "MPEG-4 Visual"},
    {"s263", "H.263"},
    {"h263", "H.263"},
    {"H263", "H.263"},
    {"jpeg", "JPEG"},
    {"mjpa", "Motion JPEG"},
    {"mjpb", "Motion JPEG"},
    {"png ", "PNG"},
    {"apch", "ProRes"},
    {"apcn", "ProRes"},
    {"apcs", "ProRes"},
    {"apco", "ProRes"},
    {"ap4h", "ProRes"},
    {"ap4x", "ProRes"},
    {"mp4a", "AAC"},
    {"ac-3", "AC-3"},
    {"ec-3", "E-AC-3"},
    {"ac-4", "AC-4"},
    {"Opus", "Opus"},
    {"fLaC", "FLAC"},
    {"alac", "ALAC"},
    {"samr", "AMR"},
    {"sawb", "AMR-WB"},
    {"sevc", "EVRC"},
    {"sqcp", "QCELP"},
    {".mp3", "MP3"},
    {"mp3 ", "MP3"},
    {"lpcm", "PCM"},
    {"sowt", "PCM"},
    {"twos", "PCM"},
    {"in24", "PCM"},
    {"in32", "PCM"},
    {"fl32", "PCM"},
    {"fl64", "PCM"},
    {"raw ", "PCM"},
    {"ipcm", "PCM"},
    {"fpcm", "PCM"},
    {"ulaw", "G.711 mu-law"},
    {"alaw", "G.711 A-law"},
    {"ima4", "IMA ADPCM"},
    {"tx3g", "Timed Text"},
    {"text", "QuickTime text"},
    {"wvtt", "WebVTT"},
    {"stpp", "TTML"},
    {"c608", "CEA-608"},
    {"c708", "CEA-708"},
    {"tmcd", "Timecode"},
    {"mebx", "Metadata"},
    {"gpmd", "GoPro metadata"},
    {"camm", "Camera motion metadata"},
    {"MP3 ", "MP3"},
    {"AAC ", "AAC"},
};

}  // namespace

// The sample entry picks the name from the table, and the codec configuration, when the caller has
// one, refines it for AAC. Pass null for codec when there is none. An entry without a row gives an
// empty string, which CodecLine and TrackFactsJson test for.
std::string CodecName(unsigned int sampleEntry, unsigned int hostCode, const MP4_CODEC_FACTS* codec) {
    const std::string entry = FourCCText(sampleEntry);
    // MPEG-4 sound entries hold MP3 too; the host's code tells.
    if (entry == "mp4a" && CodeText(hostCode) == "MP3") return "MP3";
    // The first matching row decides and the function returns from inside the loop, so a second
    // row for the same entry would have no effect.
    for (const CodecByEntry& row : kCodecNames) {
        if (entry != row.szEntry) continue;
        std::string name = row.szName;
        // Only AAC is refined, and only when a configuration was read; otherwise the plain table
        // name is the answer.
        if (name == "AAC" && codec && codec->dwConfig) {
            // Parametric stereo is tested first because HE-AAC v2 builds on SBR: a track with both
            // flags would otherwise be called plain HE-AAC.
            if (codec->bPs) return "HE-AAC v2";
            if (codec->bSbr) return "HE-AAC";
            std::string profile = codec->szProfile;
            // These profiles are full names already, so they are not put behind "AAC " as LC is,
            // which gives "AAC LC". The second is respelled to match the name used for the flag
            // above.
            if (profile == "HE-AAC" || profile == "HE-AACv2") return profile == "HE-AAC" ? "HE-AAC" : "HE-AAC v2";
            if (!profile.empty()) return "AAC " + profile;
        }
        return name;
    }
    return {};
}

// An avc1 track reads "AVC (avc1)". An entry without a known name shows its code alone, and the
// host's code takes its place when the sample entry is zero.
std::string CodecLine(unsigned int sampleEntry, unsigned int hostCode, const MP4_CODEC_FACTS* codec) {
    const unsigned int code = sampleEntry ? sampleEntry : hostCode;
    std::string name = CodecName(sampleEntry, hostCode, codec);
    if (name.empty()) return CodeText(code);
    return name + " (" + CodeText(code) + ")";
}

std::string ProfileText(const MP4_CODEC_FACTS& c) {
    if (!c.dwConfig || !c.szProfile[0]) return {};
    std::string text = c.szProfile;
    if (c.szLevel[0]) text += std::string("@L") + c.szLevel;
    const unsigned int kAv1Config = 0x43317661;  // av1C
    // A negative tier means there is none to show. AV1 is left without the tier here, though
    // TrackFactsJson still writes it as its own field.
    if (c.nTier >= 0 && c.dwConfig != kAv1Config) text += c.nTier ? "@High" : "@Main";
    return text;
}

// A handler type without a row is shown as its own code, so a type new to this table still reads
// as something. Zero gives "(none)".
std::string HandlerKind(unsigned int handler) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {"vide", "video"},    {"soun", "audio"},    {"text", "text"},     {"sbtl", "subtitles"}, {"subt", "subtitles"},
        {"clcp", "captions"}, {"tmcd", "timecode"}, {"meta", "metadata"}, {"hint", "hint"},
    };
    const std::string code = FourCCText(handler);
    for (const auto& [type, kind] : kKinds)
        if (code == type) return kind;
    return handler ? CodeText(handler) : "(none)";
}

namespace {

// One row carries both spellings of a code: person for text meant to be read, ffprobe for output
// that should match that tool's names.
struct CodeName {
    int value;
    const char* person;
    const char* ffprobe;
};

// The numbers have gaps, so the tables are searched by value and not indexed. A code without a
// row, such as 2 or 3, has no name, and the JSON then shows the number alone.
const CodeName kPrimaries[] = {
    {1, "BT.709", "bt709"},
    {4, "BT.470 System M", "bt470m"},
    {5, "BT.601 PAL", "bt470bg"},
    {6, "BT.601 NTSC", "smpte170m"},
    {7, "SMPTE 240M", "smpte240m"},
    {8, "Generic film", "film"},
    {9, "BT.2020", "bt2020"},
    {10, "XYZ", "smpte428"},
    {11, "DCI P3", "smpte431"},
    {12, "Display P3", "smpte432"},
    {22, "EBU Tech 3213", "jedec-p22"},
};
// The same number means different things in the three tables: 8 is generic film as primaries,
// linear as a transfer and YCgCo as a matrix. Keep each value with its own table.
const CodeName kTransfers[] = {
    {1, "BT.709", "bt709"},
    {4, "BT.470 System M", "gamma22"},
    {5, "BT.470 System B/G", "gamma28"},
    {6, "BT.601", "smpte170m"},
    {7, "SMPTE 240M", "smpte240m"},
    {8, "Linear", "linear"},
    {9, "Logarithmic (100:1)", "log100"},
    {10, "Logarithmic (316.22777:1)", "log316"},
    {11, "xvYCC", "iec61966-2-4"},
    {12, "BT.1361", "bt1361e"},
    {13, "sRGB/sYCC", "iec61966-2-1"},
    {14, "BT.2020 (10-bit)", "bt2020-10"},
    {15, "BT.2020 (12-bit)", "bt2020-12"},
    {16, "PQ", "smpte2084"},
    {17, "SMPTE 428M", "smpte428"},
    {18, "HLG", "arib-std-b67"},
};
// Zero is a real code here, which is why the callers test for >= 0 and not for a value other than
// zero.
const CodeName kMatrices[] = {
    {0, "Identity", "gbr"},
    {1, "BT.709", "bt709"},
    {4, "FCC 73.682", "fcc"},
    {5, "BT.470 System B/G", "bt470bg"},
    {6, "BT.601", "smpte170m"},
    {7, "SMPTE 240M", "smpte240m"},
    {8, "YCgCo", "ycgco"},
    {9, "BT.2020 non-constant", "bt2020nc"},
    {10, "BT.2020 constant", "bt2020c"},
    {11, "Y'D'zD'x", "smpte2085"},
    {12, "Chromaticity-derived non-constant", "chroma-derived-nc"},
    {13, "Chromaticity-derived constant", "chroma-derived-c"},
    {14, "ICtCp", "ictcp"},
};

// Taking the table by reference to an array lets the compiler supply its length, so rows can be
// added without a count to keep in step. Negative values match no row and give an empty string.
template <size_t N>
std::string NameOf(const CodeName (&table)[N], int value, bool ffprobeStyle) {
    for (const CodeName& row : table)
        if (row.value == value) return ffprobeStyle ? row.ffprobe : row.person;
    return {};
}

// ffprobe's "a/b" of a chromaticity or luminance: the box's units as denominators.
std::string Ratio(unsigned int value, unsigned int units) { return fmt::format("{}/{}", value, units); }

}  // namespace

// Pass true for the names ffprobe prints and false for the readable ones: primaries 9 are "bt2020"
// or "BT.2020".
std::string PrimariesName(int value, bool ffprobeStyle) { return NameOf(kPrimaries, value, ffprobeStyle); }
std::string TransferName(int value, bool ffprobeStyle) { return NameOf(kTransfers, value, ffprobeStyle); }
std::string MatrixName(int value, bool ffprobeStyle) { return NameOf(kMatrices, value, ffprobeStyle); }

// Names the gamut of a mastering display by comparing its eight coordinates with known sets. All
// eight have to be close; otherwise the string is empty and only the numbers are reported.
std::string MasteringPrimariesName(const MP4_TRACK_FACTS2& m) {
    // Green, blue, red and the white point, in units of 0.00002, within 0.0005 of each.
    struct Gamut {
        const char* name;
        unsigned int xy[8];
    };
    // 15000 units are 0.3, the x of BT.709 green. Display P3 and DCI P3 share their colours and
    // differ only in the white point, 15635 against 15700 in x; that is 65 units apart, so the
    // tolerance of 25 cannot match both.
    static const Gamut kGamuts[] = {
        {"BT.709", {15000, 30000, 7500, 3000, 32000, 16500, 15635, 16450}},
        {"BT.2020", {8500, 39850, 6550, 2300, 35400, 14600, 15635, 16450}},
        {"Display P3", {13250, 34500, 7500, 3000, 34000, 16000, 15635, 16450}},
        {"DCI P3", {13250, 34500, 7500, 3000, 34000, 16000, 15700, 17550}},
    };
    // Flattened in the order of the table's rows: x and y of green, blue and red, then the white
    // point. A change of order on one side needs the same change on the other.
    const unsigned int given[8] = {m.arDisplayPrimaries[0][0], m.arDisplayPrimaries[0][1], m.arDisplayPrimaries[1][0],
                                   m.arDisplayPrimaries[1][1], m.arDisplayPrimaries[2][0], m.arDisplayPrimaries[2][1],
                                   m.arWhitePoint[0],          m.arWhitePoint[1]};
    for (const Gamut& gamut : kGamuts) {
        bool near = true;
        // The values are unsigned, so the smaller is taken from the larger; the other way round
        // would wrap to a huge number. 25 units are 0.0005.
        for (int i = 0; i < 8; ++i)
            near = near && (given[i] > gamut.xy[i] ? given[i] - gamut.xy[i] : gamut.xy[i] - given[i]) <= 25;
        if (near) return gamut.name;
    }
    return {};
}

// Each group of keys is written only when its flag, code or value says that it is there, so a
// track without any picture details gives an empty object.
Json PictureJson(const MP4_TRACK_FACTS2& m) {
    Json out = Json::object();
    if (m.dwColourType) {
        Json colour = {{"type", FourCCJson(m.dwColourType)}};
        // A colour box need not carry code numbers, as with one that holds an ICC profile. The
        // object then has its type and perhaps a range or profile size, but no codes.
        if (m.nColourPrimaries >= 0) {
            colour["primaries"] = m.nColourPrimaries;
            colour["transfer"] = m.nTransferCharacteristics;
            colour["matrix"] = m.nMatrixCoefficients;
            // The numbers above are written in any case; a name is added only when the table has
            // one, so an unknown code is not lost.
            std::string name = PrimariesName(m.nColourPrimaries, true);
            if (!name.empty()) colour["color_primaries"] = name;
            name = TransferName(m.nTransferCharacteristics, true);
            if (!name.empty()) colour["color_transfer"] = name;
            name = MatrixName(m.nMatrixCoefficients, true);
            if (!name.empty()) colour["color_space"] = name;
        }
        // "pc" is ffprobe's word for full range and "tv" for limited range. A negative value means
        // the range is not stated, and the key is left out.
        if (m.nFullRange >= 0) colour["color_range"] = m.nFullRange ? "pc" : "tv";
        if (m.nIccProfileBytes) colour["icc_profile_bytes"] = m.nIccProfileBytes;
        out["color"] = colour;
    }
    if (m.bMasteringDisplay) {
        // The array runs green, blue, red, not the usual red, green, blue; these names have to
        // stay in that order.
        const char* names[3] = {"green", "blue", "red"};
        Json display = Json::object();
        for (int i = 0; i < 3; ++i) {
            // The fraction is left undivided: 15000 is written as "15000/50000", which is 0.3.
            display[std::string(names[i]) + "_x"] = Ratio(m.arDisplayPrimaries[i][0], 50000);
            display[std::string(names[i]) + "_y"] = Ratio(m.arDisplayPrimaries[i][1], 50000);
        }
        display["white_point_x"] = Ratio(m.arWhitePoint[0], 50000);
        display["white_point_y"] = Ratio(m.arWhitePoint[1], 50000);
        // Luminance has a finer unit than the coordinates, 0.0001 cd/m², so 10000000 is written as
        // "10000000/10000", or 1000 cd/m².
        display["min_luminance"] = Ratio(m.nMinLuminance, 10000);
        display["max_luminance"] = Ratio(m.nMaxLuminance, 10000);
        std::string gamut = MasteringPrimariesName(m);
        if (!gamut.empty()) display["primaries_name"] = gamut;
        out["mastering_display"] = display;
    }
    if (m.bContentLightLevel)
        out["content_light_level"] = {{"max_content", m.nMaxContentLight}, {"max_average", m.nMaxFrameAverageLight}};
    // A first number of zero stands for no ratio, here and for the display ratio below.
    if (m.nPixelAspectH) out["sample_aspect_ratio"] = fmt::format("{}:{}", m.nPixelAspectH, m.nPixelAspectV);
    if (m.nDisplayAspectNum)
        out["display_aspect_ratio"] = fmt::format("{}:{}", m.nDisplayAspectNum, m.nDisplayAspectDen);
    if (m.bCleanAperture)
        out["clean_aperture"] = {{"width", m.dbCleanWidth},
                                 {"height", m.dbCleanHeight},
                                 {"offset_x", m.dbCleanOffsetX},
                                 {"offset_y", m.dbCleanOffsetY}};
    if (m.nFields) {
        out["fields"] = m.nFields;
        out["field_detail"] = m.nFieldDetail;
        // ffprobe's names: the field coded first, then the one displayed first.
        static const std::pair<unsigned int, const char*> kOrders[] = {{1, "tt"}, {6, "bb"}, {9, "tb"}, {14, "bt"}};
        // The order is named only for two fields with one of the four listed details. In other
        // cases the raw numbers above are all there is.
        for (const auto& order : kOrders)
            if (m.nFields == 2 && m.nFieldDetail == order.first) out["field_order"] = order.second;
    }
    if (m.dwDolbyVision)
        out["dolby_vision"] = {{"box", FourCCJson(m.dwDolbyVision)},
                               {"version", fmt::format("{}.{}", m.nDvVersionMajor, m.nDvVersionMinor)},
                               {"profile", m.nDvProfile},
                               {"level", m.nDvLevel},
                               {"rpu", m.bDvRpu != 0},
                               {"enhancement_layer", m.bDvEnhancementLayer != 0},
                               {"base_layer", m.bDvBaseLayer != 0},
                               {"compatibility_id", m.nDvCompatibilityId}};
    if (m.nStereoMode >= 0) out["stereo_mode"] = m.nStereoMode;
    if (m.bSpherical) {
        out["spherical"] = true;
        if (m.dwProjection) out["projection"] = FourCCJson(m.dwProjection);
    }
    // The XML form of the spherical data is kept apart from the box form above, since a file may
    // carry either or both. Its values have three states: negative is unstated and left out, 1 is
    // true, anything else false.
    if (m.bSphericalXml) {
        Json xml = Json::object();
        if (m.nXmlSpherical >= 0) xml["spherical"] = m.nXmlSpherical == 1;
        if (m.nXmlStitched >= 0) xml["stitched"] = m.nXmlStitched == 1;
        if (m.szXmlProjection[0]) xml["projection_type"] = m.szXmlProjection;
        if (m.nXmlStereoMode >= 0) xml["stereo_mode"] = m.nXmlStereoMode;
        out["spherical_v1"] = xml;
    }
    if (m.bBitRateBox)
        out["bit_rate_box"] = {{"buffer_size_bytes", m.nBufferSize},
                               {"max_bit_rate_bps", m.nMaxBitRate},
                               {"avg_bit_rate_bps", m.nAvgBitRate}};
    // What the codec's parameter sets say goes into an object of its own, beside the container's
    // "color". Both use the same key names, so the two can be compared field by field.
    Json vui = Json::object();
    if (m.nVuiPrimaries >= 0) {
        vui["primaries"] = m.nVuiPrimaries;
        vui["transfer"] = m.nVuiTransfer;
        vui["matrix"] = m.nVuiMatrix;
        std::string name = PrimariesName(m.nVuiPrimaries, true);
        if (!name.empty()) vui["color_primaries"] = name;
        name = TransferName(m.nVuiTransfer, true);
        if (!name.empty()) vui["color_transfer"] = name;
        name = MatrixName(m.nVuiMatrix, true);
        if (!name.empty()) vui["color_space"] = name;
    }
    if (m.nVuiFullRange >= 0) vui["color_range"] = m.nVuiFullRange ? "pc" : "tv";
    if (m.nVuiSarWidth) vui["sample_aspect_ratio"] = fmt::format("{}:{}", m.nVuiSarWidth, m.nVuiSarHeight);
    if (m.nVuiBitDepth >= 0) vui["bit_depth"] = m.nVuiBitDepth;
    if (m.nVuiChromaFormat >= 0) vui["chroma_format"] = m.nVuiChromaFormat;
    // The object is attached only when something was put in it, so an empty "parameter_sets" is
    // never written.
    if (!vui.empty()) out["parameter_sets"] = vui;
    if (m.bColourMismatch) out["color_mismatch"] = true;
    return out;
}

// The counterpart of PictureJson for sound tracks. The bit rate box appears in both functions
// because a track gets only one of the two objects.
Json SoundJson(const MP4_TRACK_FACTS2& m) {
    Json out = Json::object();
    if (m.dwLayoutSource) {
        out["layout_source"] = FourCCJson(m.dwLayoutSource);
        out["layout_channels"] = m.nLayoutChannels;
        // A layout can give a channel count without saying which speakers they are. The mask is
        // then zero, and the mask and both texts are left out.
        if (m.llChannelMask) {
            out["channel_mask"] = m.llChannelMask;
            out["channel_layout"] = std::string(m.szChannelLayout);
            out["channel_positions"] = std::string(m.szChannelPositions);
        }
    }
    // Zero samples is an answer and is written; only a negative count leaves the key out.
    if (m.llPrimingSamples >= 0) out["priming_samples"] = m.llPrimingSamples;
    if (m.llPaddingSamples >= 0) out["padding_samples"] = m.llPaddingSamples;
    // The iTunes figures go together: the priming count decides for all three, and they stay
    // separate from the counts above.
    if (m.llItunesPriming >= 0)
        out["itunes_gapless"] = {{"priming_samples", m.llItunesPriming},
                                 {"padding_samples", m.llItunesPadding},
                                 {"samples", m.llItunesSamples}};
    if (m.bBitRateBox)
        out["bit_rate_box"] = {{"buffer_size_bytes", m.nBufferSize},
                               {"max_bit_rate_bps", m.nMaxBitRate},
                               {"avg_bit_rate_bps", m.nAvgBitRate}};
    return out;
}

// Needs the movie's timescale from outside because edit durations count in it, while the track's
// own durations use the track's timescale.
Json TrackFactsJson(const TrackFactsAndEdits& track, unsigned int movieTimescale) {
    const MP4_TRACK_FACTS& t = track.stFacts;
    Json out = {{"id", t.nTrackID}, {"handler", FourCCJson(t.dwHandlerType)}};
    const std::string handlerName = WideToUtf8(t.szHandlerName);
    if (!handlerName.empty()) out["handler_name"] = handlerName;
    if (t.szLanguage[0]) out["language"] = FieldText(t.szLanguage);
    if (t.szExtendedLanguage[0]) out["extended_language"] = FieldText(t.szExtendedLanguage);
    // Bit 0 of the track header's flags is "track enabled"; the other bits are not reported.
    out["enabled"] = (t.nTrackFlags & 1) != 0;
    if (t.dwSampleEntry) out["sample_entry"] = FourCCJson(t.dwSampleEntry);
    if (t.dwOriginalFormat) {
        out["original_format"] = FourCCJson(t.dwOriginalFormat);
        out["protection_scheme"] = FourCCJson(t.dwProtectionScheme);
    }
    // In a protected track the sample entry names the protection and not the codec, so the
    // original format is looked up when there is one. The configuration is passed only if one was
    // read.
    const std::string codecName = CodecName(t.dwOriginalFormat ? t.dwOriginalFormat : t.dwSampleEntry, 0,
                                            t.stCodec.dwConfig ? &t.stCodec : nullptr);
    if (!codecName.empty()) out["codec_name"] = codecName;
    out["matrix"] = Json::array();
    for (int value : t.arMatrix) out["matrix"].push_back(value);
    out["rotation_deg"] = t.nRotation;
    out["flipped"] = t.bFlipped != 0;
    out["display_width"] = t.dbDisplayWidth;
    out["display_height"] = t.dbDisplayHeight;
    const MP4_CODEC_FACTS& c = t.stCodec;
    // "codec" is written even when it stays empty, so readers find the key on every track, as they
    // do with "edits" and "matrix".
    Json codec = Json::object();
    if (c.dwConfig) {
        codec["config"] = FourCCJson(c.dwConfig);
        if (c.szProfile[0]) codec["profile"] = FieldText(c.szProfile);
        if (c.nProfile >= 0) codec["profile_number"] = c.nProfile;
        // The level's text depends on its number: with a negative number neither is written, and a
        // number without text appears alone.
        if (c.nLevel >= 0) {
            if (c.szLevel[0]) codec["level"] = FieldText(c.szLevel);
            codec["level_number"] = c.nLevel;
        }
        if (c.nTier >= 0) codec["tier"] = c.nTier ? "High" : "Main";
        if (c.nBitDepthLuma >= 0) codec["bit_depth"] = c.nBitDepthLuma;
        if (c.nChromaFormat >= 0) codec["chroma_format"] = ChromaText(c.nChromaFormat);
        if (c.nSampleRate >= 0) codec["sample_rate_hz"] = c.nSampleRate;
        if (c.nChannelConfig >= 0) codec["channel_configuration"] = c.nChannelConfig;
        if (c.bSbr) codec["sbr"] = true;
        if (c.bPs) codec["ps"] = true;
    }
    out["codec"] = codec;
    out["timescale"] = t.nMediaTimescale;
    out["media_duration_ticks"] = t.llMediaDuration;
    // Without a timescale there are no seconds to give, so the key is left out instead of dividing
    // by zero. The ticks above are there in any case.
    if (t.nMediaTimescale) out["media_duration_s"] = static_cast<double>(t.llMediaDuration) / t.nMediaTimescale;
    const std::string created = Iso8601From1904(t.llCreationTime);
    if (!created.empty()) out["creation_time"] = created;
    out["sample_count"] = t.nSampleCount;
    out["key_frame_count"] = t.nKeyFrameCount;
    out["all_key_frames"] = t.bAllKeyFrames != 0;
    out["sample_bytes"] = t.llSampleBytes;
    Json edits = Json::array();
    for (const MP4_EDIT& e : track.vEdits) {
        Json edit = {
            {"segment_duration_ticks", e.llSegmentDuration},
            {"segment_duration_s", movieTimescale ? static_cast<double>(e.llSegmentDuration) / movieTimescale : 0.0}};
        // An empty edit has no media time: it is marked instead of given -1.
        if (e.llMediaTime < 0)
            edit["empty"] = true;
        else
            edit["media_time_ticks"] = e.llMediaTime;
        // 16.16 fixed point again: 65536 is written as 1.0 and 32768 as 0.5.
        edit["media_rate"] = e.nMediaRate / 65536.0;
        edits.push_back(edit);
    }
    out["edits"] = edits;
    if (t.nChapterTrackID) out["chapter_track_id"] = t.nChapterTrackID;
    if (t.szStartTimecode[0]) {
        out["timecode"] = FieldText(t.szStartTimecode);
        out["timecode_frame_rate_fps"] = t.nTimecodeFrameRate;
    }
    // The handler type chooses the object, so a text or timecode track gets neither, even if
    // further facts were read for it.
    if (track.bHasMore && t.dwHandlerType == kVideoHandler) out["picture"] = PictureJson(track.stMore);
    if (track.bHasMore && t.dwHandlerType == kSoundHandler) out["sound"] = SoundJson(track.stMore);
    out["missing_samples"] = t.nMissingSamples;
    out["missing_bytes"] = t.llMissingBytes;
    // A negative time means that nothing is missing from a known point on. Zero is kept, since the
    // loss can begin with the first sample.
    if (t.llFirstMissingTime >= 0) out["first_missing_time_100ns"] = t.llFirstMissingTime;
    return out;
}

// Builds the file's own facts first, then tracks, chapters and tags. "compatible_brands", "tracks"
// and "chapters" are written even when empty, so a reader can loop over them without a test.
Json FileFactsJson(const FileFacts& facts) {
    const MP4_FILE_FACTS& f = facts.stFile;
    Json out = Json::object();
    if (f.dwMajorBrand) {
        out["major_brand"] = FourCCJson(f.dwMajorBrand);
        out["minor_version"] = f.nMinorVersion;
    }
    Json brands = Json::array();
    // The count may be higher than the number of brands the array holds, so the second test keeps
    // the index inside it.
    for (unsigned int i = 0; i < f.nCompatibleBrandCount && i < MP4_FACTS_MAX_BRANDS; ++i)
        brands.push_back(FourCCJson(f.arCompatibleBrands[i]));
    out["compatible_brands"] = brands;
    const std::string created = Iso8601From1904(f.llCreationTime), modified = Iso8601From1904(f.llModificationTime);
    // Iso8601From1904 returns an empty string for times that are unset or out of range, and no key
    // is written for them.
    if (!created.empty()) out["creation_time"] = created;
    if (!modified.empty()) out["modification_time"] = modified;
    out["movie_timescale"] = f.nMovieTimescale;
    out["movie_duration_ticks"] = f.llMovieDuration;
    if (f.nMovieTimescale) out["movie_duration_s"] = static_cast<double>(f.llMovieDuration) / f.nMovieTimescale;
    out["movie_header_offset"] = f.llMovieHeaderOffset;
    out["movie_header_size_bytes"] = f.llMovieHeaderSize;
    // Offset 0 would be a valid position, so absence is a negative number here.
    if (f.llFirstMediaDataOffset >= 0) out["first_media_data_offset"] = f.llFirstMediaDataOffset;
    out["movie_header_first"] = f.bMovieHeaderFirst != 0;
    out["compressed_movie_header"] = f.bCompressedMovieHeader != 0;
    out["fragmented"] = f.bFragmented != 0;
    out["fragment_count"] = f.nFragmentCount;
    out["file_size_bytes"] = f.llFileSize;
    const std::string encoder = WideToUtf8(f.szEncoder);
    if (!encoder.empty()) out["encoder"] = encoder;
    out["missing_samples"] = f.nMissingSamples;
    out["missing_bytes"] = f.llMissingBytes;
    if (f.llFirstMissingTime >= 0) out["first_missing_time_100ns"] = f.llFirstMissingTime;
    out["movie_header_cut"] = f.bMovieHeaderCut != 0;
    out["fragment_cut"] = f.bFragmentCut != 0;
    Json tracks = Json::array();
    for (const TrackFactsAndEdits& t : facts.vTracks) tracks.push_back(TrackFactsJson(t, f.nMovieTimescale));
    out["tracks"] = tracks;
    Json chapters = Json::array();
    for (const MP4_CHAPTER& c : facts.vChapters) {
        Json chapter = {{"start_100ns", c.llStart}};
        const std::string title = WideToUtf8(c.szTitle);
        // A chapter without a title keeps its start and source and only lacks the "title" key.
        if (!title.empty()) chapter["title"] = title;
        chapter["source"] = FourCCJson(c.dwSource);
        chapters.push_back(chapter);
    }
    out["chapters"] = chapters;
    // Writes into the finished object through the pointer, so it has to come before the return and
    // must not reuse a key set above.
    AddTagFactsJson(facts.stTags, &out);
    return out;
}

}  // namespace tool
