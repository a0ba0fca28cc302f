// The plug-in's facts extension (plugin/mp4_facts.h) as this program uses it: the entry
// points found by name, and everything they say about one open file read at once.
#pragma once

#include <string>
#include <vector>

#include "plugin/mp4_facts.h"
#include "tools/plugin_host.h"
#include "tools/tag_facts.h"
#include "tools/text.h"

namespace tool {

struct FactsApi {
    decltype(&Mp4GetFileFacts) pfnFile = nullptr;
    decltype(&Mp4GetTrackFacts) pfnTrack = nullptr;
    decltype(&Mp4GetEdit) pfnEdit = nullptr;
    decltype(&Mp4GetChapter) pfnChapter = nullptr;
    decltype(&Mp4GetBoxTree) pfnBoxTree = nullptr;
    decltype(&Mp4VisitBoxTree) pfnVisitBoxTree = nullptr;  // older plug-ins have only the array form
    decltype(&Mp4GetTrackFactsEx) pfnTrackEx = nullptr;    // older plug-ins lack picture and sound facts
    TagApi stTags;                                         // tags, cover art, protection
    // Null members for a plug-in without the extension.
    static FactsApi Find(const Plugin& plugin);
    bool HasFacts() const { return pfnFile && pfnTrack && pfnEdit && pfnChapter; }
};

struct TrackFactsAndEdits {
    MP4_TRACK_FACTS stFacts;
    std::vector<MP4_EDIT> vEdits;
    bool bHasMore = false;  // stMore was filled
    MP4_TRACK_FACTS2 stMore;
};

struct FileFacts {
    bool bValid = false;
    MP4_FILE_FACTS stFile;
    std::vector<TrackFactsAndEdits> vTracks;
    std::vector<MP4_CHAPTER> vChapters;
    TagFacts stTags;
};

FileFacts ReadFacts(const FactsApi& api, const DemuxFile& file);

// Whether the file lacks samples; if so, the warning on stderr.
bool WarnIfIncomplete(const std::string& path, const FileFacts& facts);

// Text forms shared by the commands.
std::string DurationText(double seconds);                 // h:mm:ss.mmm
std::string HostTimeText(long long hundredNs);            // h:mm:ss.mmm
std::string Iso8601From1904(unsigned long long seconds);  // 2024-01-02T03:04:05Z, empty for 0
std::string BytesText(long long bytes);                   // 1.50 MiB (1572864 bytes)
std::string BitRateText(double bitsPerSecond);            // 1 030 kb/s
std::string ChromaText(int chromaFormat);                 // 4:2:0
std::string SampleRateText(int hertz);                    // 22.05 kHz, 48 kHz, 800 Hz
// The codec as people name it, from the sample entry (a protected entry's original
// format), the configuration record and the host's codec code: "AVC", "HEVC", "AAC LC",
// "HE-AAC v2", "E-AC-3"; empty when neither names one.
std::string CodecName(unsigned int sampleEntry, unsigned int hostCode, const MP4_CODEC_FACTS* codec);
// The codec line: "AVC (avc1)", "AAC LC (mp4a)"; the FourCC alone when the codec has no name.
std::string CodecLine(unsigned int sampleEntry, unsigned int hostCode, const MP4_CODEC_FACTS* codec);
// "High@L3.1", "Main 10@L4@Main"; empty without a profile.
std::string ProfileText(const MP4_CODEC_FACTS& codec);
// What a handler holds: "video", "audio", "subtitles", "timecode"...; the FourCC otherwise.
std::string HandlerKind(unsigned int handler);
// A four-character code as people read it: "AAC " and "qt  " without their padding.
std::string CodeText(unsigned int fourcc);
std::string LanguageText(const MP4_TRACK_FACTS& track);  // "eng", "eng / en-US"
// "0:00:03.000 from media time 0:00:00.080", "empty for 0:00:01.000"
std::string EditText(const MP4_EDIT& edit, unsigned int movieTimescale, unsigned int mediaTimescale);

Json FileFactsJson(const FileFacts& facts);
// Names of the H.273 code points: as MediaInfo shows them (BT.2020, PQ, HLG) and as
// ffprobe prints them (bt2020, smpte2084, arib-std-b67); empty for values without one.
std::string PrimariesName(int value, bool ffprobeStyle);
std::string TransferName(int value, bool ffprobeStyle);
std::string MatrixName(int value, bool ffprobeStyle);
// The mastering display's primaries named when they are those of a known gamut.
std::string MasteringPrimariesName(const MP4_TRACK_FACTS2& more);
// ffprobe's form of the mastering display and light level side data.
Json PictureJson(const MP4_TRACK_FACTS2& more);
Json SoundJson(const MP4_TRACK_FACTS2& more);

Json TrackFactsJson(const TrackFactsAndEdits& track, unsigned int movieTimescale);

}  // namespace tool
