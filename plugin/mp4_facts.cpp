// The facts entry points (plugin/mp4_facts.h): copy what the open file already holds
// into the caller's records. Nothing here moves the handle's delivery positions: the
// sample facts come from the tables, not from the walk, and every read positions the
// stream itself (as each block read does).
#include "plugin/mp4_facts.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "boxes/box_tree.h"
#include "boxes/mdhd.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moov.h"
#include "boxes/mvhd.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"
#include "demux/mp4_demux.h"
#include "demux/track_samples.h"
#include "info/codec_profiles.h"
#include "io/mm_stream_reader.h"
#include "io/text.h"
#include "plugin/exports.h"

namespace {

// Bytes of a chapter sample read for its title: a 16-bit length and the text.
const int kMaxChapterTitleBytes = 2 + 1024;

template <size_t N>
void CopyText(const std::string& utf8, wchar_t (&out)[N]) {
    std::fill(std::begin(out), std::end(out), L'\0');
    if (utf8.empty()) return;
    UTF8toW(utf8.data(), static_cast<int>(std::min<size_t>(utf8.size(), N * 4)), out, static_cast<int>(N - 1), false);
    out[N - 1] = L'\0';
}

template <size_t N>
void CopyAscii(const std::string& text, char (&out)[N]) {
    std::memset(out, 0, N);
    size_t length = std::min(text.size(), N - 1);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        out[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
}

Mp4Demux* DemuxOf(void* handle) { return static_cast<Mp4Demux*>(handle); }

BoxSTBL* TablesOf(BoxTRAK* track) { return track ? track->Tables() : nullptr; }

// The tracks in the order of their IDs, as the movie box keeps them.
std::vector<BoxTRAK*> TracksOf(Mp4Demux* demux) {
    std::vector<BoxTRAK*> tracks;
    BoxMOOV* movie = demux->GetMovie();
    if (!movie) return tracks;
    for (const auto& entry : movie->m_mapTracks) tracks.push_back(entry.second.get());
    return tracks;
}

BoxTRAK* TrackBoxOf(Mp4Demux* demux, unsigned int trackID) {
    BoxMOOV* movie = demux->GetMovie();
    if (!movie || trackID > 0x7FFFFFFF) return nullptr;
    auto found = movie->m_mapTracks.find(static_cast<int>(trackID));
    return found == movie->m_mapTracks.end() ? nullptr : found->second.get();
}

// mdhd's packed ISO 639-2/T code (three letters less 0x60, 5 bits each); values below
// 0x400 are Macintosh language codes.
std::string LanguageOf(unsigned int packed) {
    static const char* const kMacLanguages[] = {"eng", "fra", "deu", "ita", "nld", "swe", "spa", "dan",
                                                "por", "nor", "heb", "jpn", "ara", "fin", "ell", "isl",
                                                "mlt", "tur", "hrv", "zho", "urd", "hin", "tha", "kor"};
    if (packed < 0x400) return packed < sizeof(kMacLanguages) / sizeof(kMacLanguages[0]) ? kMacLanguages[packed] : "";
    std::string code;
    for (int shift = 10; shift >= 0; shift -= 5) {
        unsigned int letter = (packed >> shift & 0x1F) + 0x60;
        if (letter < 'a' || letter > 'z') return "";
        code += static_cast<char>(letter);
    }
    return code;
}

// The clockwise rotation a matrix applies, to the nearest quarter turn.
void RotationOf(const int (&m)[9], int* degrees, int* flipped) {
    double a = m[0] / 65536.0, b = m[1] / 65536.0, c = m[3] / 65536.0, d = m[4] / 65536.0;
    *flipped = a * d - b * c < 0;
    // A mirrored picture is rotated as its unmirrored first row says.
    double angle = std::atan2(b, a) * 180.0 / M_PI;
    long quarter = std::lround(angle / 90.0);
    *degrees = static_cast<int>(((quarter % 4) + 4) % 4 * 90);
    (void)c;
}

// A frame count as hh:mm:ss:ff; drop-frame counts skip frame numbers as NTSC does.
std::string TimecodeText(unsigned long long frame, const TimecodeEntry& entry) {
    unsigned int fps = entry.nFrames;
    if (fps == 0) return {};
    bool drop = entry.nFlags & 1;
    if (drop && fps % 30 == 0) {
        unsigned long long dropFrames = fps / 30 * 2, perTenMinutes = fps / 30 * 17982ULL;
        unsigned long long tens = frame / perTenMinutes, rest = frame % perTenMinutes;
        frame +=
            9 * dropFrames * tens + (rest > dropFrames ? dropFrames * ((rest - dropFrames) / (perTenMinutes / 10)) : 0);
    }
    unsigned long long hours = frame / (3600ULL * fps);
    if (entry.nFlags & 2) hours %= 24;
    char text[96];
    std::snprintf(text, sizeof(text), "%02llu:%02llu:%02llu%c%02llu", hours, frame / (60ULL * fps) % 60,
                  frame / fps % 60, drop ? ';' : ':', frame % fps);
    return text;
}

std::vector<unsigned char> ReadAt(Mp4Demux* demux, long long offset, unsigned int size) {
    std::vector<unsigned char> bytes;
    mmStreamReader* reader = demux->GetReader();
    if (!reader || offset < 0 || (demux->GetFileSize() > 0 && offset + size > demux->GetFileSize())) return bytes;
    bytes.resize(size);
    reader->SetPos(offset);
    // A failed read may answer with a count it never delivered.
    unsigned int got = size ? reader->GetData(bytes.data(), size) : 0;
    bytes.resize(std::min(got, size));
    return bytes;
}

// The first sample of a timecode track is the frame number the track starts at.
std::string StartTimecode(Mp4Demux* demux, BoxTRAK* track, const TimecodeEntry& entry) {
    SampleFacts first;
    if (TrackSamples(TablesOf(track), demux->GetFileSize()).Get(0, &first, 1) != 1 || first.nSize < 4) return {};
    std::vector<unsigned char> bytes = ReadAt(demux, first.llOffset, 4);
    if (bytes.size() != 4) return {};
    unsigned long long frame =
        static_cast<unsigned long long>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    return TimecodeText(frame, entry);
}

// The QuickTime chapter track: the first track some track names in tref/chap.
BoxTRAK* ChapterTrackOf(Mp4Demux* demux) {
    Mp4Context* context = demux->GetContext();
    for (int i = 0; context && i < context->GetTrackCount(); ++i) {
        unsigned int id = context->GetTrackByIndex(i)->m_nChapterTrackID;
        if (BoxTRAK* track = id ? TrackBoxOf(demux, id) : nullptr) return track;
    }
    return nullptr;
}

unsigned int ChapterCount(Mp4Demux* demux) {
    if (BoxTRAK* track = ChapterTrackOf(demux))
        if (BoxSTBL* tables = TablesOf(track)) {
            const unsigned int samples = demux->SamplesOf(tables).nSized;
            if (samples > 0) return samples;
        }
    return static_cast<unsigned int>(demux->GetContext()->m_vNeroChapters.size());
}

// A text sample: 16-bit length, then UTF-8 (or UTF-16 after a byte-order mark).
std::string ChapterTitle(const std::vector<unsigned char>& sample) {
    if (sample.size() < 2) return {};
    size_t length = std::min<size_t>(static_cast<size_t>(sample[0]) << 8 | sample[1], sample.size() - 2);
    const unsigned char* text = sample.data() + 2;
    if (length >= 2 && text[0] == 0xFE && text[1] == 0xFF) {
        std::string utf8;
        for (size_t i = 2; i + 1 < length; i += 2) {
            unsigned int unit = static_cast<unsigned int>(text[i]) << 8 | text[i + 1];
            // Surrogate pairs are rare in titles; a lone surrogate becomes '?'.
            if (unit >= 0xD800 && unit < 0xE000) unit = '?';
            if (unit < 0x80) {
                utf8 += static_cast<char>(unit);
            } else if (unit < 0x800) {
                utf8 += static_cast<char>(0xC0 | unit >> 6);
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            } else {
                utf8 += static_cast<char>(0xE0 | unit >> 12);
                utf8 += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
                utf8 += static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        return utf8;
    }
    return std::string(reinterpret_cast<const char*>(text), length);
}

void FillCodec(const CodecProfile& profile, MP4_CODEC_FACTS* out) {
    out->dwConfig = profile.dwConfig;
    out->nProfile = profile.nProfile;
    out->nLevel = profile.nLevel;
    out->nTier = profile.nTier;
    out->nConstraints = profile.nConstraints;
    out->nBitDepthLuma = profile.nBitDepthLuma;
    out->nBitDepthChroma = profile.nBitDepthChroma;
    out->nChromaFormat = profile.nChromaFormat;
    out->nSampleRate = profile.nSampleRate;
    out->nChannelConfig = profile.nChannelConfig;
    out->bSbr = profile.bSbr;
    out->bPs = profile.bPs;
    CopyAscii(profile.szProfile, out->szProfile);
    CopyAscii(profile.szLevel, out->szLevel);
}

bool FillTrack(Mp4Demux* demux, BoxTRAK* box, MP4_TRACK_FACTS* out) {
    std::memset(out, 0, sizeof(*out));
    out->nTrackID = static_cast<unsigned int>(box->GetTrackID());
    out->llFirstMissingTime = -1;
    FillCodec(CodecProfile(), &out->stCodec);
    Mp4Context::TRACK* track = demux->GetContext()->GetTrack(box->GetTrackID());
    if (track) {
        out->dwHandlerType = track->m_dwHandler;
        CopyText(track->m_szHandlerName, out->szHandlerName);
        CopyAscii(LanguageOf(track->m_wLanguage), out->szLanguage);
        CopyAscii(track->m_szExtendedLanguage, out->szExtendedLanguage);
        out->nTrackFlags = track->m_nTrackFlags;
        std::copy(std::begin(track->m_arMatrix), std::end(track->m_arMatrix), out->arMatrix);
        RotationOf(track->m_arMatrix, &out->nRotation, &out->bFlipped);
        out->dbDisplayWidth = track->m_nDisplayWidth / 65536.0;
        out->dbDisplayHeight = track->m_nDisplayHeight / 65536.0;
        // Entries of other handlers (text, subtitles, metadata) have no reader that sets
        // the codec: their format is the file's.
        out->dwSampleEntry = track->m_stTimecode.bPresent ? FourCC("tmcd")
                             : track->m_dwCodec           ? track->m_dwCodec
                                                          : track->m_dwEntryFormat;
        out->dwOriginalFormat = track->m_dwOriginalFormat;
        out->dwProtectionScheme = track->m_dwProtectionScheme;
        out->nMediaTimescale = track->m_nTimescale > 0 ? static_cast<unsigned int>(track->m_nTimescale) : 0;
        out->llCreationTime = track->m_llMediaCreationTime;
        out->nChapterTrackID = track->m_nChapterTrackID;
        // The configuration record is laid out by the format before protection.
        unsigned int format = track->m_dwOriginalFormat ? track->m_dwOriginalFormat : track->m_dwCodec;
        CodecProfile profile;
        if (ParseCodecProfile(ConfigLayoutOf(format), track->m_pExtraData[0].get(), track->m_nExtraDataSize[0],
                              &profile))
            FillCodec(profile, &out->stCodec);
        if (track->m_stTimecode.bPresent) {
            CopyAscii(StartTimecode(demux, box, track->m_stTimecode), out->szStartTimecode);
            out->nTimecodeFrameRate = track->m_stTimecode.nFrames;
        }
    }
    if (box->m_pMDIA && box->m_pMDIA->m_pMDHD) out->llMediaDuration = box->m_pMDIA->m_pMDHD->m_llDuration;
    out->nEditCount = static_cast<unsigned int>(box->ListedEdits().size());

    if (BoxSTBL* tables = TablesOf(box)) {
        TrackCompleteness summary = TrackSamples(tables, demux->GetFileSize()).Summarise();
        out->nSampleCount = summary.nSamples;
        out->nKeyFrameCount = summary.nKeyFrames;
        out->bAllKeyFrames = summary.bAllKeyFrames;
        out->llSampleBytes = summary.llBytes;
        out->nMissingSamples = summary.nMissingSamples;
        out->llMissingBytes = summary.llMissingBytes;
        if (summary.llFirstMissingTime >= 0)
            out->llFirstMissingTime = ToHostTime(summary.llFirstMissingTime, box->m_pMDIA->GetTimescale());
    }
    return true;
}

}  // namespace

extern "C" {

MP4_EXPORT int Mp4GetFileFacts(void* handle, MP4_FILE_FACTS* facts) {
    if (!handle || !facts) return 0;
    std::memset(facts, 0, sizeof(*facts));
    Mp4Demux* demux = DemuxOf(handle);
    Mp4Context* context = demux->GetContext();
    if (!context) return 0;
    facts->dwMajorBrand = context->m_dwMajorBrand;
    facts->nMinorVersion = context->m_nMinorVersion;
    facts->nCompatibleBrandCount = static_cast<unsigned int>(context->m_vCompatibleBrands.size());
    for (size_t i = 0; i < context->m_vCompatibleBrands.size() && i < MP4_FACTS_MAX_BRANDS; ++i)
        facts->arCompatibleBrands[i] = context->m_vCompatibleBrands[i];
    facts->llCreationTime = context->m_llCreationTime;
    facts->llModificationTime = context->m_llModificationTime;
    facts->nMovieTimescale = static_cast<unsigned int>(std::max(context->GetTimescale(), 0));
    BoxMOOV* movie = demux->GetMovie();
    facts->llMovieDuration = movie && movie->m_pMVHD ? movie->m_pMVHD->m_llDuration : 0;
    facts->llMovieHeaderOffset = context->m_llMovieOffset;
    facts->llMovieHeaderSize = context->m_llMovieSize;
    facts->llFirstMediaDataOffset = context->m_llFirstMediaData;
    facts->bMovieHeaderFirst =
        context->m_llFirstMediaData < 0 || context->m_llMovieOffset < context->m_llFirstMediaData;
    facts->bCompressedMovieHeader = context->m_bCompressedMovie;
    facts->bFragmented = context->m_nFragmentCount > 0 || (movie && movie->m_pMVEX);
    facts->nFragmentCount = static_cast<unsigned int>(context->m_nFragmentCount);
    facts->llFileSize = demux->GetFileSize();
    facts->bMovieHeaderCut = demux->GetFileSize() > 0 && context->m_llMovieOffset >= 0 &&
                             context->m_llMovieOffset + context->m_llMovieSize > demux->GetFileSize();
    std::copy(std::begin(context->m_szEncoder), std::end(context->m_szEncoder) - 1, facts->szEncoder);

    std::vector<BoxTRAK*> tracks = TracksOf(demux);
    facts->nTrackCount = static_cast<unsigned int>(tracks.size());
    facts->nChapterCount = ChapterCount(demux);
    facts->llFirstMissingTime = -1;
    for (BoxTRAK* box : tracks) {
        MP4_TRACK_FACTS track;
        FillTrack(demux, box, &track);
        facts->nMissingSamples = track.nMissingSamples > UINT_MAX - facts->nMissingSamples
                                     ? UINT_MAX
                                     : facts->nMissingSamples + track.nMissingSamples;
        facts->llMissingBytes = AddTicks(facts->llMissingBytes, track.llMissingBytes);  // saturates
        if (track.llFirstMissingTime >= 0 &&
            (facts->llFirstMissingTime < 0 || track.llFirstMissingTime < facts->llFirstMissingTime))
            facts->llFirstMissingTime = track.llFirstMissingTime;
    }
    return 1;
}

MP4_EXPORT int Mp4GetTrackFacts(void* handle, unsigned int index, MP4_TRACK_FACTS* facts) {
    if (!handle || !facts || !DemuxOf(handle)->GetContext()) return 0;
    std::vector<BoxTRAK*> tracks = TracksOf(DemuxOf(handle));
    if (index >= tracks.size()) return 0;
    return FillTrack(DemuxOf(handle), tracks[index], facts) ? 1 : 0;
}

MP4_EXPORT int Mp4GetEdit(void* handle, unsigned int trackID, unsigned int index, MP4_EDIT* edit) {
    if (!handle || !edit) return 0;
    BoxTRAK* track = TrackBoxOf(DemuxOf(handle), trackID);
    if (!track || index >= track->ListedEdits().size()) return 0;
    const tagElstItem& listed = track->ListedEdits()[index];
    edit->llSegmentDuration = static_cast<unsigned long long>(listed.m_llSegmentDuration);
    edit->llMediaTime = listed.m_llMediaTime;
    edit->nMediaRate = static_cast<int>(listed.m_nMediaRate);
    return 1;
}

MP4_EXPORT int Mp4GetSamples(void* handle, unsigned int trackID, unsigned int first, MP4_SAMPLE_FACTS* samples,
                             int count) {
    if (!handle || !samples || count <= 0) return 0;
    Mp4Demux* demux = DemuxOf(handle);
    BoxSTBL* tables = TablesOf(TrackBoxOf(demux, trackID));
    if (!tables) return 0;
    std::vector<SampleFacts> filled(static_cast<size_t>(std::min(count, 1 << 16)));
    TrackSamples map(tables, demux->GetFileSize());
    int done = 0;
    while (done < count) {
        int step = map.Get(first + static_cast<unsigned int>(done), filled.data(),
                           std::min(count - done, static_cast<int>(filled.size())));
        for (int i = 0; i < step; ++i) {
            MP4_SAMPLE_FACTS& out = samples[done + i];
            out.llOffset = filled[i].llOffset;
            out.nSize = filled[i].nSize;
            out.nDuration = filled[i].nDuration;
            out.llDecodeTime = filled[i].llDecodeTime;
            out.bKeyFrame = filled[i].bKeyFrame;
            out.bMissing = filled[i].bMissing;
        }
        if (step <= 0) break;
        done += step;
    }
    return done;
}

MP4_EXPORT int Mp4GetChapter(void* handle, unsigned int index, MP4_CHAPTER* chapter) {
    if (!handle || !chapter) return 0;
    Mp4Demux* demux = DemuxOf(handle);
    Mp4Context* context = demux->GetContext();
    if (!context) return 0;
    std::memset(chapter, 0, sizeof(*chapter));
    if (BoxTRAK* track = ChapterTrackOf(demux)) {
        const std::vector<SampleFacts>& samples = demux->SamplesOf(TablesOf(track)).vSamples;
        if (index < samples.size()) {
            const SampleFacts& sample = samples[index];
            chapter->llStart = ToHostTime(sample.llDecodeTime, track->m_pMDIA->GetTimescale());
            chapter->dwSource = FourCC("chap");
            unsigned int bytes = std::min<unsigned int>(sample.nSize, kMaxChapterTitleBytes);
            CopyText(ChapterTitle(ReadAt(demux, sample.llOffset, bytes)), chapter->szTitle);
            return 1;
        }
        if (ChapterCount(demux) != context->m_vNeroChapters.size()) return 0;
    }
    if (index >= context->m_vNeroChapters.size()) return 0;
    const NeroChapter& listed = context->m_vNeroChapters[index];
    chapter->llStart = listed.llStart;
    chapter->dwSource = FourCC("chpl");
    CopyText(listed.szTitle, chapter->szTitle);
    return 1;
}

MP4_EXPORT int Mp4ParseCodecConfig(unsigned int config, const unsigned char* data, int size, MP4_CODEC_FACTS* facts) {
    if (!facts) return 0;
    std::memset(facts, 0, sizeof(*facts));
    CodecProfile profile;
    bool ok = ParseCodecProfile(config, data, size, &profile);
    FillCodec(profile, facts);
    return ok ? 1 : 0;
}

MP4_EXPORT int Mp4VisitBoxTree(STREAM_READER reader, MP4_BOX_VISITOR visit, void* context) {
    if (!reader.hStream || !reader.pfnRead || !reader.pfnSeek || !reader.pfnGetSize || !visit) return -1;
    Mp4StreamReader stream(reader);
    int count = 0;
    MP4_BOX out;
    bool ok = WalkBoxTree(&stream, [&](const BoxTreeNode& node) {
        std::memset(&out, 0, sizeof(out));
        out.llOffset = node.llOffset;
        out.llSize = node.llSize;
        out.nHeaderSize = node.nHeaderSize;
        out.dwType = node.dwType;
        out.nDepth = node.nDepth;
        out.nParent = node.nParent;
        out.bFullBox = node.bFullBox;
        out.nVersion = node.nVersion;
        out.nFlags = node.nFlags;
        out.dwMarks = node.dwMarks;
        CopyAscii(node.szFields, out.szFields);
        visit(context, &out);
        ++count;
    });
    return ok ? count : -1;
}

MP4_EXPORT int Mp4GetBoxTree(STREAM_READER reader, MP4_BOX* boxes, int capacity) {
    if (capacity < 0 || (capacity > 0 && !boxes)) return -1;
    struct Filling {
        MP4_BOX* boxes;
        int capacity;
        int filled;
    } filling = {boxes, capacity, 0};
    return Mp4VisitBoxTree(
        reader,
        [](void* context, const MP4_BOX* box) {
            Filling* f = static_cast<Filling*>(context);
            if (f->filled < f->capacity) f->boxes[f->filled++] = *box;
        },
        &filling);
}

MP4_EXPORT int Mp4GetOpenError(const STREAM_READER* reader, MP4_OPEN_ERROR* error) {
    if (!reader || !error || error->cbSize < sizeof(MP4_OPEN_ERROR)) return 0;
    const unsigned int size = error->cbSize;
    std::memset(error, 0, sizeof(MP4_OPEN_ERROR));
    error->cbSize = size;
    Mp4Demux demux;
    demux.LogRefusals(false);
    const bool opened = demux.Init(*reader, DEMUX_STYLE_DEFAULT) && demux.ReadyToDemux();
    const ReadProblem& problem = demux.OpenError();
    error->bRefused = opened ? 0 : 1;
    error->nStatus = static_cast<int>(problem.status);
    error->dwBoxType = problem.boxType;
    error->llBoxOffset = problem.boxOffset;
    error->dwTopLevelType = problem.topType;
    error->llTopLevelOffset = problem.topOffset;
    std::string reason = problem.Describe();
    if (!opened && problem.Empty()) {
        error->nStatus = MP4_OPEN_INVALID;
        reason = "the file does not open";
    }
    if (!problem.Empty() || !opened) CopyAscii(reason, error->szReason);
    return 1;
}

}  // extern "C"
