// mp4demux info: what the plug-in's media-info object says about each file.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "host/streams.h"
#include "info/media_info_ids.h"
#include "info/media_info_interfaces.h"
#include "tools/com_ptr.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/input.h"
#include "tools/text.h"

namespace tool {

namespace {

// What the objects expose, read once; both output forms print from it.
struct StreamFacts {
    bool bVideo = false;  // from the program's video list, else its audio list
    unsigned int dwType = 0, dwID = 0, dwFourCC = 0;
    std::string szName, szDescription;
    int nState = 0;
    double dbLength = 0;
    unsigned int dwBitRate = 0;
    long long llStartPTS = 0, llPTSOffset = 0;
    bool bHasPicture = false;
    ZorVideoInfo stPicture = {};
    bool bHasSound = false;
    AudioInfo stSound = {};
};

struct SubPictureFacts {
    unsigned int dwType = 0, dwID = 0, dwFourCC = 0;
    std::string szLanguage, szDescription;
};

struct ProgramFacts {
    unsigned int dwNumber = 0, dwID = 0, dwBitrate = 0, dwReferenceStream = 0;
    double dbLength = 0;
    std::vector<StreamFacts> vStreams;
    std::vector<SubPictureFacts> vSubPictures;
};

struct MetaField {
    const char* szKey;
    HRESULT (IMetaDataInfo::*pfnGet)(wchar_t**);
};

const MetaField kMetaFields[] = {
    {"artist", &IMetaDataInfo::GetArtist},       {"title", &IMetaDataInfo::GetTitle},
    {"track", &IMetaDataInfo::GetTrackNumber},   {"album", &IMetaDataInfo::GetAlbum},
    {"date", &IMetaDataInfo::GetDate},           {"genre", &IMetaDataInfo::GetGenre},
    {"publisher", &IMetaDataInfo::GetPublisher},
};
const size_t kMetaCount = sizeof(kMetaFields) / sizeof(kMetaFields[0]);

struct MediaFacts {
    unsigned int dwFourCC = 0;
    std::string szFormat, szDescription;
    double dbLength = 0;
    unsigned int dwBitrate = 0;
    bool bHasMetadata = false;
    std::string arMeta[kMetaCount];
    std::vector<ProgramFacts> vPrograms;
};

StreamFacts ReadStream(IStreamInfo* stream, bool video) {
    StreamFacts facts;
    facts.bVideo = video;
    facts.dwType = stream->GetType();
    facts.dwID = stream->GetID();
    facts.dwFourCC = stream->GetFourCC();
    facts.szName = TextOf(stream, &IStreamInfo::GetName);
    facts.szDescription = TextOf(stream, &IStreamInfo::GetDescription);
    facts.nState = stream->GetState();
    facts.dbLength = stream->GetLength();
    facts.dwBitRate = stream->GetBitRate();
    facts.llStartPTS = stream->GetStartPTS();
    facts.llPTSOffset = stream->GetPTSOffset();
    if (const ZorVideoInfo* picture = stream->GetVideoInfo(); video && picture) {
        facts.bHasPicture = true;
        facts.stPicture = *picture;
    }
    if (const AudioInfo* sound = stream->GetAudioInfo(); !video && sound) {
        facts.bHasSound = true;
        facts.stSound = *sound;
    }
    return facts;
}

void ReadStreams(IStreamInfos* list, bool video, std::vector<StreamFacts>* out) {
    for (int i = 0; list && i < list->GetCount(); ++i) {
        ComPtr<IStreamInfo> stream;
        if (SUCCEEDED(list->GetItem(i, stream.Out())) && stream) out->push_back(ReadStream(stream.Get(), video));
    }
}

ProgramFacts ReadProgram(IProgramInfo* program) {
    ProgramFacts facts;
    facts.dwNumber = program->GetNumber();
    facts.dwID = program->GetID();
    facts.dbLength = program->GetMediaLength();
    facts.dwBitrate = program->GetBitrate();
    facts.dwReferenceStream = program->GetTimeStampReferenceStreamID();

    ComPtr<IStreamInfos> video;
    if (SUCCEEDED(program->GetVideoStreamInfos(video.Out()))) ReadStreams(video.Get(), true, &facts.vStreams);
    ComPtr<IStreamInfos> audio;
    if (SUCCEEDED(program->GetAudioStreamInfos(audio.Out()))) ReadStreams(audio.Get(), false, &facts.vStreams);

    ComPtr<ISubPicStreamInfos> subPictures;
    if (SUCCEEDED(program->GetSubPicStreamInfos(subPictures.Out())) && subPictures) {
        for (int i = 0; i < subPictures->GetCount(); ++i) {
            ComPtr<ISubPicStreamInfo> stream;
            if (!SUCCEEDED(subPictures->GetItem(i, stream.Out())) || !stream) continue;
            facts.vSubPictures.push_back({stream->GetType(), stream->GetID(), stream->GetFourCC(),
                                          TextOf(stream.Get(), &ISubPicStreamInfo::GetLanguage),
                                          TextOf(stream.Get(), &ISubPicStreamInfo::GetDescription)});
        }
    }
    return facts;
}

MediaFacts ReadMedia(IMediaInfo* media) {
    MediaFacts facts;
    facts.dwFourCC = media->GetFourCC();
    facts.szFormat = TextOf(media, &IMediaInfo::GetFileName);
    facts.szDescription = TextOf(media, &IMediaInfo::GetDescription);
    facts.dbLength = media->GetMediaLength();
    facts.dwBitrate = media->GetBitrate();

    ComPtr<IMetaDataInfo> tags;
    if (SUCCEEDED(media->QueryInterface(IID_IMetaDataInfo, reinterpret_cast<void**>(tags.Out()))) && tags) {
        facts.bHasMetadata = true;
        for (size_t i = 0; i < kMetaCount; ++i) facts.arMeta[i] = TextOf(tags.Get(), kMetaFields[i].pfnGet);
    }

    ComPtr<IProgramInfos> programs;
    if (SUCCEEDED(media->GetIPrograms(programs.Out())) && programs) {
        for (int i = 0; i < programs->GetCount(); ++i) {
            ComPtr<IProgramInfo> program;
            if (SUCCEEDED(programs->GetItem(i, program.Out())) && program)
                facts.vPrograms.push_back(ReadProgram(program.Get()));
        }
    }
    return facts;
}

Json StreamJson(const StreamFacts& s) {
    Json out = {{"type", StreamTypeName(s.dwType)},
                {"id", s.dwID},
                {"fourcc", FourCCJson(s.dwFourCC)},
                {"name", s.szName},
                {"description", s.szDescription},
                {"state", s.nState},
                {"length", s.dbLength},
                {"bitrate", s.dwBitRate},
                {"start_pts", s.llStartPTS},
                {"pts_offset", s.llPTSOffset}};
    if (s.bHasPicture) {
        out["width"] = s.stPicture.nWidth;
        out["height"] = s.stPicture.nHeight;
        out["frame_rate"] = s.stPicture.dbFrameRate;  // not finite: null
        out["frame_count"] = s.stPicture.nFrameCount;
        out["depth"] = s.stPicture.nDepth;
    }
    if (s.bHasSound) {
        out["sample_rate"] = s.stSound.nSampleRate;
        out["channels"] = s.stSound.nChannels;
        out["bits_per_sample"] = s.stSound.nBitsPerSample;
        out["bytes_per_second"] = s.stSound.nAvgBytesPerSec;
    }
    return out;
}

Json MediaJson(const std::string& path, const MediaFacts& media) {
    Json metadata = Json::object();
    if (media.bHasMetadata)
        for (size_t i = 0; i < kMetaCount; ++i) metadata[kMetaFields[i].szKey] = media.arMeta[i];

    Json programs = Json::array();
    for (const ProgramFacts& p : media.vPrograms) {
        Json video = Json::array(), audio = Json::array(), subPictures = Json::array();
        for (const StreamFacts& s : p.vStreams) (s.bVideo ? video : audio).push_back(StreamJson(s));
        for (const SubPictureFacts& s : p.vSubPictures)
            subPictures.push_back({{"type", StreamTypeName(s.dwType)},
                                   {"id", s.dwID},
                                   {"fourcc", FourCCJson(s.dwFourCC)},
                                   {"language", s.szLanguage},
                                   {"description", s.szDescription}});
        programs.push_back({{"number", p.dwNumber},
                            {"id", p.dwID},
                            {"length", p.dbLength},
                            {"bitrate", p.dwBitrate},
                            {"time_stamp_reference_stream", p.dwReferenceStream},
                            {"video", video},
                            {"audio", audio},
                            {"subpictures", subPictures}});
    }
    return {{"file", path},
            {"fourcc", FourCCJson(media.dwFourCC)},
            {"format", media.szFormat},
            {"description", media.szDescription},
            {"length", media.dbLength},
            {"bitrate", media.dwBitrate},
            {"metadata", metadata},
            {"programs", programs}};
}

const unsigned int kAv1Config = 0x43317661;     // av1C
const unsigned int kVideoHandler = 0x65646976;  // vide
const unsigned int kSoundHandler = 0x6E756F73;  // soun

// A four-character code as people read it: "AAC " and "qt  " without their padding.
std::string CodeText(unsigned int fourcc) {
    std::string code = FourCCText(fourcc);
    code.erase(code.find_last_not_of(' ') + 1);
    return code;
}

// "Key : value" lines in the manner of MediaInfo. Values hold texts from the file (tags,
// names, chapter titles), escaped so that they cannot drive the terminal or forge lines.
void Line(const std::string& key, const std::string& value) {
    if (!value.empty()) fmt::print("{:<28}: {}\n", key, TerminalText(value));
}

std::string Plural(long long count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

const TrackFactsAndEdits* TrackOf(const FileFacts& facts, unsigned int id) {
    for (const TrackFactsAndEdits& t : facts.vTracks)
        if (t.stFacts.nTrackID == id) return &t;
    return nullptr;
}

std::string HandlerText(const MP4_TRACK_FACTS& t) {
    std::string name = WideToUtf8(t.szHandlerName);
    return CodeText(t.dwHandlerType) + (name.empty() ? "" : " \"" + name + "\"");
}

std::string ProfileText(const MP4_CODEC_FACTS& c) {
    if (!c.dwConfig || !c.szProfile[0]) return {};
    std::string text = c.szProfile;
    if (c.szLevel[0]) text += std::string("@L") + c.szLevel;
    if (c.nTier >= 0 && c.dwConfig != kAv1Config) text += c.nTier ? "@High" : "@Main";
    return text;
}

// 4 decimals at most, trailing zeros dropped: 0.0050, 1000.
std::string Luminance(unsigned int tenThousandths) {
    std::string text = fmt::format("{:.4f}", tenThousandths / 10000.0);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// The sample entry's picture boxes, named as MediaInfo names them.
std::string ColourText(int primaries, int transfer, int matrix) {
    auto named = [](const std::string& name, int value) {
        return name.empty() ? fmt::format("{} (unnamed)", value) : name;
    };
    return named(PrimariesName(primaries, false), primaries) + ", " + named(TransferName(transfer, false), transfer) +
           ", " + named(MatrixName(matrix, false), matrix);
}

// The codec a Dolby Vision track's base layer is coded in, by its sample entry.
std::string BaseLayerCodec(unsigned int sampleEntry) {
    std::string entry = FourCCText(sampleEntry);
    if (entry == "hvc1" || entry == "hev1" || entry == "dvh1" || entry == "dvhe") return "HEVC (" + entry + ")";
    if (entry == "avc1" || entry == "avc3" || entry == "dva1" || entry == "dvav") return "AVC (" + entry + ")";
    if (entry == "av01" || entry == "dav1") return "AV1 (" + entry + ")";
    return {};
}

void PrintPicture(const MP4_TRACK_FACTS2& m, const std::string& baseLayer) {
    auto named = [](const std::string& name, int value) {
        return name.empty() ? fmt::format("{} (unnamed)", value) : name;
    };
    // Without a colr box the parameter sets' description is the one in force.
    const bool fromBox = m.nColourPrimaries >= 0;
    const int primaries = fromBox ? m.nColourPrimaries : m.nVuiPrimaries;
    const int transfer = fromBox ? m.nTransferCharacteristics : m.nVuiTransfer;
    const int matrix = fromBox ? m.nMatrixCoefficients : m.nVuiMatrix;
    const int fullRange = m.nFullRange >= 0 ? m.nFullRange : m.nVuiFullRange;
    if (primaries >= 0) {
        Line("Color primaries", named(PrimariesName(primaries, false), primaries));
        Line("Transfer characteristics", named(TransferName(transfer, false), transfer));
        Line("Matrix coefficients", named(MatrixName(matrix, false), matrix));
        Line("Color description from",
             fromBox ? (m.nVuiPrimaries >= 0 ? "colr box and parameter sets" : "colr box") : "parameter sets");
    }
    if (fullRange >= 0) Line("Color range", fullRange ? "Full" : "Limited");
    if (m.bColourMismatch)
        Line("Warning", fmt::format("the colr box says {} ({} range), the parameter sets {} ({} range)",
                                    ColourText(m.nColourPrimaries, m.nTransferCharacteristics, m.nMatrixCoefficients),
                                    m.nFullRange == 1   ? "full"
                                    : m.nFullRange == 0 ? "limited"
                                                        : "unknown",
                                    ColourText(m.nVuiPrimaries, m.nVuiTransfer, m.nVuiMatrix),
                                    m.nVuiFullRange == 1   ? "full"
                                    : m.nVuiFullRange == 0 ? "limited"
                                                           : "unknown"));
    if (m.nIccProfileBytes) Line("Color profile", fmt::format("ICC, {}", BytesText(m.nIccProfileBytes)));
    if (m.bMasteringDisplay) {
        std::string gamut = MasteringPrimariesName(m);
        Line("Mastering display primaries",
             gamut.empty() ? fmt::format("R: x={:.5f} y={:.5f}, G: x={:.5f} y={:.5f}, B: x={:.5f} y={:.5f}, "
                                         "White point: x={:.5f} y={:.5f}",
                                         m.arDisplayPrimaries[2][0] / 50000.0, m.arDisplayPrimaries[2][1] / 50000.0,
                                         m.arDisplayPrimaries[0][0] / 50000.0, m.arDisplayPrimaries[0][1] / 50000.0,
                                         m.arDisplayPrimaries[1][0] / 50000.0, m.arDisplayPrimaries[1][1] / 50000.0,
                                         m.arWhitePoint[0] / 50000.0, m.arWhitePoint[1] / 50000.0)
                           : gamut);
        Line("Mastering display luminance",
             fmt::format("min: {} cd/m2, max: {} cd/m2", Luminance(m.nMinLuminance), Luminance(m.nMaxLuminance)));
    }
    if (m.bContentLightLevel) {
        Line("MaxCLL", fmt::format("{} cd/m2", m.nMaxContentLight));
        Line("MaxFALL", fmt::format("{} cd/m2", m.nMaxFrameAverageLight));
    }
    if (m.nPixelAspectH)
        Line("Pixel aspect ratio", fmt::format("{}:{} ({:.3f})", m.nPixelAspectH, m.nPixelAspectV,
                                               static_cast<double>(m.nPixelAspectH) / m.nPixelAspectV));
    if (m.nDisplayAspectNum)
        Line("Display aspect ratio", fmt::format("{}:{} ({:.3f})", m.nDisplayAspectNum, m.nDisplayAspectDen,
                                                 static_cast<double>(m.nDisplayAspectNum) / m.nDisplayAspectDen));
    if (m.bCleanAperture)
        Line("Clean aperture", fmt::format("{:g}x{:g} pixels, centre offset {:g},{:g}", m.dbCleanWidth, m.dbCleanHeight,
                                           m.dbCleanOffsetX, m.dbCleanOffsetY));
    if (m.nFields == 1) Line("Scan type", "Progressive");
    if (m.nFields == 2)
        // QuickTime's detail 9 and 14 say which field's lines come first (MediaInfo's reading:
        // top, bottom); ffprobe reads them as coding and display orders (tb, bt).
        Line("Scan type", fmt::format("Interlaced, {} field first (fiel detail {})",
                                      m.nFieldDetail == 6 || m.nFieldDetail == 14 ? "bottom" : "top", m.nFieldDetail));
    if (m.dwDolbyVision) {
        // dv_bl_signal_compatibility_id: what a player without Dolby Vision shows of the base layer.
        static const char* const kCompatibility[] = {"none", "HDR10", "SDR", nullptr, "HLG", nullptr, "Blu-ray HDR10"};
        const char* compatible = m.nDvCompatibilityId < 7 ? kCompatibility[m.nDvCompatibilityId] : nullptr;
        std::string layers =
            std::string(m.bDvRpu ? "RPU" : "") + (m.bDvEnhancementLayer ? "+EL" : "") + (m.bDvBaseLayer ? "+BL" : "");
        Line("HDR format",
             fmt::format("Dolby Vision, version {}.{}, profile {}, level {}, {}, compatibility {} ({}, "
                         "{})",
                         m.nDvVersionMajor, m.nDvVersionMinor, m.nDvProfile, m.nDvLevel, layers,
                         compatible ? compatible : "reserved", m.nDvCompatibilityId, CodeText(m.dwDolbyVision)));
        if (!baseLayer.empty() && m.bDvBaseLayer) Line("Base layer", baseLayer);
    } else if (m.bMasteringDisplay && m.nTransferCharacteristics == 16) {
        Line("HDR format", m.bContentLightLevel ? "SMPTE ST 2086, HDR10 compatible" : "SMPTE ST 2086");
    }
    static const char* const kStereoModes[] = {"Mono", "Top-bottom", "Left-right", "Custom"};
    if (m.nStereoMode >= 0 && m.nStereoMode < 4) Line("Stereo mode", kStereoModes[m.nStereoMode]);
    if (m.bSpherical) Line("Spherical", m.dwProjection ? "Projection " + CodeText(m.dwProjection) : "Yes");
    if (m.bSphericalXml)
        Line("Spherical (V1 XML)",
             fmt::format("{}{}{}{}", m.nXmlSpherical == 0 ? "No" : "Yes", m.szXmlProjection[0] ? ", " : "",
                         m.szXmlProjection, m.nXmlStitched == 1 ? ", stitched" : "") +
                 (m.nXmlStereoMode >= 0 && m.nXmlStereoMode < 3 ? std::string(", ") + kStereoModes[m.nXmlStereoMode]
                                                                : std::string()));
}

void PrintSound(const MP4_TRACK_FACTS2& m) {
    if (m.llChannelMask) {
        Line("Channel layout",
             fmt::format("{} ({}, from {})", m.szChannelLayout, m.szChannelPositions, CodeText(m.dwLayoutSource)));
    } else if (m.dwLayoutSource) {
        Line("Channel layout", fmt::format("{} unplaced (from {})", Plural(m.nLayoutChannels, "channel", "channels"),
                                           CodeText(m.dwLayoutSource)));
    }
    if (m.llPrimingSamples >= 0)
        Line("Gapless (edit list)",
             fmt::format("{} priming, {} padding samples", m.llPrimingSamples, std::max(m.llPaddingSamples, 0LL)));
    if (m.llItunesPriming >= 0)
        Line("Gapless (iTunSMPB)", fmt::format("{} priming, {} padding of {} samples", m.llItunesPriming,
                                               m.llItunesPadding, m.llItunesSamples));
}

void PrintTrackFacts(const TrackFactsAndEdits& track, const FileFacts& facts) {
    const MP4_TRACK_FACTS& t = track.stFacts;
    const MP4_CODEC_FACTS& c = t.stCodec;
    Line("Format profile", ProfileText(c));
    if (c.dwConfig && c.nBitDepthLuma > 0) Line("Bit depth", Plural(c.nBitDepthLuma, "bit", "bits"));
    if (c.dwConfig) Line("Chroma subsampling", ChromaText(c.nChromaFormat));
    if (track.bHasMore && t.dwHandlerType == kVideoHandler) PrintPicture(track.stMore, BaseLayerCodec(t.dwSampleEntry));
    if (track.bHasMore && t.dwHandlerType == kSoundHandler) PrintSound(track.stMore);
    if (track.bHasMore && track.stMore.bBitRateBox && track.stMore.nMaxBitRate)
        Line("Maximum bit rate (btrt)", BitRateText(track.stMore.nMaxBitRate));
    if (t.dbDisplayWidth > 0 && t.dbDisplayHeight > 0)
        Line("Display size", fmt::format("{:g}x{:g} pixels", t.dbDisplayWidth, t.dbDisplayHeight));
    if (t.nRotation || t.bFlipped) Line("Rotation", fmt::format("{}°{}", t.nRotation, t.bFlipped ? " (mirrored)" : ""));
    Line("Language", LanguageText(t));
    Line("Handler", HandlerText(t));
    if (t.dwOriginalFormat)
        Line("Encryption", FourCCText(t.dwProtectionScheme) + " (protects " + FourCCText(t.dwOriginalFormat) + ")");
    Line("Samples", fmt::format("{}, {}", t.nSampleCount,
                                t.bAllKeyFrames ? std::string("all key frames")
                                                : Plural(t.nKeyFrameCount, "key frame", "key frames")));
    Line("Stream size", BytesText(static_cast<long long>(t.llSampleBytes)));
    for (size_t e = 0; e < track.vEdits.size(); ++e)
        Line(e == 0 ? "Edit list" : "", EditText(track.vEdits[e], facts.stFile.nMovieTimescale, t.nMediaTimescale));
    Line("Time code of first frame", t.szStartTimecode);
    if (t.nMissingSamples)
        Line("Missing", fmt::format("{} samples, {} bytes, from {}", t.nMissingSamples, t.llMissingBytes,
                                    HostTimeText(t.llFirstMissingTime)));
}

void PrintStream(const StreamFacts& s, int number, const FileFacts& facts) {
    fmt::print("\n{} #{}\n", s.bVideo ? "Video" : "Audio", number);
    Line("ID", std::to_string(s.dwID));
    Line("Format", CodeText(s.dwFourCC) + (s.szName.empty() ? "" : " (" + s.szName + ")"));
    Line("Duration", DurationText(s.dbLength));
    if (s.dwBitRate) Line("Bit rate", BitRateText(s.dwBitRate));
    if (s.bHasPicture) {
        Line("Width", Plural(s.stPicture.nWidth, "pixel", "pixels"));
        Line("Height", Plural(s.stPicture.nHeight, "pixel", "pixels"));
        if (s.stPicture.dbFrameRate > 0) Line("Frame rate", fmt::format("{:.3f} FPS", s.stPicture.dbFrameRate));
        Line("Frame count", std::to_string(s.stPicture.nFrameCount));
    }
    if (s.bHasSound) {
        // The library's count: the configuration record's layout where the file's kind
        // says it is what the decoder produces.
        Line("Channels", Plural(s.stSound.nChannels, "channel", "channels"));
        Line("Sampling rate", s.stSound.nSampleRate % 1000 ? fmt::format("{:.1f} kHz", s.stSound.nSampleRate / 1000.0)
                                                           : fmt::format("{} kHz", s.stSound.nSampleRate / 1000));
        if (s.stSound.nBitsPerSample) Line("Bits per sample", Plural(s.stSound.nBitsPerSample, "bit", "bits"));
    }
    if (const TrackFactsAndEdits* track = TrackOf(facts, s.dwID)) PrintTrackFacts(*track, facts);
}

void PrintForPeople(const std::string& path, const MediaFacts& media, const FileFacts& facts) {
    fmt::print("{}\n\nGeneral\n", path);
    Line("Format", CodeText(media.dwFourCC) + " (" + media.szFormat + ", " + media.szDescription + ")");
    const MP4_FILE_FACTS& f = facts.stFile;
    if (facts.bValid) {
        if (f.dwMajorBrand)
            Line("Major brand", fmt::format("{} (version {})", CodeText(f.dwMajorBrand), f.nMinorVersion));
        std::string brands;
        for (unsigned int i = 0; i < f.nCompatibleBrandCount && i < MP4_FACTS_MAX_BRANDS; ++i)
            brands += (i ? ", " : "") + CodeText(f.arCompatibleBrands[i]);
        Line("Compatible brands", brands);
        Line("File size", BytesText(f.llFileSize));
    }
    Line("Duration", DurationText(media.dbLength));
    if (media.dwBitrate) Line("Overall bit rate", BitRateText(media.dwBitrate));
    if (facts.bValid) {
        Line("Encoded date", Iso8601From1904(f.llCreationTime));
        Line("Tagged date", Iso8601From1904(f.llModificationTime));
        Line("Writing application", WideToUtf8(f.szEncoder));
        Line("Movie timescale", std::to_string(f.nMovieTimescale));
        Line("Movie header", fmt::format("{}, at offset {}, {} bytes",
                                         f.bMovieHeaderFirst ? "before the media data" : "after the media data",
                                         f.llMovieHeaderOffset, f.llMovieHeaderSize) +
                                 (f.bCompressedMovieHeader ? ", compressed" : ""));
        Line("Fragmented",
             f.bFragmented ? fmt::format("yes, {}", Plural(f.nFragmentCount, "fragment", "fragments")) : "no");
    }
    if (media.bHasMetadata)
        for (size_t i = 0; i < kMetaCount; ++i) {
            std::string key = kMetaFields[i].szKey;
            key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
            Line(key, media.arMeta[i]);
        }
    int number = 0;
    std::vector<unsigned int> shown;
    for (const ProgramFacts& p : media.vPrograms) {
        for (const StreamFacts& s : p.vStreams) {
            PrintStream(s, ++number, facts);
            shown.push_back(s.dwID);
        }
        for (const SubPictureFacts& s : p.vSubPictures) {
            fmt::print("\nSubpicture #{}\n", ++number);
            Line("ID", std::to_string(s.dwID));
            Line("Format", CodeText(s.dwFourCC));
            Line("Language", s.szLanguage);
        }
    }
    // Tracks the stream list leaves out: text, timecode, hint and other handlers.
    for (const TrackFactsAndEdits& track : facts.vTracks) {
        if (std::find(shown.begin(), shown.end(), track.stFacts.nTrackID) != shown.end()) continue;
        fmt::print("\nOther #{}\n", ++number);
        Line("ID", std::to_string(track.stFacts.nTrackID));
        if (track.stFacts.dwSampleEntry) Line("Format", CodeText(track.stFacts.dwSampleEntry));
        if (track.stFacts.nMediaTimescale)
            Line("Duration",
                 DurationText(static_cast<double>(track.stFacts.llMediaDuration) / track.stFacts.nMediaTimescale));
        PrintTrackFacts(track, facts);
    }
    if (!facts.vChapters.empty()) {
        fmt::print("\nMenu\n");
        for (const MP4_CHAPTER& c : facts.vChapters) {
            std::string title = WideToUtf8(c.szTitle);
            // A chapter track's title may lie past the end of a file cut short.
            Line(HostTimeText(c.llStart), title.empty() ? "(no title)" : title);
        }
    }
    fmt::print("\n");
}

}  // namespace

int RunInfo(const Plugin& plugin, const InfoOptions& options) {
    PFN_CREATE_MEDIA_INFO createMediaInfo = plugin.MediaInfoFactory();
    FactsApi api = FactsApi::Find(plugin);
    int status = kExitOk;
    bool incomplete = false;
    Json documents = Json::array();
    for (const std::string& path : options.vFiles) {
        std::string error;
        std::unique_ptr<host::FileStream> stream = OpenInput(path, &error);
        if (!stream) {
            status = ReportFileError(path, error);
            continue;
        }
        if (!createMediaInfo) {
            status = ReportFileError(path, "the plug-in offers no media-info object");
            continue;
        }
        MediaFacts facts;
        {
            ComPtr<IMediaInfo> media(createMediaInfo(stream->Reader()));
            if (!media) {
                status = ReportFileError(
                    path, RefusalText(plugin, stream->Reader(), "not a file the plug-in can read (probe failed)"));
                continue;
            }
            facts = ReadMedia(media.Get());
        }
        // The facts need a demux handle; a file the demuxer refuses is still described.
        FileFacts fileFacts;
        // The probe already named the container: the demuxer is created on the same stream
        // without probing again.
        if (std::unique_ptr<DemuxFile> file =
                DemuxFile::FromStream(plugin, std::move(stream), facts.dwFourCC, nullptr, &error))
            fileFacts = ReadFacts(api, *file);
        if (options.bJson) {
            Json document = MediaJson(path, facts);
            if (fileFacts.bValid) document["facts"] = FileFactsJson(fileFacts);
            documents.push_back(document);
        } else {
            PrintForPeople(path, facts, fileFacts);
        }
        std::fflush(stdout);
        if (WarnIfIncomplete(path, fileFacts)) incomplete = true;
    }
    // One document: the file's object, or an array of them for several files.
    if (options.bJson && !documents.empty())
        fmt::print("{}\n", JsonLine(options.vFiles.size() == 1 ? documents[0] : documents));
    if (status == kExitOk && incomplete) return kExitIncomplete;
    return status;
}

}  // namespace tool
