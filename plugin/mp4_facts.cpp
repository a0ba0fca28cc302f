// The facts entry points (plugin/mp4_facts.h): copy the open file's facts (built once,
// plugin/file_facts.h) into the caller's records. Nothing here moves the handle's delivery positions: the
// sample facts come from the tables, not from the walk, and every read positions the
// stream itself (as each block read does).
#include "plugin/mp4_facts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "boxes/box_tree.h"
#include "boxes/moov.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/trak.h"
#include "demux/mp4_demux.h"
#include "io/text.h"
#include "plugin/exports.h"
#include "plugin/file_facts.h"
#include "plugin/versioned_record.h"

namespace {

// Zeroes the whole array, then hands UTF8toW at most N * 4 bytes of input and room for N - 1
// characters. UTF-8 needs at most four bytes a character, so the input cap loses nothing that
// would have fitted: for N = 256 it allows 1024 bytes, while 255 characters take 1020 at most. The
// cap also keeps a very long string within the int the converter takes.
template <size_t N>
void CopyText(const std::string& utf8, wchar_t (&out)[N]) {
    // Filling to the end, not just terminating, means an empty text gives an all-zero array and no
    // old characters stay behind the new ones in the caller's memory.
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

// The cast checks nothing: the handle must be the Mp4Demux pointer that was given out as void*.
// Callers test for null before they use the result.
Mp4Demux* DemuxOf(void* handle) { return static_cast<Mp4Demux*>(handle); }

// Writes all the fields of the record, so values such as -1 for "not said" come from the
// CodecProfile and replace whatever a caller's memset left. A field added to MP4_CODEC_FACTS needs
// its line here, or it reads as 0 from both FillTrack and Mp4ParseCodecConfig.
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

// The record has no cbSize, so sizeof(MP4_TRACK_FACTS) bytes are written whatever the host was
// built with; its layout therefore has to match the host's header exactly, unlike the versioned
// records further down.
void FillTrack(const TrackFacts& track, MP4_TRACK_FACTS* out) {
    std::memset(out, 0, sizeof(*out));
    out->nTrackID = track.nTrackID;
    out->dwHandlerType = track.dwHandlerType;
    CopyText(track.szHandlerName, out->szHandlerName);
    CopyAscii(track.szLanguage, out->szLanguage);
    CopyAscii(track.szExtendedLanguage, out->szExtendedLanguage);
    out->nTrackFlags = track.nTrackFlags;
    // The source array sets the number of elements copied, so it must not grow beyond the nine of
    // the record.
    std::copy(std::begin(track.arMatrix), std::end(track.arMatrix), out->arMatrix);
    out->nRotation = track.nRotation;
    out->bFlipped = track.bFlipped;
    out->dbDisplayWidth = track.dbDisplayWidth;
    out->dbDisplayHeight = track.dbDisplayHeight;
    out->dwSampleEntry = track.dwSampleEntry;
    out->dwOriginalFormat = track.dwOriginalFormat;
    out->dwProtectionScheme = track.dwProtectionScheme;
    FillCodec(track.stCodec, &out->stCodec);
    out->nMediaTimescale = track.nMediaTimescale;
    out->llMediaDuration = track.llMediaDuration;
    out->llCreationTime = track.llCreationTime;
    out->nSampleCount = track.stSamples.nSamples;
    out->nKeyFrameCount = track.stSamples.nKeyFrames;
    out->bAllKeyFrames = track.stSamples.bAllKeyFrames;
    out->llSampleBytes = track.stSamples.llBytes;
    out->nEditCount = track.nEditCount;
    out->nChapterTrackID = track.nChapterTrackID;
    CopyAscii(track.szStartTimecode, out->szStartTimecode);
    out->nTimecodeFrameRate = track.nTimecodeFrameRate;
    out->nMissingSamples = track.stSamples.nMissingSamples;
    out->llMissingBytes = track.stSamples.llMissingBytes;
    out->llFirstMissingTime = track.llFirstMissingTime;
}

// Expects a zeroed record: the clean aperture sizes are written only when that box was read, and
// cbSize is left to the caller. Mp4GetTrackFactsEx meets both needs by filling a local copy.
void FillPictureAndSound(const TrackFacts& track, MP4_TRACK_FACTS2* out) {
    out->nTrackID = track.nTrackID;
    const PictureFacts& picture = track.stPicture;
    const ColourDescription& colour = picture.stColour;
    out->dwColourType = colour.dwType;
    out->nColourPrimaries = colour.nPrimaries;
    out->nTransferCharacteristics = colour.nTransfer;
    out->nMatrixCoefficients = colour.nMatrix;
    out->nFullRange = colour.nFullRange;
    out->nIccProfileBytes = colour.nIccBytes;
    const MasteringDisplay& display = picture.stMastering;
    out->bMasteringDisplay = display.bPresent;
    // The byte counts come from the destination arrays, so the element type and order in
    // MasteringDisplay must stay the same as in the record.
    std::memcpy(out->arDisplayPrimaries, display.arPrimaries, sizeof(out->arDisplayPrimaries));
    std::memcpy(out->arWhitePoint, display.arWhitePoint, sizeof(out->arWhitePoint));
    out->nMaxLuminance = display.nMaxLuminance;
    out->nMinLuminance = display.nMinLuminance;
    out->bContentLightLevel = picture.stLight.bPresent;
    out->nMaxContentLight = picture.stLight.nMaxContentLight;
    out->nMaxFrameAverageLight = picture.stLight.nMaxFrameAverageLight;
    out->nPixelAspectH = picture.stAspect.nHorizontal;
    out->nPixelAspectV = picture.stAspect.nVertical;
    out->nDisplayAspectNum = track.nDisplayAspectNum;
    out->nDisplayAspectDen = track.nDisplayAspectDen;
    const CleanAperture& clap = picture.stAperture;
    out->bCleanAperture = clap.bPresent;
    // Without the box the fractions are not evaluated and the four doubles keep the caller's zero.
    // The cast comes before the division, so a width of 1439/2 gives 719.5 and not 719.
    if (clap.bPresent) {
        out->dbCleanWidth = static_cast<double>(clap.nWidthN) / clap.nWidthD;
        out->dbCleanHeight = static_cast<double>(clap.nHeightN) / clap.nHeightD;
        out->dbCleanOffsetX = static_cast<double>(clap.nHorizOffN) / clap.nHorizOffD;
        out->dbCleanOffsetY = static_cast<double>(clap.nVertOffN) / clap.nVertOffD;
    }
    out->nFields = picture.stFields.nFields;
    out->nFieldDetail = picture.stFields.nDetail;
    const DolbyVisionConfig& dv = picture.stDolbyVision;
    out->dwDolbyVision = dv.dwType;
    out->nDvVersionMajor = dv.nVersionMajor;
    out->nDvVersionMinor = dv.nVersionMinor;
    out->nDvProfile = dv.nProfile;
    out->nDvLevel = dv.nLevel;
    out->bDvRpu = dv.bRpu;
    out->bDvEnhancementLayer = dv.bEnhancementLayer;
    out->bDvBaseLayer = dv.bBaseLayer;
    out->nDvCompatibilityId = dv.nCompatibilityId;
    out->nStereoMode = picture.stSpherical.nStereoMode;
    out->bSpherical = picture.stSpherical.bSpherical;
    out->dwProjection = picture.stSpherical.dwProjection;
    out->bBitRateBox = track.stBitRateBox.bPresent;
    out->nBufferSize = track.stBitRateBox.nBufferSize;
    out->nMaxBitRate = track.stBitRateBox.nMaxBitRate;
    out->nAvgBitRate = track.stBitRateBox.nAvgBitRate;
    out->dwLayoutSource = track.stLayout.dwSource;
    out->llChannelMask = track.stLayout.llMask;
    out->nLayoutChannels = track.stLayout.nChannels;
    // Both texts are derived from the same mask that is stored in llChannelMask, so the names and
    // the bits describe one layout.
    CopyAscii(ChannelLayoutName(track.stLayout.llMask), out->szChannelLayout);
    CopyAscii(ChannelPositions(track.stLayout.llMask), out->szChannelPositions);
    out->llPrimingSamples = track.llPrimingSamples;
    out->llPaddingSamples = track.llPaddingSamples;
    out->llItunesPriming = track.stItunesGapless.llPriming;
    out->llItunesPadding = track.stItunesGapless.llPadding;
    out->llItunesSamples = track.stItunesGapless.llSamples;
    out->nVuiPrimaries = track.stVui.nPrimaries;
    out->nVuiTransfer = track.stVui.nTransfer;
    out->nVuiMatrix = track.stVui.nMatrix;
    out->nVuiFullRange = track.stVui.nFullRange;
    out->nVuiSarWidth = track.stVui.nSarWidth;
    out->nVuiSarHeight = track.stVui.nSarHeight;
    out->bColourMismatch = track.bColourMismatch;
    out->nVuiBitDepth = track.stVui.nBitDepth;
    out->nVuiChromaFormat = track.stVui.nChromaFormat;
    const SphericalXml& xml = picture.stSphericalXml;
    out->bSphericalXml = xml.bPresent;
    out->nXmlSpherical = xml.nSpherical;
    out->nXmlStitched = xml.nStitched;
    out->nXmlStereoMode = xml.nStereoMode;
    CopyAscii(xml.szProjection, out->szXmlProjection);
}

// The first version's record ended with bColourMismatch.
const size_t kFirstTrackFacts2Size = offsetof(MP4_TRACK_FACTS2, nVuiBitDepth);

}  // namespace

extern "C" {

// The record is zeroed before the facts are looked up, so a handle whose facts cannot be had
// returns 0 with an all-zero record. A null argument returns before anything is written.
MP4_EXPORT int Mp4GetFileFacts(void* handle, MP4_FILE_FACTS* facts) {
    if (!handle || !facts) return 0;
    std::memset(facts, 0, sizeof(*facts));
    const FileFacts* file = FactsOf(DemuxOf(handle));
    if (!file) return 0;
    facts->dwMajorBrand = file->dwMajorBrand;
    facts->nMinorVersion = file->nMinorVersion;
    // The count is that of the whole list, while the loop below stops at the array's end: with 40
    // brands the host reads a count of 40 and finds the first 32. A host has to bound its own loop
    // by both numbers.
    facts->nCompatibleBrandCount = static_cast<unsigned int>(file->vCompatibleBrands.size());
    for (size_t i = 0; i < file->vCompatibleBrands.size() && i < MP4_FACTS_MAX_BRANDS; ++i)
        facts->arCompatibleBrands[i] = file->vCompatibleBrands[i];
    facts->llCreationTime = file->llCreationTime;
    facts->llModificationTime = file->llModificationTime;
    facts->nMovieTimescale = file->nMovieTimescale;
    facts->llMovieDuration = file->llMovieDuration;
    facts->llMovieHeaderOffset = file->llMovieHeaderOffset;
    facts->llMovieHeaderSize = file->llMovieHeaderSize;
    facts->llFirstMediaDataOffset = file->llFirstMediaDataOffset;
    facts->bMovieHeaderFirst = file->bMovieHeaderFirst;
    facts->bCompressedMovieHeader = file->bCompressedMovieHeader;
    facts->bFragmented = file->bFragmented;
    facts->nFragmentCount = file->nFragmentCount;
    facts->llFileSize = file->llFileSize;
    facts->bMovieHeaderCut = file->bMovieHeaderCut;
    facts->bFragmentCut = file->bFragmentCut;
    // The record holds fewer characters than the context keeps: cut, and terminated.
    const size_t encoder = std::min<size_t>(file->szEncoder.size(), MP4_FACTS_TEXT - 1);
    // The terminator comes from the memset at the top: at most MP4_FACTS_TEXT - 1 = 255 characters
    // are copied, so the last element is still zero. The characters are copied one by one, with no
    // UTF-8 decoding as in CopyText.
    std::copy(file->szEncoder.begin(), file->szEncoder.begin() + static_cast<long>(encoder), facts->szEncoder);
    facts->nTrackCount = static_cast<unsigned int>(file->vTracks.size());
    facts->nChapterCount = file->nChapterCount;
    facts->nMissingSamples = file->nMissingSamples;
    facts->llMissingBytes = file->llMissingBytes;
    facts->llFirstMissingTime = file->llFirstMissingTime;
    return 1;
}

// Here index is a position in the track list, not a track ID; the ID that the other track
// functions ask for is the nTrackID this one returns. On failure the caller's record is left
// untouched, since the clearing happens in FillTrack.
MP4_EXPORT int Mp4GetTrackFacts(void* handle, unsigned int index, MP4_TRACK_FACTS* facts) {
    if (!handle || !facts) return 0;
    const FileFacts* file = FactsOf(DemuxOf(handle));
    if (!file || index >= file->vTracks.size()) return 0;
    FillTrack(file->vTracks[index], facts);
    return 1;
}

// Reads the edit list from the track's own box instead of the built facts. All three fields are
// assigned on success, so the record needs no clearing, and on failure it keeps its old contents.
MP4_EXPORT int Mp4GetEdit(void* handle, unsigned int trackID, unsigned int index, MP4_EDIT* edit) {
    if (!handle || !edit) return 0;
    BoxTRAK* track = TrackBoxOf(DemuxOf(handle), trackID);
    if (!track || index >= track->ListedEdits().size()) return 0;
    const tagElstItem& listed = track->ListedEdits()[index];
    edit->llSegmentDuration = static_cast<unsigned long long>(listed.m_llSegmentDuration);
    edit->llMediaTime = listed.m_llMediaTime;
    // The rate stays in 16.16 fixed point: normal speed is 65536, not 1.
    edit->nMediaRate = static_cast<int>(listed.m_nMediaRate);
    return 1;
}

// Fetches the samples in batches through a buffer of the library's own type and converts each
// batch into the caller's records. The result may be smaller than count; records beyond it are not
// written.
MP4_EXPORT int Mp4GetSamples(void* handle, unsigned int trackID, unsigned int first, MP4_SAMPLE_FACTS* samples,
                             int count) {
    if (!handle || !samples || count <= 0) return 0;
    Mp4Demux* demux = DemuxOf(handle);
    BoxSTBL* tables = TablesOf(TrackBoxOf(demux, trackID));
    if (!tables) return 0;
    // The buffer holds min(count, 65536) samples, which bounds the memory however large a count is
    // asked for. A count of 150000 is served as 65536, 65536 and 18928 when the track has that
    // many.
    std::vector<SampleFacts> filled(static_cast<size_t>(std::min(count, 1 << 16)));
    const SampleIndex& index = tables->Index();
    int done = 0;
    while (done < count) {
        // Each round resumes at first + done and asks for no more than the buffer holds or the
        // caller still wants, so samples[done + i] stays within count.
        int step = index.Get(first + static_cast<unsigned int>(done), filled.data(),
                             std::min(count - done, static_cast<int>(filled.size())), demux->GetFileSize());
        for (int i = 0; i < step; ++i) {
            MP4_SAMPLE_FACTS& out = samples[done + i];
            out.llOffset = filled[i].llOffset;
            out.nSize = filled[i].nSize;
            out.nDuration = filled[i].nDuration;
            out.llDecodeTime = filled[i].llDecodeTime;
            out.bKeyFrame = filled[i].bKeyFrame;
            out.bMissing = filled[i].bMissing;
        }
        // This is how the loop ends when the samples run out before count is reached; without it a
        // step of 0 would repeat for ever. A short but positive step does not end the loop, the
        // next call decides.
        if (step <= 0) break;
        done += step;
    }
    return done;
}

// An index out of range returns 0 but leaves a cleared record, because the memset comes before the
// index check. Mp4GetTrackFacts behaves differently and leaves the record alone.
MP4_EXPORT int Mp4GetChapter(void* handle, unsigned int index, MP4_CHAPTER* chapter) {
    if (!handle || !chapter) return 0;
    const FileFacts* file = FactsOf(DemuxOf(handle));
    if (!file) return 0;
    std::memset(chapter, 0, sizeof(*chapter));
    if (index >= file->vChapters.size()) return 0;
    const ChapterFacts& listed = file->vChapters[index];
    chapter->llStart = listed.llStart;
    chapter->dwSource = listed.dwSource;
    // Start and source come from the built list, but the title is asked for on each call and needs
    // the demuxer, since it may have to be read from the stream.
    CopyText(ChapterTitleOf(DemuxOf(handle), listed), chapter->szTitle);
    return 1;
}

MP4_EXPORT int Mp4ParseCodecConfig(unsigned int config, const unsigned char* data, int size, MP4_CODEC_FACTS* facts) {
    if (!facts) return 0;
    std::memset(facts, 0, sizeof(*facts));
    CodecProfile profile;
    bool ok = ParseCodecProfile(config, data, size, &profile);
    // Runs whether or not the parse succeeded, so a record that was not understood still gets the
    // profile's "unknown" values instead of the zeros of the memset, which would read as real
    // values such as profile 0.
    FillCodec(profile, facts);
    return ok ? 1 : 0;
}

// The comparison is strict to leave room for the terminator: with 200 characters in the record the
// limit can be 199 at most. Raising the limit past that stops the build instead of letting
// CopyAscii cut texts silently.
static_assert(sizeof(MP4_BOX::szFields) > kMaxBoxFieldsText, "a box's fields fit its record");

// Checks that the reader has its stream and the read, seek and size functions before anything is
// read. The visitor runs inside the walk and returns nothing, so it cannot stop it early.
MP4_EXPORT int Mp4VisitBoxTree(STREAM_READER reader, MP4_BOX_VISITOR visit, void* context) {
    if (!reader.hStream || !reader.pfnRead || !reader.pfnSeek || !reader.pfnGetSize || !visit) return -1;
    Mp4StreamReader stream(reader);
    int count = 0;
    // One record is reused for all boxes and cleared before each, so a visitor that wants to keep
    // a box must copy it, as Mp4GetBoxTree does.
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

// A null array is accepted with a capacity of 0, which makes a pure counting call. With room for
// 10 boxes and 25 in the stream, the first 10 are stored and 25 is returned.
MP4_EXPORT int Mp4GetBoxTree(STREAM_READER reader, MP4_BOX* boxes, int capacity) {
    if (capacity < 0 || (capacity > 0 && !boxes)) return -1;
    // The visitor is a plain function pointer, so its lambda cannot capture anything; this struct
    // carries the array and the fill position through the context pointer instead.
    struct Filling {
        MP4_BOX* boxes;
        int capacity;
        int filled;
    } filling = {boxes, capacity, 0};
    return Mp4VisitBoxTree(
        reader,
        [](void* context, const MP4_BOX* box) {
            Filling* f = static_cast<Filling*>(context);
            // Boxes beyond the capacity are skipped while the walk goes on, which keeps the
            // returned count complete. The stored ones are the first in walk order, so nParent is
            // also a valid index into the array.
            if (f->filled < f->capacity) f->boxes[f->filled++] = *box;
        },
        &filling);
}

// Works on a demuxer of its own that lives for this call, so no handle is needed. Returning 1
// means the record was filled, not that the file opens; that is what bRefused tells.
MP4_EXPORT int Mp4GetOpenError(const STREAM_READER* reader, MP4_OPEN_ERROR* error) {
    if (!reader || !TakeVersioned(error)) return 0;
    Mp4Demux demux;
    // Must come before Init, which may already refuse the file and would otherwise log it.
    demux.LogRefusals(false);
    // ReadyToDemux is asked only after Init succeeded, and the file counts as opened only when
    // both agree.
    const bool opened = demux.Init(*reader, DEMUX_STYLE_DEFAULT) && demux.ReadyToDemux();
    const ReadProblem& problem = demux.OpenError();
    error->bRefused = opened ? 0 : 1;
    error->nStatus = static_cast<int>(problem.status);
    error->dwBoxType = problem.boxType;
    error->llBoxOffset = problem.boxOffset;
    error->dwTopLevelType = problem.topType;
    error->llTopLevelOffset = problem.topOffset;
    std::string reason = problem.Describe();
    // A refusal with no recorded problem would otherwise carry the status of an empty problem next
    // to bRefused = 1, so it gets a general status and reason.
    if (!opened && problem.Empty()) {
        error->nStatus = MP4_OPEN_INVALID;
        reason = "the file does not open";
    }
    // A reason is written for a refused file and also for one that opens but lacks something; a
    // file that opens with no problem gets none.
    if (!problem.Empty() || !opened) CopyAscii(reason, error->szReason);
    return 1;
}

// Accepts any cbSize that reaches the end of the first version's fields, so hosts built with the
// older, shorter record still work. The track is searched by its ID, not by position.
MP4_EXPORT int Mp4GetTrackFactsEx(void* handle, unsigned int trackID, MP4_TRACK_FACTS2* facts) {
    if (!handle || !facts || facts->cbSize < kFirstTrackFacts2Size) return 0;
    const FileFacts* file = FactsOf(DemuxOf(handle));
    if (!file) return 0;
    auto track = std::find_if(file->vTracks.begin(), file->vTracks.end(),
                              [trackID](const TrackFacts& t) { return t.nTrackID == trackID; });
    if (track == file->vTracks.end()) return 0;
    const unsigned int size = facts->cbSize;
    // The record is built in full here and then cut to the caller's size, so the filling code need
    // not know which version the host has. The zeros are also what FillPictureAndSound relies on.
    MP4_TRACK_FACTS2 full = {};
    FillPictureAndSound(*track, &full);
    // The copy below starts at cbSize itself, so without this line the host's own size would be
    // overwritten with 0.
    full.cbSize = size;
    // A shorter record gets the leading part; a longer one, from a newer header, gets sizeof(full)
    // bytes and its tail is not touched. As the cut is made by bytes, fields may be added at the
    // end but not moved.
    std::memcpy(facts, &full, std::min<size_t>(size, sizeof(full)));
    return 1;
}

}  // extern "C"

namespace {

// Gathers the checks shared by the versioned records below. A larger cbSize passes, a smaller one
// is refused. Callers must test their record for null first, because cbSize is read from it to
// make this call.
const FileFacts* CheckedFacts(void* handle, unsigned int cbSize, unsigned int wanted) {
    if (!handle || cbSize < wanted) return nullptr;
    return FactsOf(DemuxOf(handle));
}

// An unlisted type gives an empty string and not null, because the result is turned into a
// std::string for CopyAscii.
const char* MimeTypeOf(int dataType) {
    switch (dataType) {
        case 13: return "image/jpeg";
        case 14: return "image/png";
        case 27: return "image/bmp";
        default: return "";
    }
}

}  // namespace

extern "C" {

// The record is cleared after the checks, so a refused call leaves it as it was. ClearKeepingSize
// is used in place of a memset because cbSize belongs to the caller.
MP4_EXPORT int Mp4GetMetadataFacts(void* handle, MP4_METADATA_FACTS* facts) {
    if (!facts) return 0;
    const FileFacts* file = CheckedFacts(handle, facts->cbSize, sizeof(MP4_METADATA_FACTS));
    if (!file) return 0;
    ClearKeepingSize(facts);
    const MetadataFacts& metadata = file->stMetadata;
    facts->nTagCount = static_cast<unsigned int>(metadata.vTags.size());
    facts->nCoverCount = static_cast<unsigned int>(metadata.vCovers.size());
    facts->dwXmpSource = metadata.dwXmpSource;
    // Offset 0 would look like a real position, so a missing packet is marked with -1.
    facts->llXmpOffset = metadata.dwXmpSource ? metadata.llXmpOffset : -1;
    facts->llXmpSize = metadata.llXmpSize;
    facts->nProtectionSystemCount = static_cast<unsigned int>(file->vProtectionSystems.size());
    return 1;
}

// The movie's and the tracks' tags share one list and one index; nTrackID tells them apart.
MP4_EXPORT int Mp4GetTag(void* handle, unsigned int index, MP4_TAG* tag) {
    if (!tag) return 0;
    const FileFacts* file = CheckedFacts(handle, tag->cbSize, sizeof(MP4_TAG));
    if (!file || index >= file->stMetadata.vTags.size()) return 0;
    ClearKeepingSize(tag);
    const TagItem& item = file->stMetadata.vTags[index];
    tag->nTrackID = item.nTrackID;
    tag->dwSource = item.dwSource;
    tag->dwType = item.dwType;
    CopyAscii(item.szName, tag->szName);
    CopyText(item.szKey, tag->szKey);
    tag->nDataType = item.nDataType;
    // At most 1023 characters fit, so a host can compare against llValueBytes below to notice a
    // long value that was cut.
    CopyText(item.szValue, tag->szValue);
    tag->llValueBytes = item.llValueBytes;
    CopyAscii(item.szLanguage, tag->szLanguage);
    return 1;
}

MP4_EXPORT int Mp4GetCoverArt(void* handle, unsigned int index, MP4_COVER_ART* cover) {
    if (!cover) return 0;
    const FileFacts* file = CheckedFacts(handle, cover->cbSize, sizeof(MP4_COVER_ART));
    if (!file || index >= file->stMetadata.vCovers.size()) return 0;
    ClearKeepingSize(cover);
    const CoverArt& picture = file->stMetadata.vCovers[index];
    cover->nDataType = picture.nDataType;
    CopyAscii(MimeTypeOf(picture.nDataType), cover->szMimeType);
    cover->llOffset = picture.llOffset;
    cover->llSize = picture.llSize;
    cover->nWidth = picture.nWidth;
    cover->nHeight = picture.nHeight;
    return 1;
}

// Returns -1 for bad arguments, while 0 means that nothing was copied, as with a capacity of 0.
// There is no start offset: a second call with the same small buffer gives the same first bytes
// again, so size the buffer from llSize of Mp4GetCoverArt.
MP4_EXPORT long long Mp4ReadCoverArt(void* handle, unsigned int index, unsigned char* buffer,
                                     unsigned long long capacity) {
    if (!handle || !buffer) return -1;
    const FileFacts* file = FactsOf(DemuxOf(handle));
    if (!file || index >= file->stMetadata.vCovers.size()) return -1;
    // The whole picture is loaded before it is cut to capacity, so a small buffer does not save
    // memory or reading.
    std::vector<unsigned char> bytes = CoverArtBytes(DemuxOf(handle), file->stMetadata.vCovers[index]);
    // The comparison is made in 64 bits, so a capacity beyond size_t is not shortened before the
    // minimum is taken.
    const size_t copied = static_cast<size_t>(std::min<unsigned long long>(bytes.size(), capacity));
    // An empty vector may have a null data pointer, which memcpy does not allow even for 0 bytes.
    if (copied) std::memcpy(buffer, bytes.data(), copied);
    return static_cast<long long>(copied);
}

// A track in the clear is not an error: it returns 1 with dwScheme 0. Only an unknown ID, a
// missing file or a bad record gives 0.
MP4_EXPORT int Mp4GetTrackProtection(void* handle, unsigned int trackID, MP4_TRACK_PROTECTION* protection) {
    if (!protection) return 0;
    const FileFacts* file = CheckedFacts(handle, protection->cbSize, sizeof(MP4_TRACK_PROTECTION));
    if (!file) return 0;
    auto track = std::find_if(file->vTracks.begin(), file->vTracks.end(),
                              [trackID](const TrackFacts& t) { return t.nTrackID == trackID; });
    if (track == file->vTracks.end()) return 0;
    ClearKeepingSize(protection);
    protection->nTrackID = trackID;
    protection->dwScheme = track->dwProtectionScheme;
    protection->nSchemeVersion = track->nSchemeVersion;
    protection->dwOriginalFormat = track->dwOriginalFormat;
    const TrackEncryption& tenc = track->stEncryption;
    protection->bTrackEncryption = tenc.bPresent;
    protection->nTencVersion = tenc.nVersion;
    protection->bDefaultProtected = tenc.bProtected;
    protection->nDefaultIvSize = tenc.nIvSize;
    std::memcpy(protection->arDefaultKeyId, tenc.arKeyId, 16);
    protection->nCryptByteBlock = tenc.nCryptBlocks;
    protection->nSkipByteBlock = tenc.nSkipBlocks;
    // The size is capped at the 16 bytes of arConstantIv, and the copy below uses the capped
    // value, so size and contents always match.
    protection->nConstantIvSize = static_cast<unsigned int>(std::min<size_t>(tenc.vConstantIv.size(), 16));
    if (protection->nConstantIvSize)
        std::memcpy(protection->arConstantIv, tenc.vConstantIv.data(), protection->nConstantIvSize);
    protection->bSenc = track->bSenc;
    protection->bSaiz = track->bSaiz;
    protection->bSaio = track->bSaio;
    protection->llSencSamples = track->llSencSamples;
    protection->nFragments = track->nFragments;
    // A track without a scheme gets 0 here together with an empty szInconsistency, so 0 alone does
    // not mean that boxes disagree; read dwScheme first.
    protection->bConsistent = track->dwProtectionScheme && track->szInconsistency.empty();
    CopyAscii(track->szInconsistency, protection->szInconsistency);
    return 1;
}

MP4_EXPORT int Mp4GetProtectionSystem(void* handle, unsigned int index, MP4_PROTECTION_SYSTEM* system) {
    if (!system) return 0;
    const FileFacts* file = CheckedFacts(handle, system->cbSize, sizeof(MP4_PROTECTION_SYSTEM));
    if (!file || index >= file->vProtectionSystems.size()) return 0;
    ClearKeepingSize(system);
    const ProtectionSystem& pssh = file->vProtectionSystems[index];
    std::memcpy(system->arSystemId, pssh.arSystemId, 16);
    CopyAscii(ProtectionSystemName(pssh.arSystemId), system->szSystemName);
    system->nVersion = pssh.nVersion;
    // This is the number the box names, and it can exceed what is listed: for 20 key IDs it says
    // 20, while the loop below stores 16 at most. Unfilled entries stay zero from the clearing.
    system->nKeyIdCount = pssh.nKeyIdCount;
    for (size_t i = 0; i < pssh.vKeyIds.size() && i < MP4_MAX_KEY_IDS; ++i)
        std::memcpy(system->arKeyIds[i], pssh.vKeyIds[i].data(), 16);
    system->llDataSize = pssh.llDataSize;
    system->dwPlace = pssh.dwPlace;
    system->llOffset = pssh.llOffset;
    return 1;
}

}  // extern "C"
