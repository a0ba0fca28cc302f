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

const unsigned int kVideoHandler = 0x65646976;  // vide
const unsigned int kSoundHandler = 0x6E756F73;  // soun

// An edit list or chapter list longer than this is shown only in part.
const unsigned int kMaxListed = 10000;

std::string Ascii(const char* text, size_t size) {
    std::string out;
    for (size_t i = 0; i < size && text[i]; ++i) out += text[i];
    return out;
}

template <size_t N>
std::string Ascii(const char (&text)[N]) {
    return Ascii(text, N);
}

}  // namespace

FactsApi FactsApi::Find(const Plugin& plugin) {
    FactsApi api;
    api.pfnFile = reinterpret_cast<decltype(&Mp4GetFileFacts)>(plugin.Symbol("Mp4GetFileFacts"));
    api.pfnTrack = reinterpret_cast<decltype(&Mp4GetTrackFacts)>(plugin.Symbol("Mp4GetTrackFacts"));
    api.pfnEdit = reinterpret_cast<decltype(&Mp4GetEdit)>(plugin.Symbol("Mp4GetEdit"));
    api.pfnChapter = reinterpret_cast<decltype(&Mp4GetChapter)>(plugin.Symbol("Mp4GetChapter"));
    api.pfnBoxTree = reinterpret_cast<decltype(&Mp4GetBoxTree)>(plugin.Symbol("Mp4GetBoxTree"));
    api.pfnVisitBoxTree = reinterpret_cast<decltype(&Mp4VisitBoxTree)>(plugin.Symbol("Mp4VisitBoxTree"));
    api.pfnTrackEx = reinterpret_cast<decltype(&Mp4GetTrackFactsEx)>(plugin.Symbol("Mp4GetTrackFactsEx"));
    return api;
}

FileFacts ReadFacts(const FactsApi& api, const DemuxFile& file) {
    FileFacts facts;
    if (!api.HasFacts() || !api.pfnFile(file.Handle(), &facts.stFile)) return facts;
    facts.bValid = true;
    for (unsigned int i = 0; i < facts.stFile.nTrackCount; ++i) {
        TrackFactsAndEdits track;
        if (!api.pfnTrack(file.Handle(), i, &track.stFacts)) continue;
        for (unsigned int e = 0; e < track.stFacts.nEditCount && e < kMaxListed; ++e) {
            MP4_EDIT edit;
            if (api.pfnEdit(file.Handle(), track.stFacts.nTrackID, e, &edit)) track.vEdits.push_back(edit);
        }
        track.stMore = MP4_TRACK_FACTS2{};
        track.stMore.cbSize = sizeof(MP4_TRACK_FACTS2);
        track.bHasMore = api.pfnTrackEx && api.pfnTrackEx(file.Handle(), track.stFacts.nTrackID, &track.stMore);
        facts.vTracks.push_back(track);
    }
    for (unsigned int c = 0; c < facts.stFile.nChapterCount && c < kMaxListed; ++c) {
        MP4_CHAPTER chapter;
        if (api.pfnChapter(file.Handle(), c, &chapter)) facts.vChapters.push_back(chapter);
    }
    return facts;
}

bool WarnIfIncomplete(const std::string& path, const FileFacts& facts) {
    if (!facts.bValid ||
        (facts.stFile.nMissingSamples == 0 && !facts.stFile.bMovieHeaderCut && !facts.stFile.bFragmentCut))
        return false;
    if (Quiet()) return true;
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
    if (!(seconds >= 0)) return "0:00:00.000";
    // Lengths come from the file: beyond any real one (or infinite) they are shown as
    // the most a clock of 100-ns units holds rather than converted past 64 bits.
    return HostTimeText(static_cast<long long>(std::min(seconds, 9.0e11) * 1e7 + 0.5));
}

std::string LanguageText(const MP4_TRACK_FACTS& track) {
    std::string language = track.szLanguage;
    if (track.szExtendedLanguage[0])
        language += (language.empty() ? "" : " / ") + std::string(track.szExtendedLanguage);
    return language;
}

std::string EditText(const MP4_EDIT& edit, unsigned int movieTimescale, unsigned int mediaTimescale) {
    double seconds = movieTimescale ? static_cast<double>(edit.llSegmentDuration) / movieTimescale : 0;
    if (edit.llMediaTime < 0) return fmt::format("empty for {}", DurationText(seconds));
    double from = mediaTimescale ? static_cast<double>(edit.llMediaTime) / mediaTimescale : 0;
    return fmt::format("{} from media time {}{}", DurationText(seconds), DurationText(from),
                       edit.nMediaRate == 0x10000 ? "" : fmt::format(" at rate {:.2f}", edit.nMediaRate / 65536.0));
}

std::string HostTimeText(long long t) {
    if (t < 0) return "-" + HostTimeText(-(t + 1));
    long long ms = t / 10000;
    return fmt::format("{}:{:02}:{:02}.{:03}", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
}

std::string Iso8601From1904(unsigned long long seconds) {
    if (seconds == 0 || seconds < kEpoch1904To1970 || seconds - kEpoch1904To1970 > 253402300799ULL) return {};
    std::time_t unix = static_cast<std::time_t>(seconds - kEpoch1904To1970);
    std::tm utc{};
    gmtime_r(&unix, &utc);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string BytesText(long long bytes) {
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return fmt::format("{} bytes", bytes);
    double value = static_cast<double>(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return fmt::format("{:.2f} {} ({} bytes)", value, units[unit], bytes);
}

std::string BitRateText(double bps) {
    if (bps >= 10e6) return fmt::format("{:.1f} Mb/s", bps / 1e6);
    if (bps >= 1000) return fmt::format("{:.0f} kb/s", bps / 1000);
    return fmt::format("{:.0f} b/s", bps);
}

std::string ChromaText(int chroma) {
    switch (chroma) {
        case 0: return "4:0:0";
        case 1: return "4:2:0";
        case 2: return "4:2:2";
        case 3: return "4:4:4";
        default: return {};
    }
}

namespace {

struct CodeName {
    int value;
    const char* person;
    const char* ffprobe;
};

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

template <size_t N>
std::string NameOf(const CodeName (&table)[N], int value, bool ffprobeStyle) {
    for (const CodeName& row : table)
        if (row.value == value) return ffprobeStyle ? row.ffprobe : row.person;
    return {};
}

// ffprobe's "a/b" of a chromaticity or luminance: the box's units as denominators.
std::string Ratio(unsigned int value, unsigned int units) { return fmt::format("{}/{}", value, units); }

}  // namespace

std::string PrimariesName(int value, bool ffprobeStyle) { return NameOf(kPrimaries, value, ffprobeStyle); }
std::string TransferName(int value, bool ffprobeStyle) { return NameOf(kTransfers, value, ffprobeStyle); }
std::string MatrixName(int value, bool ffprobeStyle) { return NameOf(kMatrices, value, ffprobeStyle); }

std::string MasteringPrimariesName(const MP4_TRACK_FACTS2& m) {
    // Green, blue, red and the white point, in units of 0.00002, within 0.0005 of each.
    struct Gamut {
        const char* name;
        unsigned int xy[8];
    };
    static const Gamut kGamuts[] = {
        {"BT.709", {15000, 30000, 7500, 3000, 32000, 16500, 15635, 16450}},
        {"BT.2020", {8500, 39850, 6550, 2300, 35400, 14600, 15635, 16450}},
        {"Display P3", {13250, 34500, 7500, 3000, 34000, 16000, 15635, 16450}},
        {"DCI P3", {13250, 34500, 7500, 3000, 34000, 16000, 15700, 17550}},
    };
    const unsigned int given[8] = {m.arDisplayPrimaries[0][0], m.arDisplayPrimaries[0][1], m.arDisplayPrimaries[1][0],
                                   m.arDisplayPrimaries[1][1], m.arDisplayPrimaries[2][0], m.arDisplayPrimaries[2][1],
                                   m.arWhitePoint[0],          m.arWhitePoint[1]};
    for (const Gamut& gamut : kGamuts) {
        bool near = true;
        for (int i = 0; i < 8; ++i)
            near = near && (given[i] > gamut.xy[i] ? given[i] - gamut.xy[i] : gamut.xy[i] - given[i]) <= 25;
        if (near) return gamut.name;
    }
    return {};
}

Json PictureJson(const MP4_TRACK_FACTS2& m) {
    Json out = Json::object();
    if (m.dwColourType) {
        Json colour = {{"type", FourCCJson(m.dwColourType)}};
        if (m.nColourPrimaries >= 0) {
            colour["primaries"] = m.nColourPrimaries;
            colour["transfer"] = m.nTransferCharacteristics;
            colour["matrix"] = m.nMatrixCoefficients;
            std::string name = PrimariesName(m.nColourPrimaries, true);
            if (!name.empty()) colour["color_primaries"] = name;
            name = TransferName(m.nTransferCharacteristics, true);
            if (!name.empty()) colour["color_transfer"] = name;
            name = MatrixName(m.nMatrixCoefficients, true);
            if (!name.empty()) colour["color_space"] = name;
        }
        if (m.nFullRange >= 0) colour["color_range"] = m.nFullRange ? "pc" : "tv";
        if (m.nIccProfileBytes) colour["icc_profile_bytes"] = m.nIccProfileBytes;
        out["colour"] = colour;
    }
    if (m.bMasteringDisplay) {
        const char* names[3] = {"green", "blue", "red"};
        Json display = Json::object();
        for (int i = 0; i < 3; ++i) {
            display[std::string(names[i]) + "_x"] = Ratio(m.arDisplayPrimaries[i][0], 50000);
            display[std::string(names[i]) + "_y"] = Ratio(m.arDisplayPrimaries[i][1], 50000);
        }
        display["white_point_x"] = Ratio(m.arWhitePoint[0], 50000);
        display["white_point_y"] = Ratio(m.arWhitePoint[1], 50000);
        display["min_luminance"] = Ratio(m.nMinLuminance, 10000);
        display["max_luminance"] = Ratio(m.nMaxLuminance, 10000);
        std::string gamut = MasteringPrimariesName(m);
        if (!gamut.empty()) display["primaries_name"] = gamut;
        out["mastering_display"] = display;
    }
    if (m.bContentLightLevel)
        out["content_light_level"] = {{"max_content", m.nMaxContentLight}, {"max_average", m.nMaxFrameAverageLight}};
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
    if (m.bSphericalXml) {
        Json xml = Json::object();
        if (m.nXmlSpherical >= 0) xml["spherical"] = m.nXmlSpherical == 1;
        if (m.nXmlStitched >= 0) xml["stitched"] = m.nXmlStitched == 1;
        if (m.szXmlProjection[0]) xml["projection_type"] = m.szXmlProjection;
        if (m.nXmlStereoMode >= 0) xml["stereo_mode"] = m.nXmlStereoMode;
        out["spherical_v1"] = xml;
    }
    if (m.bBitRateBox)
        out["bit_rate_box"] = {
            {"buffer_size", m.nBufferSize}, {"max_bit_rate", m.nMaxBitRate}, {"avg_bit_rate", m.nAvgBitRate}};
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
    if (!vui.empty()) out["parameter_sets"] = vui;
    if (m.bColourMismatch) out["colour_mismatch"] = true;
    return out;
}

Json SoundJson(const MP4_TRACK_FACTS2& m) {
    Json out = Json::object();
    if (m.dwLayoutSource) {
        out["layout_source"] = FourCCJson(m.dwLayoutSource);
        out["layout_channels"] = m.nLayoutChannels;
        if (m.llChannelMask) {
            out["channel_mask"] = m.llChannelMask;
            out["channel_layout"] = std::string(m.szChannelLayout);
            out["channel_positions"] = std::string(m.szChannelPositions);
        }
    }
    if (m.llPrimingSamples >= 0) out["priming_samples"] = m.llPrimingSamples;
    if (m.llPaddingSamples >= 0) out["padding_samples"] = m.llPaddingSamples;
    if (m.llItunesPriming >= 0)
        out["itunes_gapless"] = {{"priming_samples", m.llItunesPriming},
                                 {"padding_samples", m.llItunesPadding},
                                 {"samples", m.llItunesSamples}};
    if (m.bSphericalXml) {
        Json xml = Json::object();
        if (m.nXmlSpherical >= 0) xml["spherical"] = m.nXmlSpherical == 1;
        if (m.nXmlStitched >= 0) xml["stitched"] = m.nXmlStitched == 1;
        if (m.szXmlProjection[0]) xml["projection_type"] = m.szXmlProjection;
        if (m.nXmlStereoMode >= 0) xml["stereo_mode"] = m.nXmlStereoMode;
        out["spherical_v1"] = xml;
    }
    if (m.bBitRateBox)
        out["bit_rate_box"] = {
            {"buffer_size", m.nBufferSize}, {"max_bit_rate", m.nMaxBitRate}, {"avg_bit_rate", m.nAvgBitRate}};
    return out;
}

Json TrackFactsJson(const TrackFactsAndEdits& track, unsigned int movieTimescale) {
    const MP4_TRACK_FACTS& t = track.stFacts;
    Json out = {{"id", t.nTrackID},
                {"handler", FourCCJson(t.dwHandlerType)},
                {"handler_name", WideToUtf8(t.szHandlerName)},
                {"language", Ascii(t.szLanguage)},
                {"extended_language", Ascii(t.szExtendedLanguage)},
                {"enabled", (t.nTrackFlags & 1) != 0},
                {"sample_entry", FourCCJson(t.dwSampleEntry)}};
    if (t.dwOriginalFormat) {
        out["original_format"] = FourCCJson(t.dwOriginalFormat);
        out["protection_scheme"] = FourCCJson(t.dwProtectionScheme);
    }
    out["matrix"] = Json::array();
    for (int value : t.arMatrix) out["matrix"].push_back(value);
    out["rotation"] = t.nRotation;
    out["flipped"] = t.bFlipped != 0;
    out["display_width"] = t.dbDisplayWidth;
    out["display_height"] = t.dbDisplayHeight;
    const MP4_CODEC_FACTS& c = t.stCodec;
    Json codec = Json::object();
    if (c.dwConfig) {
        codec["config"] = FourCCJson(c.dwConfig);
        codec["profile"] = Ascii(c.szProfile);
        codec["profile_number"] = c.nProfile;
        if (c.nLevel >= 0) codec["level"] = Ascii(c.szLevel), codec["level_number"] = c.nLevel;
        if (c.nTier >= 0) codec["tier"] = c.nTier ? "High" : "Main";
        if (c.nBitDepthLuma >= 0) codec["bit_depth"] = c.nBitDepthLuma;
        if (c.nChromaFormat >= 0) codec["chroma_format"] = ChromaText(c.nChromaFormat);
        if (c.nSampleRate >= 0) codec["sample_rate"] = c.nSampleRate;
        if (c.nChannelConfig >= 0) codec["channel_configuration"] = c.nChannelConfig;
        if (c.bSbr) codec["sbr"] = true;
        if (c.bPs) codec["ps"] = true;
    }
    out["codec"] = codec;
    out["timescale"] = t.nMediaTimescale;
    out["media_duration"] = t.llMediaDuration;
    out["creation_time"] = Iso8601From1904(t.llCreationTime);
    out["sample_count"] = t.nSampleCount;
    out["key_frame_count"] = t.nKeyFrameCount;
    out["all_key_frames"] = t.bAllKeyFrames != 0;
    out["sample_bytes"] = t.llSampleBytes;
    Json edits = Json::array();
    for (const MP4_EDIT& e : track.vEdits)
        edits.push_back(
            {{"segment_duration", e.llSegmentDuration},
             {"segment_seconds", movieTimescale ? static_cast<double>(e.llSegmentDuration) / movieTimescale : 0.0},
             {"media_time", e.llMediaTime},
             {"media_rate", e.nMediaRate / 65536.0}});
    out["edits"] = edits;
    if (t.nChapterTrackID) out["chapter_track"] = t.nChapterTrackID;
    if (t.szStartTimecode[0]) {
        out["timecode"] = Ascii(t.szStartTimecode);
        out["timecode_frame_rate"] = t.nTimecodeFrameRate;
    }
    if (track.bHasMore && t.dwHandlerType == kVideoHandler) out["picture"] = PictureJson(track.stMore);
    if (track.bHasMore && t.dwHandlerType == kSoundHandler) out["sound"] = SoundJson(track.stMore);
    out["missing_samples"] = t.nMissingSamples;
    out["missing_bytes"] = t.llMissingBytes;
    out["first_missing_time"] = t.llFirstMissingTime;
    return out;
}

Json FileFactsJson(const FileFacts& facts) {
    const MP4_FILE_FACTS& f = facts.stFile;
    Json brands = Json::array();
    for (unsigned int i = 0; i < f.nCompatibleBrandCount && i < MP4_FACTS_MAX_BRANDS; ++i)
        brands.push_back(FourCCJson(f.arCompatibleBrands[i]));
    Json out = {{"major_brand", FourCCJson(f.dwMajorBrand)},
                {"minor_version", f.nMinorVersion},
                {"compatible_brands", brands},
                {"creation_time", Iso8601From1904(f.llCreationTime)},
                {"modification_time", Iso8601From1904(f.llModificationTime)},
                {"movie_timescale", f.nMovieTimescale},
                {"movie_duration", f.llMovieDuration},
                {"movie_header_offset", f.llMovieHeaderOffset},
                {"movie_header_size", f.llMovieHeaderSize},
                {"movie_header_first", f.bMovieHeaderFirst != 0},
                {"compressed_movie_header", f.bCompressedMovieHeader != 0},
                {"fragmented", f.bFragmented != 0},
                {"fragments", f.nFragmentCount},
                {"file_size", f.llFileSize},
                {"encoder", WideToUtf8(f.szEncoder)},
                {"missing_samples", f.nMissingSamples},
                {"missing_bytes", f.llMissingBytes},
                {"first_missing_time", f.llFirstMissingTime},
                {"movie_header_cut", f.bMovieHeaderCut != 0},
                {"fragment_cut", f.bFragmentCut != 0}};
    Json tracks = Json::array();
    for (const TrackFactsAndEdits& t : facts.vTracks) tracks.push_back(TrackFactsJson(t, f.nMovieTimescale));
    out["tracks"] = tracks;
    Json chapters = Json::array();
    for (const MP4_CHAPTER& c : facts.vChapters)
        chapters.push_back(
            {{"start", c.llStart}, {"title", WideToUtf8(c.szTitle)}, {"source", FourCCJson(c.dwSource)}});
    out["chapters"] = chapters;
    return out;
}

}  // namespace tool
