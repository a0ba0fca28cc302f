// mp4demux info: each file's report (the probe's record and the facts) for people or as JSON.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include <fmt/format.h>

#include "host/streams.h"
#include "tools/commands.h"
#include "tools/facts.h"
#include "tools/file_report.h"
#include "tools/subtitle_facts.h"
#include "tools/text.h"
#include "tools/timeline.h"

namespace tool {

namespace {

// Handler codes keep their first letter in the lowest byte: 0x76 is v, 0x69 i, 0x64 d and 0x65 e.
// A constant written in reading order would match no track.
const unsigned int kVideoHandler = 0x65646976;  // vide
const unsigned int kSoundHandler = 0x6E756F73;  // soun

// "Key : value" lines in the manner of MediaInfo. Values hold texts from the file (tags,
// names, chapter titles), escaped so that they cannot drive the terminal or forge lines.
void Line(const std::string& key, const std::string& value) {
    // An empty value prints nothing at all, which lets callers pass optional texts without testing
    // them first. Only the value is escaped, so text from the file belongs there and not in the
    // key.
    if (!value.empty()) fmt::print("{:<28}: {}\n", key, TerminalText(value));
}

// Only a count of exactly 1 takes the singular, so zero reads "0 key frames".
std::string Plural(long long count, const char* one, const char* many) {
    return fmt::format("{} {}", count, count == 1 ? one : many);
}

std::string HandlerText(const MP4_TRACK_FACTS& t) {
    std::string name = WideToUtf8(t.szHandlerName);
    return CodeText(t.dwHandlerType) + (name.empty() ? "" : " \"" + name + "\"");
}

// 4 decimals at most, trailing zeros dropped: 0.0050, 1000.
std::string Luminance(unsigned int tenThousandths) {
    // The fixed four decimals guarantee a point in the text, so the loop stops there at the latest
    // and never eats zeros of the whole part. An input of 50 becomes "0.0050" and then "0.005";
    // 10000000 becomes "1000.0000", then "1000." and, once the point is removed, "1000".
    std::string text = fmt::format("{:.4f}", tenThousandths / 10000.0);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// The sample entry's picture boxes, named as MediaInfo names them.
std::string ColourText(int primaries, int transfer, int matrix) {
    // A code without a name still shows its number, so the reader can look it up.
    auto named = [](const std::string& name, int value) {
        return name.empty() ? fmt::format("{} (unnamed)", value) : name;
    };
    return named(PrimariesName(primaries, false), primaries) + ", " + named(TransferName(transfer, false), transfer) +
           ", " + named(MatrixName(matrix, false), matrix);
}

// The codec a Dolby Vision track's base layer is coded in, by its sample entry, as the
// codec line names it: "HEVC (dvh1)".
std::string BaseLayerCodec(unsigned int sampleEntry) {
    // Returns an empty string when the sample entry has no codec name, which PrintPicture takes as
    // the sign to leave out the base layer line.
    return CodecName(sampleEntry, 0, nullptr).empty() ? std::string() : CodecLine(sampleEntry, 0, nullptr);
}

// Prints the picture facts of a video track, each group only when its own flag or value says it is
// present. For the colour codes, the range and the stereo modes, a negative value means absent,
// since 0 is a value of its own there.
void PrintPicture(const MP4_TRACK_FACTS2& m, const std::string& baseLayer) {
    auto named = [](const std::string& name, int value) {
        return name.empty() ? fmt::format("{} (unnamed)", value) : name;
    };
    // Without a colr box the parameter sets' description is the one in force.
    const bool fromBox = m.nColourPrimaries >= 0;
    // Primaries, transfer and matrix are taken together from one source, chosen by the primaries
    // alone, so the lines never mix the box's codes with those of the parameter sets.
    const int primaries = fromBox ? m.nColourPrimaries : m.nVuiPrimaries;
    const int transfer = fromBox ? m.nTransferCharacteristics : m.nVuiTransfer;
    const int matrix = fromBox ? m.nMatrixCoefficients : m.nVuiMatrix;
    // The range falls back by itself, unlike the three codes above. A colr box with primaries but
    // a negative range still gets "Limited" when the parameter sets say 0.
    const int fullRange = m.nFullRange >= 0 ? m.nFullRange : m.nVuiFullRange;
    // Still negative after the fallback means that neither source describes the colours, and the
    // whole group is left out.
    if (primaries >= 0) {
        Line("Color primaries", named(PrimariesName(primaries, false), primaries));
        Line("Transfer characteristics", named(TransferName(transfer, false), transfer));
        Line("Matrix coefficients", named(MatrixName(matrix, false), matrix));
        Line("Color description from",
             fromBox ? (m.nVuiPrimaries >= 0 ? "colr box and parameter sets" : "colr box") : "parameter sets");
    }
    if (fullRange >= 0) Line("Color range", fullRange ? "Full" : "Limited");
    // The warning quotes both sources in full, because the lines above show only the chosen one. A
    // range that is neither 0 nor 1 reads "unknown" here.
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
        // A known set of primaries is shown by its name; the raw coordinates are printed only when
        // no name fits.
        std::string gamut = MasteringPrimariesName(m);
        // The coordinates are stored in steps of 1/50000, so 34000 prints as 0.68000. The array
        // holds green, blue and red in that order, which is why R reads index 2, G index 0 and B
        // index 1.
        Line("Mastering display primaries",
             gamut.empty() ? fmt::format("R: x={:.5f} y={:.5f}, G: x={:.5f} y={:.5f}, B: x={:.5f} y={:.5f}, "
                                         "White point: x={:.5f} y={:.5f}",
                                         m.arDisplayPrimaries[2][0] / 50000.0, m.arDisplayPrimaries[2][1] / 50000.0,
                                         m.arDisplayPrimaries[0][0] / 50000.0, m.arDisplayPrimaries[0][1] / 50000.0,
                                         m.arDisplayPrimaries[1][0] / 50000.0, m.arDisplayPrimaries[1][1] / 50000.0,
                                         m.arWhitePoint[0] / 50000.0, m.arWhitePoint[1] / 50000.0)
                           : gamut);
        // Both limits are in ten-thousandths of a cd/m2, so a minimum of 50 shows as 0.005.
        Line("Mastering display luminance",
             fmt::format("min: {} cd/m2, max: {} cd/m2", Luminance(m.nMinLuminance), Luminance(m.nMaxLuminance)));
    }
    if (m.bContentLightLevel) {
        Line("MaxCLL", fmt::format("{} cd/m2", m.nMaxContentLight));
        Line("MaxFALL", fmt::format("{} cd/m2", m.nMaxFrameAverageLight));
    }
    // The cast makes this a floating-point division: 4:3 gives 1.333, where whole numbers would
    // give 1.
    if (m.nPixelAspectH)
        Line("Pixel aspect ratio", fmt::format("{}:{} ({:.3f})", m.nPixelAspectH, m.nPixelAspectV,
                                               static_cast<double>(m.nPixelAspectH) / m.nPixelAspectV));
    if (m.nDisplayAspectNum)
        Line("Display aspect ratio", fmt::format("{}:{} ({:.3f})", m.nDisplayAspectNum, m.nDisplayAspectDen,
                                                 static_cast<double>(m.nDisplayAspectNum) / m.nDisplayAspectDen));
    if (m.bCleanAperture)
        Line("Clean aperture", fmt::format("{:g}x{:g} pixels, centre offset {:g},{:g}", m.dbCleanWidth, m.dbCleanHeight,
                                           m.dbCleanOffsetX, m.dbCleanOffsetY));
    // Any field count other than 1 or 2 prints no scan type. For two fields, details 6 and 14 read
    // as bottom first and every other detail as top first.
    if (m.nFields == 1) Line("Scan type", "Progressive");
    if (m.nFields == 2)
        // QuickTime's detail 9 and 14 say which field's lines come first (MediaInfo's reading:
        // top, bottom); ffprobe reads them as coding and display orders (tb, bt).
        Line("Scan type", fmt::format("Interlaced, {} field first (fiel detail {})",
                                      m.nFieldDetail == 6 || m.nFieldDetail == 14 ? "bottom" : "top", m.nFieldDetail));
    // Dolby Vision is tested first, so a track that also carries mastering display data gets a
    // single "HDR format" line, the Dolby Vision one.
    if (m.dwDolbyVision) {
        // dv_bl_signal_compatibility_id: what a player without Dolby Vision shows of the base layer.
        static const char* const kCompatibility[] = {"none", "HDR10", "SDR", nullptr, "HLG", nullptr, "Blu-ray HDR10"};
        // The table ends at 6, and its entries for 3 and 5 are null. Those two and anything from 7
        // up print as "reserved", with the number behind it in the line below.
        const char* compatible = m.nDvCompatibilityId < 7 ? kCompatibility[m.nDvCompatibilityId] : nullptr;
        // The layers that are present are joined in a fixed order: RPU and base layer without an
        // enhancement layer give "RPU+BL".
        std::string layers =
            std::string(m.bDvRpu ? "RPU" : "") + (m.bDvEnhancementLayer ? "+EL" : "") + (m.bDvBaseLayer ? "+BL" : "");
        Line("HDR format",
             fmt::format("Dolby Vision, version {}.{}, profile {}, level {}, {}, compatibility {} ({}, "
                         "{})",
                         m.nDvVersionMajor, m.nDvVersionMinor, m.nDvProfile, m.nDvLevel, layers,
                         compatible ? compatible : "reserved", m.nDvCompatibilityId, CodeText(m.dwDolbyVision)));
        // The base layer's codec is worth a line only when the track carries that layer and its
        // sample entry has a known name.
        if (!baseLayer.empty() && m.bDvBaseLayer) Line("Base layer", baseLayer);
    } else if (m.bMasteringDisplay && m.nTransferCharacteristics == 16) {
        // Transfer 16 is the PQ curve. Mastering display data with PQ is reported as ST 2086, and
        // HDR10 is claimed only when content light levels are present as well.
        Line("HDR format", m.bContentLightLevel ? "SMPTE ST 2086, HDR10 compatible" : "SMPTE ST 2086");
    }
    static const char* const kStereoModes[] = {"Mono", "Top-bottom", "Left-right", "Custom"};
    // The value comes from the file and indexes the table, so it is checked at both ends; a
    // negative one means no stereo information.
    if (m.nStereoMode >= 0 && m.nStereoMode < 4) Line("Stereo mode", kStereoModes[m.nStereoMode]);
    if (m.bSpherical) Line("Spherical", m.dwProjection ? "Projection " + CodeText(m.dwProjection) : "Yes");
    // Only an explicit 0 reads "No"; any other value counts as spherical. The stereo mode shares
    // the table above but stops before its last entry, so "Custom" never comes from the XML.
    if (m.bSphericalXml)
        Line("Spherical (V1 XML)",
             fmt::format("{}{}{}{}", m.nXmlSpherical == 0 ? "No" : "Yes", m.szXmlProjection[0] ? ", " : "",
                         m.szXmlProjection, m.nXmlStitched == 1 ? ", stitched" : "") +
                 (m.nXmlStereoMode >= 0 && m.nXmlStereoMode < 3 ? std::string(", ") + kStereoModes[m.nXmlStereoMode]
                                                                : std::string()));
}

void PrintSound(const MP4_TRACK_FACTS2& m) {
    // A non-zero mask means that the channels have known positions. A zero mask with a layout
    // source means that only their number is known, so the line gives the count and says
    // "unplaced". With neither, no layout line appears.
    if (m.llChannelMask) {
        Line("Channel layout",
             fmt::format("{} ({}, from {})", m.szChannelLayout, m.szChannelPositions, CodeText(m.dwLayoutSource)));
    } else if (m.dwLayoutSource) {
        Line("Channel layout", fmt::format("{} unplaced (from {})", Plural(m.nLayoutChannels, "channel", "channels"),
                                           CodeText(m.dwLayoutSource)));
    }
    // Negative priming means that the edit list gives no gapless information. Padding can be
    // unknown on its own and is then shown as 0: priming 2112 with padding -1 prints "2112
    // priming, 0 padding samples".
    if (m.llPrimingSamples >= 0)
        Line("Gapless (edit list)",
             fmt::format("{} priming, {} padding samples", m.llPrimingSamples, std::max(m.llPaddingSamples, 0LL)));
    // The iTunSMPB values get their own line and are not merged with the edit list's, so a
    // difference between the two stays visible.
    if (m.llItunesPriming >= 0)
        Line("Gapless (iTunSMPB)", fmt::format("{} priming, {} padding of {} samples", m.llItunesPriming,
                                               m.llItunesPadding, m.llItunesSamples));
}

// Prints what the demuxer knows of one track. It serves both PrintStream and the "Other" tracks of
// PrintForPeople, so it must cope with any handler type and leans on Line to drop what is empty.
void PrintTrackFacts(const TrackFactsAndEdits& track, const FileFacts& facts, const TimedFacts& timed) {
    const MP4_TRACK_FACTS& t = track.stFacts;
    const MP4_CODEC_FACTS& c = t.stCodec;
    Line("Format profile", ProfileText(c));
    // Without a configuration record (dwConfig is 0) bit depth and chroma format have no source,
    // so neither is shown.
    if (c.dwConfig && c.nBitDepthLuma > 0) Line("Bit depth", Plural(c.nBitDepthLuma, "bit", "bits"));
    if (c.dwConfig) Line("Chroma subsampling", ChromaText(c.nChromaFormat));
    // stMore is read only when bHasMore is set, here and in the next two tests. The handler type
    // then decides whether its picture part or its sound part applies.
    if (track.bHasMore && t.dwHandlerType == kVideoHandler) PrintPicture(track.stMore, BaseLayerCodec(t.dwSampleEntry));
    if (track.bHasMore && t.dwHandlerType == kSoundHandler) PrintSound(track.stMore);
    if (track.bHasMore && track.stMore.bBitRateBox && track.stMore.nMaxBitRate)
        Line("Maximum bit rate (btrt)", BitRateText(track.stMore.nMaxBitRate));
    if (t.dbDisplayWidth > 0 && t.dbDisplayHeight > 0)
        Line("Display size", fmt::format("{:g}x{:g} pixels", t.dbDisplayWidth, t.dbDisplayHeight));
    // A picture that is mirrored but not turned still gets the line, as "0° (mirrored)".
    if (t.nRotation || t.bFlipped) Line("Rotation", fmt::format("{}°{}", t.nRotation, t.bFlipped ? " (mirrored)" : ""));
    Line("Language", LanguageText(t));
    Line("Handler", HandlerText(t));
    PrintRows(TimedTrackRows(timed, t.nTrackID));
    if (t.dwOriginalFormat)
        Line("Encryption", FourCCText(t.dwProtectionScheme) + " (protects " + FourCCText(t.dwOriginalFormat) + ")");
    Line("Samples", fmt::format("{}, {}", t.nSampleCount,
                                t.bAllKeyFrames ? std::string("all key frames")
                                                : Plural(t.nKeyFrameCount, "key frame", "key frames")));
    Line("Stream size", BytesText(static_cast<long long>(t.llSampleBytes)));
    // Only the first edit carries the label; the others print under a blank key and so read as a
    // continuation. An edit gives its duration in the movie timescale and its start in the track's
    // media timescale, which is why EditText needs both.
    for (size_t e = 0; e < track.vEdits.size(); ++e)
        Line(e == 0 ? "Edit list" : "", EditText(track.vEdits[e], facts.stFile.nMovieTimescale, t.nMediaTimescale));
    Line("Time code of first frame", t.szStartTimecode);
    PrintRows(TrackTagRows(facts.stTags, t.nTrackID));
    // The time shown is that of the first missing sample, so it tells how far the track can be
    // read without a gap.
    if (t.nMissingSamples)
        Line("Missing", fmt::format("{} samples, {} bytes, from {}", t.nMissingSamples, t.llMissingBytes,
                                    HostTimeText(t.llFirstMissingTime)));
}

// The codec a stream or track is coded in, from its sample entry (the original one for
// a protected entry) and the host's code.
std::string TrackCodecLine(const TrackFactsAndEdits* track, unsigned int hostCode) {
    // With no track there is no sample entry to name the codec from, and the host's code has to
    // do.
    if (!track) return CodecLine(0, hostCode, nullptr);
    const MP4_TRACK_FACTS& t = track->stFacts;
    // The sample entry of a protected track names the protection and not the codec, so the
    // original format takes its place when there is one. The codec facts are passed only when a
    // configuration record backs them.
    return CodecLine(t.dwOriginalFormat ? t.dwOriginalFormat : t.dwSampleEntry, hostCode,
                     t.stCodec.dwConfig ? &t.stCodec : nullptr);
}

// A compressor name as the file writes it, without the blanks that pad its field.
std::string Trimmed(const std::string& text) {
    // A name made only of blanks comes back empty, which also keeps substr from being given npos.
    // For "  abc " the first letter is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters are
    // kept.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Prints one stream of the probe's record, joined to the demuxer's track of the same ID. The track
// may be null, for instance when the demuxer refused the file, so every use of it needs a fallback
// to the probe's values.
void PrintStream(const StreamEntry& s, int number, const FileReport& report) {
    const TrackFactsAndEdits* track = report.FindTrack(s.dwID);
    fmt::print("\n{} #{}\n", s.bVideo ? "Video" : "Audio", number);
    Line("ID", std::to_string(s.dwID));
    Line("Format", TrackCodecLine(track, s.dwFourCC));
    // The sample entry's compressor name says which encoder wrote a picture.
    const std::string compressor = Trimmed(s.szName);
    // The name is shown only when it adds something: one that merely repeats the codec's own name
    // is dropped.
    if (s.bVideo && !compressor.empty() &&
        compressor != CodecName(track ? track->stFacts.dwSampleEntry : 0, s.dwFourCC, nullptr))
        Line("Compressor name", compressor);
    Line("Duration", DurationText(s.dbLength));
    // TrackBitRate can work the rate out from the sample bytes but needs the track; without it
    // only the probe's rate is left, and 0 prints no line.
    const double bitRate = track ? TrackBitRate(report, *track) : s.dwBitRate;
    if (bitRate > 0) Line("Bit rate", BitRateText(bitRate));
    if (s.bVideo) {
        Line("Width", Plural(s.stPicture.nWidth, "pixel", "pixels"));
        Line("Height", Plural(s.stPicture.nHeight, "pixel", "pixels"));
        if (s.stPicture.dbFrameRate > 0) Line("Frame rate", fmt::format("{:.3f} FPS", s.stPicture.dbFrameRate));
        Line("Frame count", std::to_string(s.stPicture.nFrameCount));
    } else {
        // The library's count: the configuration record's layout where the file's kind
        // says it is what the decoder produces.
        Line("Channels", Plural(s.stSound.nChannels, "channel", "channels"));
        Line("Sampling rate", SampleRateText(s.stSound.nSampleRate));
        if (s.stSound.nBitsPerSample) Line("Bits per sample", Plural(s.stSound.nBitsPerSample, "bit", "bits"));
    }
    if (track) PrintTrackFacts(*track, report.facts, report.timed);
}

// Prints a report that GatherFileReport has filled without an error. The probe's values are there
// in any case, while those of the demuxer depend on facts.bValid, so a file that only the probe
// accepts gets a shorter but still usable listing.
void PrintForPeople(const FileReport& report) {
    fmt::print("{}\n\nGeneral\n", report.szPath);
    Line("Format", CodeText(report.dwFormat) + " (" + report.szFormatName + ", " + report.szFormatDescription + ")");
    const FileFacts& facts = report.facts;
    const MP4_FILE_FACTS& f = facts.stFile;
    if (facts.bValid) {
        if (f.dwMajorBrand)
            Line("Major brand", fmt::format("{} (version {})", CodeText(f.dwMajorBrand), f.nMinorVersion));
        std::string brands;
        // The loop is bound by the array's size as well as by the count, so a file that lists more
        // brands than fit shows just the first MP4_FACTS_MAX_BRANDS of them.
        for (unsigned int i = 0; i < f.nCompatibleBrandCount && i < MP4_FACTS_MAX_BRANDS; ++i)
            brands += (i ? ", " : "") + CodeText(f.arCompatibleBrands[i]);
        Line("Compatible brands", brands);
        Line("File size", BytesText(f.llFileSize));
    }
    Line("Duration", DurationText(report.dbLength));
    if (report.dwBitRate) Line("Overall bit rate", BitRateText(report.dwBitRate));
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
    for (int i = 0; i < MEDIA_META_COUNT; ++i) {
        std::string key = kTagNames[i];
        // toupper is undefined for negative values, so the character goes through unsigned char
        // first.
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
        Line(key, report.arTags[i]);
    }
    PrintRows(MovieTagRows(facts.stTags));
    // The number runs on across all kinds and programs: one video, one audio and one text track
    // become "Video #1", "Audio #2" and "Other #3".
    int number = 0;
    // Holds the IDs of the streams already printed, so that the loop over the demuxer's tracks can
    // skip them. Subpicture IDs are not added, so a track with such an ID is also listed under
    // "Other", with its facts.
    std::vector<unsigned int> shown;
    for (const ProgramEntry& p : report.vPrograms) {
        for (const StreamEntry& s : p.vStreams) {
            PrintStream(s, ++number, report);
            shown.push_back(s.dwID);
        }
        for (const SubPictureEntry& s : p.vSubPictures) {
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
        if (track.stFacts.dwSampleEntry) Line("Format", TrackCodecLine(&track, 0));
        // A media timescale of 0 gives the media header's length no unit, so no duration is shown.
        if (track.stFacts.nMediaTimescale) Line("Duration", DurationText(TrackSeconds(report, track)));
        PrintTrackFacts(track, facts, report.timed);
    }
    if (!facts.vChapters.empty()) {
        fmt::print("\nMenu\n");
        for (const MP4_CHAPTER& c : facts.vChapters) {
            // Line drops empty values, so without the placeholder an untitled chapter would vanish
            // along with its start time.
            std::string title = WideToUtf8(c.szTitle);
            // A chapter track's title may lie past the end of a file cut short.
            Line(HostTimeText(c.llStart), title.empty() ? "(no title)" : title);
        }
    }
    if (const FactRows events = EventMessageRows(report.timed); !events.empty()) {
        fmt::print("\nEvent messages\n");
        PrintRows(events);
    }
    fmt::print("\n");
}

}  // namespace

// Handles the files one after another; a file that fails does not stop those after it. Text is
// printed as each file is done, while JSON is collected and written once at the end, so that the
// output is a single document.
int RunInfo(const Plugin& plugin, const InfoOptions& options) {
    int status = kExitOk;
    bool incomplete = false;
    Json documents = Json::array();
    for (const std::string& path : options.vFiles) {
        FileReport report;
        if (!GatherFileReport(plugin, path, &report)) {
            // Each failure overwrites the status, so after several the code of the last one is
            // returned.
            status = ReportFileError(path, report.szError);
            // The failed file still gets its element, which keeps the array in step with the paths
            // given.
            if (options.bJson) documents.push_back(FileReportJson(report));
            continue;
        }
        std::vector<FirstPresented> notKey;
        // This check works on the demux handle, which is null when only the probe accepted the
        // file; the list then stays empty.
        if (report.pFile) notKey = FirstPresentedNotKey(plugin, *report.pFile, report.facts);
        if (options.bJson) {
            Json document = FileReportJson(report);
            // Each entry is appended under one key, so this loop adds nothing to a file whose list
            // is empty. Times are in 100-ns units, and dividing by 10000 gives milliseconds:
            // 400000 becomes 40.
            for (const FirstPresented& n : notKey)
                document["first_presented_not_key"].push_back({{"track_id", n.nTrackID},
                                                               {"sample", n.nSample},
                                                               {"time_ms", static_cast<double>(n.llTime) / 10000.0},
                                                               {"recovery_point", n.bRecoveryPoint}});
            documents.push_back(document);
        } else {
            PrintForPeople(report);
            if (!notKey.empty()) {
                fmt::print("Presentation\n");
                for (const FirstPresented& n : notKey)
                    Line(fmt::format("Track {}", n.nTrackID),
                         fmt::format("first presented sample {} (at {}) is not a key frame{}", n.nSample,
                                     HostTimeText(n.llTime), n.bRecoveryPoint ? " but a recovery point" : ""));
                fmt::print("\n");
            }
        }
        // Standard output may be buffered, so it is flushed before WarnIfIncomplete can report on
        // this file and before the next one is opened. In JSON mode nothing has been printed yet.
        std::fflush(stdout);
        if (WarnIfIncomplete(path, report.facts)) incomplete = true;
    }
    // One document: an array of one element per file, in the order given.
    if (options.bJson) fmt::print("{}\n", JsonLine(documents));
    // An incomplete file changes the exit code only when no file failed: if the first file is
    // incomplete and the second cannot be opened, the second one's error is returned.
    if (status == kExitOk && incomplete) return kExitIncomplete;
    return status;
}

}  // namespace tool
