// The facts of one open file, derived once from its context and track records and kept
// with the handle: language, rotation, timecode, chapters, completeness. The facts entry
// points copy their records from here and derive nothing themselves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "boxes/sample_index.h"
#include "demux/mp4_demux.h"
#include "info/codec_profiles.h"
#include "info/video_signal.h"

class BoxSTBL;
class BoxTRAK;
struct TimedFileFacts;

struct TrackFacts {
    unsigned int nTrackID = 0;
    unsigned int dwHandlerType = 0;
    std::string szHandlerName;       // UTF-8
    std::string szLanguage;          // ISO 639-2/T, empty when not a code
    std::string szExtendedLanguage;  // BCP 47
    unsigned int nTrackFlags = 0;
    int arMatrix[9] = {};
    int nRotation = 0;  // clockwise degrees, a quarter turn at a time
    bool bFlipped = false;
    double dbDisplayWidth = 0, dbDisplayHeight = 0;
    unsigned int dwSampleEntry = 0, dwOriginalFormat = 0, dwProtectionScheme = 0;
    CodecProfile stCodec;
    unsigned int nMediaTimescale = 0;
    unsigned long long llMediaDuration = 0;
    unsigned long long llCreationTime = 0;
    TrackCompleteness stSamples;        // its first missing time in the media timescale
    long long llFirstMissingTime = -1;  // 100-ns
    unsigned int nEditCount = 0;
    unsigned int nChapterTrackID = 0;
    std::string szStartTimecode;  // hh:mm:ss:ff, empty for other tracks
    unsigned int nTimecodeFrameRate = 0;
    // What the sample entry's boxes say of picture and sound.
    PictureFacts stPicture;
    BitRateBox stBitRateBox;
    unsigned int nDisplayAspectNum = 0, nDisplayAspectDen = 0;  // reduced; 0 without a picture size
    // The layout in force: the chan or chnl box where it places the channels, else the
    // codec configuration's.
    ChannelLayout stLayout;
    // The edit list's priming and padding, in samples of the sound; -1 where unknown.
    long long llPrimingSamples = -1, llPaddingSamples = -1;
    // The colour description and aspect of the first SPS (avcC, hvcC); whether its
    // colour disagrees with the colr box.
    VideoSignal stVui;
    bool bColourMismatch = false;
    // The iTunSMPB item's, given to the first sound track.
    GaplessInfo stItunesGapless;
    // Protection: the sample entry's scheme and defaults, the IV boxes and whether they agree.
    unsigned int nSchemeVersion = 0;
    TrackEncryption stEncryption;
    bool bSenc = false, bSaiz = false, bSaio = false;
    unsigned long long llSencSamples = 0;
    unsigned int nFragments = 0;
    std::string szInconsistency;  // empty when the boxes agree
};

// A chapter-track chapter keeps where its title lies: titles are read when asked for.
struct ChapterFacts {
    long long llStart = 0;        // 100-ns
    unsigned int dwSource = 0;    // 'chap' or 'chpl'
    std::string szTitle;          // chpl: the listed title
    long long llTitleOffset = 0;  // chap: the text sample
    unsigned int nTitleSize = 0;
};

struct FileFacts : Mp4Demux::Derived {
    unsigned int dwMajorBrand = 0, nMinorVersion = 0;
    std::vector<unsigned int> vCompatibleBrands;
    unsigned long long llCreationTime = 0, llModificationTime = 0;
    unsigned int nMovieTimescale = 0;
    unsigned long long llMovieDuration = 0;
    long long llMovieHeaderOffset = -1, llMovieHeaderSize = 0, llFirstMediaDataOffset = -1;
    bool bMovieHeaderFirst = false, bCompressedMovieHeader = false, bFragmented = false, bMovieHeaderCut = false;
    bool bFragmentCut = false;  // a movie fragment reaches past the end or lacks a field
    unsigned int nFragmentCount = 0;
    long long llFileSize = 0;
    std::wstring szEncoder;
    std::vector<TrackFacts> vTracks;  // in the order of the track IDs
    // Every track's missing samples, summed (saturating), and the earliest missing time.
    unsigned int nMissingSamples = 0;
    long long llMissingBytes = 0;
    long long llFirstMissingTime = -1;
    unsigned int nChapterCount = 0;
    // In time order; fewer than nChapterCount when some cannot be placed.
    std::vector<ChapterFacts> vChapters;
    // Subtitles, captions and timed metadata (plugin/timed_facts.h): built when first asked for.
    mutable std::shared_ptr<const TimedFileFacts> pTimed;
    // Every tag, the movie's first then each track's (their nTrackID set), the cover
    // pictures and the XMP packet; the protection system headers.
    MetadataFacts stMetadata;
    std::vector<ProtectionSystem> vProtectionSystems;
};

// The facts of the file open in `demux`, built on the first call and kept until it
// closes; null when nothing is open.
const FileFacts* FactsOf(Mp4Demux* demux);

// A cover picture's bytes, read from the stream (or kept, inside a compressed movie header).
std::vector<unsigned char> CoverArtBytes(Mp4Demux* demux, const CoverArt& cover);

// A chapter's title, read from the stream for a chapter-track chapter (UTF-8).
std::string ChapterTitleOf(Mp4Demux* demux, const ChapterFacts& chapter);

// The track box of `trackID` in the open file, null when there is none; its tables.
BoxTRAK* TrackBoxOf(Mp4Demux* demux, unsigned int trackID);
BoxSTBL* TablesOf(BoxTRAK* track);
