/// @file
/// Extension entry points: what a file holds beyond the file-information record, for
/// hosts that show a file to a person (a player's track menu and chapter list, an
/// inspection tool). Plain C: valid C11 and C++17, fixed-size records filled into the
/// caller's memory, so nothing crosses the boundary that the host must free.
///
/// The host finds every function here by its plain name (dlsym). The facts functions take
/// a demux handle from DemuxCreate and only read what the open file already holds: they
/// never move the handle's delivery positions. Mp4GetBoxTree takes a stream of its own
/// and shows a file also when DemuxCreate refuses it.
///
/// Texts: wide strings (32-bit characters) or ASCII, zero-terminated, cut to their array.
/// Times: 100-ns units where the field says so, otherwise in the timescale named.
/// FourCCs ('vide', 'avcC', ...): the first character in the lowest byte, as
/// MP4_FOURCC('v','i','d','e') (host/fourcc.h) makes them.
/// Results: 1 when the record was filled, 0 for a null handle or record, an index out of
/// range or an unknown track.
///
/// When to call: the functions taking a handle, at any time between DemuxCreate and
/// DemuxDestroy, before, between or after block reads and seeks; a handle is used by one
/// caller at a time, these calls included. Mp4ParseCodecConfig and Mp4GetBoxTree need no
/// handle and may be called at any time, on any thread.
#ifndef MP4DEMUX_PLUGIN_MP4_FACTS_H
#define MP4DEMUX_PLUGIN_MP4_FACTS_H

#include <wchar.h>

#include "host/fourcc.h"
#include "host/stream_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MP4_FACTS_MAX_BRANDS 32  ///< compatible brands a MP4_FILE_FACTS lists
#define MP4_FACTS_TEXT 256       ///< characters of a text field, its terminator included

/* ---- The file ------------------------------------------------------------------- */

/// The file as a whole: its brands, movie header, fragments and completeness.
typedef struct MP4_FILE_FACTS {
    unsigned int dwMajorBrand;                              ///< ftyp; 0 without one
    unsigned int nMinorVersion;                             ///< ftyp minor version
    unsigned int nCompatibleBrandCount;                     ///< in the file (capped by the library's limit)
    unsigned int arCompatibleBrands[MP4_FACTS_MAX_BRANDS];  ///< the first ones
    unsigned long long llCreationTime;                      ///< mvhd: seconds since 1904-01-01 00:00 UTC, 0 when unset
    unsigned long long llModificationTime;                  ///< the same
    unsigned int nMovieTimescale;                           ///< units per second
    unsigned long long llMovieDuration;                     ///< mvhd, movie timescale
    long long llMovieHeaderOffset;                          ///< file offset of the moov box
    long long llMovieHeaderSize;                            ///< its size as declared
    long long llFirstMediaDataOffset;                       ///< first mdat box, -1 when there is none
    int bMovieHeaderFirst;                                  ///< moov comes before the first mdat (fast start)
    int bCompressedMovieHeader;                             ///< moov holds a cmov
    int bFragmented;                                        ///< mvex or moof present
    unsigned int nFragmentCount;                            ///< moof boxes
    long long llFileSize;                                   ///< the stream's size
    unsigned int nTrackCount;                               ///< every track, of any handler
    unsigned int nChapterCount;                             ///< chapters for Mp4GetChapter
    wchar_t szEncoder[MP4_FACTS_TEXT];  ///< the writing application (©too, ©swr), empty when unnamed
    unsigned int nMissingSamples;       ///< the tracks' missing samples (MP4_TRACK_FACTS), summed
    long long llMissingBytes;           ///< and their bytes not in the file
    long long llFirstMissingTime;       ///< 100-ns, -1 when nothing is missing
    int bMovieHeaderCut;                ///< the moov box reaches past the end of the file
    /// A movie fragment (moof) reaches past the end of the file or lacks a field its boxes
    /// name: its samples from that point on are not delivered (they may be uncounted).
    int bFragmentCut;
} MP4_FILE_FACTS;

/// Fills the facts of the file open in `handle`.
int Mp4GetFileFacts(void* handle, MP4_FILE_FACTS* facts);

/* ---- Tracks --------------------------------------------------------------------- */

/// What a codec configuration record says (avcC, hvcC, av1C, vpcC, AudioSpecificConfig);
/// -1 for what it does not say.
typedef struct MP4_CODEC_FACTS {
    unsigned int dwConfig;  ///< 'avcC', 'hvcC', 'av1C', 'vpcC', 'esds' (AudioSpecificConfig), 0: none understood
    int nProfile;           ///< profile_idc, general_profile_idc, seq_profile, VP9 profile, audio object type
    int nLevel;           ///< level_idc (31 = 3.1), general_level_idc (93 = 3.1), seq_level_idx_0, VP9 level (31 = 3.1)
    int nTier;            ///< HEVC and AV1: 0 main, 1 high
    int nConstraints;     ///< H.264 constraint_set flags byte
    int nBitDepthLuma;    ///< bits per luma sample
    int nBitDepthChroma;  ///< bits per chroma sample
    int nChromaFormat;    ///< 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    int nSampleRate;      ///< AudioSpecificConfig: the core rate in Hz
    int nChannelConfig;   ///< AudioSpecificConfig channel configuration
    int bSbr;             ///< AAC: spectral band replication signalled (HE-AAC)
    int bPs;              ///< AAC: parametric stereo signalled (HE-AAC v2)
    char szProfile[32];   ///< "High", "Main 10", "LC", "HE-AAC"..., empty when unknown
    char szLevel[16];     ///< "3.1", "4", empty when unknown
} MP4_CODEC_FACTS;

/// Parses one configuration record. `config` names its layout as in MP4_CODEC_FACTS;
/// for 'esds' the bytes are the AudioSpecificConfig itself. Returns 1 when the record
/// was understood, 0 otherwise (facts then hold -1 and empty texts).
int Mp4ParseCodecConfig(unsigned int config, const unsigned char* data, int size, MP4_CODEC_FACTS* facts);

/// One track, of any handler: what a player's track menu and an inspection tool show.
typedef struct MP4_TRACK_FACTS {
    unsigned int nTrackID;                  ///< tkhd track ID
    unsigned int dwHandlerType;             ///< 'vide', 'soun', 'text', 'tmcd', 'hint', ...
    wchar_t szHandlerName[MP4_FACTS_TEXT];  ///< hdlr name, empty when unnamed
    char szLanguage[4];                     ///< mdhd, ISO 639-2/T ("eng", "und"); empty when not a code
    char szExtendedLanguage[64];            ///< elng, BCP 47 ("en-US"); empty without one
    unsigned int nTrackFlags;               ///< tkhd: 1 enabled, 2 in movie, 4 in preview
    int arMatrix[9];                        ///< tkhd matrix as stored: a b u c d v x y w (u v w 2.30, others 16.16)
    int nRotation;                          ///< clockwise display rotation in degrees: 0, 90, 180 or 270
    int bFlipped;                           ///< the matrix mirrors the picture
    double dbDisplayWidth;                  ///< tkhd, pixels
    double dbDisplayHeight;                 ///< tkhd, pixels
    unsigned int dwSampleEntry;             ///< stsd format of the first entry, 0 without one
    unsigned int dwOriginalFormat;          ///< protected entries: the format before protection, else 0
    unsigned int dwProtectionScheme;        ///< protected entries: the scheme ('cenc', 'cbcs'), else 0
    MP4_CODEC_FACTS stCodec;                ///< from the track's configuration record
    unsigned int nMediaTimescale;           ///< mdhd, units per second
    unsigned long long llMediaDuration;     ///< mdhd, media timescale
    unsigned long long llCreationTime;      ///< mdhd, seconds since 1904
    unsigned int nSampleCount;              ///< samples in the tables
    unsigned int nKeyFrameCount;            ///< sync samples; every sample when the track lists none
    int bAllKeyFrames;                      ///< the track has no sync-sample table
    unsigned long long llSampleBytes;       ///< sum of the sample sizes
    unsigned int nEditCount;                ///< edits listed in edts/elst (Mp4GetEdit)
    unsigned int nChapterTrackID;           ///< tref/chap: the track holding this track's chapters, 0 none
    /// Timecode tracks (tmcd): the start as hh:mm:ss:ff (';' before ff when drop-frame);
    /// empty for other tracks.
    char szStartTimecode[16];
    unsigned int nTimecodeFrameRate;  ///< frames per second counted by the timecode
    /// Completeness: samples whose bytes lie wholly or partly past the end of the file,
    /// samples with a size but no chunk, and sizes the size table declares but the file
    /// does not hold.
    unsigned int nMissingSamples;
    long long llMissingBytes;      ///< their bytes not in the file (a size not held counts 0)
    long long llFirstMissingTime;  ///< decode time of the first missing sample, 100-ns; -1 none
} MP4_TRACK_FACTS;

/// Fills the facts of track `index`: 0 .. nTrackCount - 1, in the order of the track IDs.
int Mp4GetTrackFacts(void* handle, unsigned int index, MP4_TRACK_FACTS* facts);

/// One edit of a track's edit list, as listed.
typedef struct MP4_EDIT {
    unsigned long long llSegmentDuration;  ///< movie timescale
    long long llMediaTime;                 ///< media timescale; -1 for an empty edit
    int nMediaRate;                        ///< 16.16
} MP4_EDIT;

/// Fills edit `index` (0 .. nEditCount - 1) of track `trackID`.
int Mp4GetEdit(void* handle, unsigned int trackID, unsigned int index, MP4_EDIT* edit);

/// One sample of a track, in decode order.
typedef struct MP4_SAMPLE_FACTS {
    long long llOffset;      ///< file offset of the first byte
    unsigned int nSize;      ///< bytes
    unsigned int nDuration;  ///< media timescale
    long long llDecodeTime;  ///< media timescale, before any edit list
    int bKeyFrame;           ///< a sync sample
    int bMissing;            ///< its bytes reach past the end of the file
} MP4_SAMPLE_FACTS;

/// Fills up to `count` samples from sample number `first` (0-based) into `samples`;
/// returns how many were filled (0 past the last sample or for an unknown track).
int Mp4GetSamples(void* handle, unsigned int trackID, unsigned int first, MP4_SAMPLE_FACTS* samples, int count);

/* ---- Chapters ------------------------------------------------------------------- */

/// One chapter.
typedef struct MP4_CHAPTER {
    long long llStart;                ///< 100-ns
    wchar_t szTitle[MP4_FACTS_TEXT];  ///< empty when the title cannot be read
    unsigned int dwSource;            ///< 'chap' (a QuickTime chapter track) or 'chpl' (Nero list)
} MP4_CHAPTER;

/// Fills chapter `index`: 0 .. nChapterCount - 1, in time order. Chapter-track titles are read from the
/// stream when asked for.
int Mp4GetChapter(void* handle, unsigned int index, MP4_CHAPTER* chapter);

/* ---- The box tree --------------------------------------------------------------- */

#define MP4_BOX_PAST_PARENT 1u  ///< the declared size reaches past the enclosing box
#define MP4_BOX_PAST_FILE 2u    ///< the declared size reaches past the end of the file
#define MP4_BOX_TOO_SMALL 4u    ///< smaller than its own header; the walk of its parent ends there
#define MP4_BOX_TOO_DEEP 8u     ///< children not shown: nested beyond the library's limit
#define MP4_BOX_TO_END 16u      ///< size 0 in the file: the box runs to the end of its parent (the file at the top)
#define MP4_BOX_HEADER_CUT \
    32u  ///< the parent or the file ends inside the header (a 64-bit size: llSize is the bytes left)

/// One box of the tree.
typedef struct MP4_BOX {
    long long llOffset;    ///< file offset of the box header
    long long llSize;      ///< size as declared (0 in the file: the rest of the parent)
    int nHeaderSize;       ///< 8, 16 with a 64-bit size, +16 for a uuid type
    unsigned int dwType;   ///< the four-character type
    int nDepth;            ///< 0 for top-level boxes
    int nParent;           ///< index of the enclosing box, -1 at the top
    int bFullBox;          ///< version and flags below are the box's
    int nVersion;          ///< full boxes: the version byte
    unsigned int nFlags;   ///< full boxes: the 24 flag bits
    unsigned int dwMarks;  ///< MP4_BOX_PAST_PARENT, _PAST_FILE, _TOO_SMALL, _TOO_DEEP, _TO_END, _HEADER_CUT
    /// Main fields, "name=value" pairs separated by "; " (entry counts, brands, handler
    /// types, sample-entry sizes, a table's first rows, metadata values...), only those
    /// whose bytes the file holds. Values never hold ';' or '='.
    char szFields[200];
} MP4_BOX;

/// Walks every box of the stream, in file order, parents before their children, and
/// fills up to `capacity` of them into `boxes`. Returns the number of boxes the stream
/// holds, which may exceed `capacity` (call again with a larger array), or -1 when the
/// stream cannot be read at all.
int Mp4GetBoxTree(STREAM_READER reader, MP4_BOX* boxes, int capacity);

/// Receives one box of Mp4VisitBoxTree; the record lives for the call only.
typedef void (*MP4_BOX_VISITOR)(void* context, const MP4_BOX* box);

/// The boxes of Mp4GetBoxTree, in the same order and with the same records, handed to
/// `visit` one at a time as they are read, so that a listing of any number of boxes
/// needs no array. `context` is passed on unchanged. Returns the number of boxes, or -1
/// (having visited none) when the stream cannot be read at all or `visit` is null.
int Mp4VisitBoxTree(STREAM_READER reader, MP4_BOX_VISITOR visit, void* context);

/* ---- Why a file does not open ----------------------------------------------------- */

#define MP4_OPEN_OK 0           ///< the file opens and nothing was found missing
#define MP4_OPEN_TRUNCATED 1    ///< bytes the file needs are not there (a cut file, a failing stream)
#define MP4_OPEN_INVALID 2      ///< the boxes break the format's rules
#define MP4_OPEN_UNSUPPORTED 3  ///< a form the library does not read (another compression method...)

/// The first reason a file does not open, or the first thing it lacks although it opens.
/// Versioned by its size: the caller sets cbSize to sizeof(MP4_OPEN_ERROR) of its header,
/// and later versions only add fields at the end.
typedef struct MP4_OPEN_ERROR {
    unsigned int cbSize;          ///< set by the caller
    int nStatus;                  ///< MP4_OPEN_OK, _TRUNCATED, _INVALID or _UNSUPPORTED
    int bRefused;                 ///< 1: DemuxCreate and GetFileInfo refuse the file
    unsigned int dwBoxType;       ///< the box the reason concerns, 0 for the file as a whole
    long long llBoxOffset;        ///< its file offset; -1 when not known (inside a compressed movie header)
    unsigned int dwTopLevelType;  ///< the top-level box around it (moov, moof), 0 when none
    long long llTopLevelOffset;   ///< its file offset, -1 when none
    char szReason[256];           ///< "moov at 48,180: trak at 48,296: no mdia"; empty when the status is OK
} MP4_OPEN_ERROR;

/// Opens the stream as DemuxCreate would and fills `error` with why it was refused, or,
/// for a file that opens, with the first thing it lacks (bRefused is then 0). Logs nothing.
/// Returns 1 when the record was filled, 0 for a null reader or record or a cbSize
/// smaller than this version's record.
int Mp4GetOpenError(const STREAM_READER* reader, MP4_OPEN_ERROR* error);

/* ---- Picture and sound ---------------------------------------------------------- */

/// What a track's sample entry says of its picture and sound beyond MP4_TRACK_FACTS:
/// colour and HDR, aspect, fields, Dolby Vision, stereo and spherical layout, the
/// channel layout and the encoder's priming and padding. Fields of the other kind of
/// track are 0 (-1 where -1 means unknown). Versioned by its size: the caller sets
/// cbSize to sizeof(MP4_TRACK_FACTS2) of its header, and later versions only add fields
/// at the end.
typedef struct MP4_TRACK_FACTS2 {
    unsigned int cbSize;    ///< set by the caller
    unsigned int nTrackID;  ///< the track, as asked for
    /* Colour (colr): ITU-T H.273 code points, -1 where the box does not say. */
    unsigned int dwColourType;      ///< 'nclx', 'nclc', 'prof', 'rICC'; 0 without a colr box
    int nColourPrimaries;           ///< 1 BT.709, 9 BT.2020, 12 Display P3 ...
    int nTransferCharacteristics;   ///< 1 BT.709, 16 PQ (SMPTE ST 2084), 18 HLG ...
    int nMatrixCoefficients;        ///< 1 BT.709, 9 BT.2020 non-constant ...
    int nFullRange;                 ///< nclx: 1 full, 0 limited; -1 unknown
    unsigned int nIccProfileBytes;  ///< prof, rICC: the profile's size
    /* Mastering display (mdcv, SMPTE ST 2086) and content light level (clli). */
    int bMasteringDisplay;                  ///< an mdcv box was read
    unsigned int arDisplayPrimaries[3][2];  ///< x, y of green, blue, red in units of 0.00002
    unsigned int arWhitePoint[2];           ///< x, y in units of 0.00002
    unsigned int nMaxLuminance;             ///< units of 0.0001 cd/m²
    unsigned int nMinLuminance;             ///< units of 0.0001 cd/m²
    int bContentLightLevel;                 ///< a clli box was read
    unsigned int nMaxContentLight;          ///< MaxCLL, cd/m²
    unsigned int nMaxFrameAverageLight;     ///< MaxFALL, cd/m²
    /* Aspect (pasp) and the display aspect ratio it gives the coded picture size. */
    unsigned int nPixelAspectH;      ///< pasp hSpacing; 0 without a pasp box (square pixels)
    unsigned int nPixelAspectV;      ///< pasp vSpacing
    unsigned int nDisplayAspectNum;  ///< width x hSpacing : height x vSpacing, reduced; 0 for no picture
    unsigned int nDisplayAspectDen;  ///< its denominator
    /* Clean aperture (clap): sizes and centre offsets in pixels. */
    int bCleanAperture;     ///< a clap box was read
    double dbCleanWidth;    ///< clean width, pixels
    double dbCleanHeight;   ///< clean height, pixels
    double dbCleanOffsetX;  ///< horizontal offset of its centre, pixels
    double dbCleanOffsetY;  ///< vertical offset of its centre, pixels
    /* Fields (fiel). */
    unsigned int nFields;       ///< 1 progressive, 2 interlaced; 0 without a fiel box
    unsigned int nFieldDetail;  ///< 1 top first, 6 bottom first; 9 and 14: the top or bottom field's lines first
    /* Dolby Vision (dvcC, dvvC, dvwC). */
    unsigned int dwDolbyVision;       ///< the box type; 0 without one
    unsigned int nDvVersionMajor;     ///< dv_version_major
    unsigned int nDvVersionMinor;     ///< dv_version_minor
    unsigned int nDvProfile;          ///< dv_profile
    unsigned int nDvLevel;            ///< dv_level
    int bDvRpu;                       ///< rpu_present_flag
    int bDvEnhancementLayer;          ///< el_present_flag
    int bDvBaseLayer;                 ///< bl_present_flag
    unsigned int nDvCompatibilityId;  ///< dv_bl_signal_compatibility_id
    /* Stereo and spherical video (st3d, sv3d). */
    int nStereoMode;            ///< st3d: 0 mono, 1 top-bottom, 2 left-right, 3 custom; -1 none
    int bSpherical;             ///< an sv3d box
    unsigned int dwProjection;  ///< 'equi', 'cbmp', 'mshp'; 0 none named
    /* Bit rate box (btrt), in sound and visual entries. */
    int bBitRateBox;           ///< a btrt box was read
    unsigned int nBufferSize;  ///< bytes
    unsigned int nMaxBitRate;  ///< bits per second
    unsigned int nAvgBitRate;  ///< bits per second
    /* Sound: the channel layout in force and where it was read. */
    /// 'chan', 'chnl', 'esds', 'dac3', 'dec3', 'dOps'; 'alac', 'dfLa' and 'stsd' (one or two
    /// channels) where the channel count alone places them; 0 none
    unsigned int dwLayoutSource;
    unsigned long long llChannelMask;  ///< WAVE channel-mask bits (FL 1, FR 2, FC 4, LFE 8, BL 16 ...); 0 unplaced
    int nLayoutChannels;               ///< channels the source describes
    char szChannelLayout[64];          ///< as ffmpeg names it: "stereo", "5.1(side)"; empty when unplaced
    char szChannelPositions[128];      ///< "L R C LFE Ls Rs"
    /* Sound: what the edit list leaves out of the media, in samples; -1 unknown. */
    long long llPrimingSamples;  ///< skipped at the start (the encoder's delay)
    long long llPaddingSamples;  ///< left out at the end
    /* Sound: the iTunes gapless item (iTunSMPB), given to the file's first sound track; -1 without one. */
    long long llItunesPriming;  ///< the encoder delay, in samples
    long long llItunesPadding;  ///< samples added at the end
    long long llItunesSamples;  ///< samples of the original sound
    /* Picture: what the first H.264 or HEVC sequence parameter set's VUI says, or the
       colour of AV1's sequence header (av1C); -1 (0 for the aspect) where it says nothing. */
    int nVuiPrimaries;           ///< colour_primaries
    int nVuiTransfer;            ///< transfer_characteristics
    int nVuiMatrix;              ///< matrix_coeffs
    int nVuiFullRange;           ///< video_full_range_flag
    unsigned int nVuiSarWidth;   ///< sample aspect ratio, width
    unsigned int nVuiSarHeight;  ///< sample aspect ratio, height
    int bColourMismatch;         ///< the colr box and the VUI name different colours or ranges
    /* Fields added later: a record whose cbSize ends before them is filled up to bColourMismatch. */
    /* Picture: AV1's sequence header (av1C); -1 for other codecs. */
    int nVuiBitDepth;      ///< 8, 10 or 12
    int nVuiChromaFormat;  ///< 0 monochrome, 1 4:2:0, 2 4:2:2, 3 4:4:4
    /* Spherical video V1: the GSpherical XML of the track's uuid box
       ffcc8263-f855-4a93-8814-587a02521fdd. */
    int bSphericalXml;         ///< such a box was read
    int nXmlSpherical;         ///< Spherical: 1 true, 0 false; -1 absent
    int nXmlStitched;          ///< Stitched: 1 true, 0 false; -1 absent
    int nXmlStereoMode;        ///< StereoMode as st3d numbers it: 0 mono, 1 top-bottom, 2 left-right; -1 absent
    char szXmlProjection[32];  ///< ProjectionType, "equirectangular"; empty when absent
} MP4_TRACK_FACTS2;

/// Fills the picture and sound facts of track `trackID`, as far as cbSize reaches. Returns
/// 0 for a null handle or record, an unknown track, or a cbSize smaller than the first
/// version's record (up to bColourMismatch).
int Mp4GetTrackFactsEx(void* handle, unsigned int trackID, MP4_TRACK_FACTS2* facts);

/* ---- Subtitles, captions and timed metadata --------------------------------------- */

#define MP4_TIMED_NONE 0       ///< a track of none of the kinds below
#define MP4_TIMED_SUBTITLES 1  ///< tx3g, text, wvtt, stpp, sbtt
#define MP4_TIMED_CAPTIONS 2   ///< c608, c708
#define MP4_TIMED_METADATA 3   ///< gpmd, camm, mebx, rtmd, djmd, mett, metx

/// What a subtitle, caption or timed-metadata track's sample entry says and how many cues
/// it holds; for an H.264 or HEVC video track, the closed captions (ATSC A/53 cc_data in
/// SEI user_data_registered_itu_t_t35 messages) found in its first pictures. Versioned by
/// its size: the caller sets cbSize to sizeof(MP4_TIMED_TRACK_FACTS) of its header, and
/// later versions only add fields at the end. Texts are UTF-8 as the file has them, cut
/// to their arrays.
typedef struct MP4_TIMED_TRACK_FACTS {
    unsigned int cbSize;    ///< set by the caller
    unsigned int nTrackID;  ///< the track, as asked for
    int nKind;              ///< MP4_TIMED_SUBTITLES, _CAPTIONS, _METADATA or _NONE
    unsigned int dwFormat;  ///< the sample entry's format; 0 for MP4_TIMED_NONE
    char szFormatName[48];  ///< "3GPP Timed Text", "WebVTT", "TTML", "CEA-608", "GoPro metadata" ...
    /// Subtitles: samples that show text (the empty samples that clear the screen are not
    /// counted); captions and metadata: samples.
    unsigned int nCueCount;
    int bCuesCounted;             ///< 1: every sample was looked at; 0: the first 65,536 only
    char szNamespace[256];        ///< stpp, metx: the XML namespace(s)
    char szSchemaLocation[256];   ///< stpp, metx
    char szMimeTypes[128];        ///< stpp: auxiliary MIME types; mett, sbtt: the MIME format
    char szContentEncoding[32];   ///< mett, metx, sbtt
    char szWebVttConfig[256];     ///< wvtt: the vttC text (the WebVTT file header)
    char szWebVttLabel[64];       ///< wvtt: the vlab source label
    char szFontName[64];          ///< tx3g: the first font of the font table; text: the font
    unsigned int nKeyCount;       ///< mebx: keys in the key table (Mp4GetMetadataKey)
    int bChapterTrack;            ///< another track names this one in tref/chap: its cues are chapter titles
    /* Video: captions in the pictures, looked for in the first 300 samples. */
    unsigned int nCaptionScannedSamples;  ///< samples looked at
    unsigned int nCaptionSamples;         ///< of them, those holding cc_data
    unsigned int nCea608Pairs;            ///< valid CEA-608 byte pairs (cc_type 0 and 1)
    unsigned int nCea708Pairs;            ///< valid CEA-708 DTVCC byte pairs (cc_type 2 and 3)
} MP4_TIMED_TRACK_FACTS;

/// Fills the timed facts of track `trackID`. Cues and captions are read from the stream
/// on the first call for the file (each sample's first bytes), and kept. Returns 0 for a
/// null handle or record, an unknown track, or a cbSize smaller than this version's record.
int Mp4GetTimedTrackFacts(void* handle, unsigned int trackID, MP4_TIMED_TRACK_FACTS* facts);

/// One key of a QuickTime metadata track's (mebx) key table. Versioned by its size as
/// MP4_TIMED_TRACK_FACTS is.
typedef struct MP4_METADATA_KEY {
    unsigned int cbSize;       ///< set by the caller
    unsigned int nLocalId;     ///< the ID the samples' boxes are typed by
    unsigned int dwNamespace;  ///< 'mdta', 'udta' ...
    unsigned int nDataType;    ///< the well-known type (1 UTF-8, 23 float32 ...); 0 not given
    char szKey[256];           ///< "com.apple.quicktime.location.ISO6709"
} MP4_METADATA_KEY;

/// Fills key `index` (0 .. nKeyCount - 1) of track `trackID`.
int Mp4GetMetadataKey(void* handle, unsigned int trackID, unsigned int index, MP4_METADATA_KEY* key);

/// One event message box (emsg, version 0 or 1) at the top level of the file, as DASH and
/// CMAF segments carry them. Versioned by its size as MP4_TIMED_TRACK_FACTS is.
typedef struct MP4_EVENT_MESSAGE {
    unsigned int cbSize;              ///< set by the caller
    int nVersion;                     ///< 0 or 1
    long long llOffset;               ///< file offset of the box
    char szSchemeIdUri[256];          ///< "urn:scte:scte35:2013:bin", "https://aomedia.org/emsg/ID3" ...
    char szValue[128];                ///< the scheme's value
    unsigned int nTimescale;          ///< units per second of the times below
    unsigned long long llTime;        ///< version 0: presentation_time_delta; 1: presentation_time
    unsigned int nEventDuration;      ///< timescale units; 0xFFFFFFFF unknown
    unsigned int nId;                 ///< the event's id
    unsigned long long llMessageBytes;  ///< size of message_data
} MP4_EVENT_MESSAGE;

/// Fills event message `index`: 0, 1, ... in file order, until it returns 0.
int Mp4GetEventMessage(void* handle, unsigned int index, MP4_EVENT_MESSAGE* message);

/* ---- Tags and cover art ---------------------------------------------------------- */

#define MP4_TAG_TEXT 1024  ///< characters of a tag's value, its terminator included

/// How many tags, cover pictures and protection system headers the file holds, and where
/// its XMP packet lies. Versioned by its size: the caller sets cbSize to
/// sizeof(MP4_METADATA_FACTS) of its header, and later versions only add fields at the end.
typedef struct MP4_METADATA_FACTS {
    unsigned int cbSize;                  ///< set by the caller
    unsigned int nTagCount;               ///< tags for Mp4GetTag
    unsigned int nCoverCount;             ///< pictures for Mp4GetCoverArt
    unsigned int dwXmpSource;             ///< 'uuid' (the XMP uuid box), 'XMP_' (in udta); 0 without a packet
    long long llXmpOffset;                ///< file offset of the packet's first byte, -1 without one
    unsigned long long llXmpSize;         ///< its bytes
    unsigned int nProtectionSystemCount;  ///< pssh boxes for Mp4GetProtectionSystem
} MP4_METADATA_FACTS;

/// Fills the counts of the file open in `handle`. Returns 0 for a null handle or record
/// or a cbSize smaller than this version's record.
int Mp4GetMetadataFacts(void* handle, MP4_METADATA_FACTS* facts);

/// One tag: an iTunes item (ilst), an item a keys box names (QuickTime's mdta), a
/// QuickTime text item or a 3GPP asset in udta, of the movie or of one track (a track's
/// name, "Commentary"). Versioned by its size like MP4_METADATA_FACTS.
typedef struct MP4_TAG {
    unsigned int cbSize;    ///< set by the caller
    unsigned int nTrackID;  ///< 0 for the movie's tags, else the track whose udta holds it
    unsigned int dwSource;  ///< 'ilst', 'mdta', 'udta' (QuickTime text), '3gpp'
    unsigned int dwType;  ///< the item's box type ('trkn', 0xA9 'n' 'a' 'm', '----', 'name'); the key number for 'mdta'
    char szName[64];      ///< ffprobe's name ("title", "album_artist", "track"); else the key or free-form name
    wchar_t szKey[MP4_FACTS_TEXT];  ///< free-form items: "mean:name"; keyed items: the key; else empty
    int nDataType;                  ///< the data box's type indicator (1 UTF-8, 21 signed integer, 0 implicit); -1 none
    wchar_t szValue[MP4_TAG_TEXT];  ///< the value as text ("3/12", "120"); cut to the array
    unsigned long long llValueBytes;  ///< the value's bytes in the file
    char szLanguage[4];               ///< QuickTime and 3GPP texts: ISO 639-2/T; empty when unset
} MP4_TAG;

/// Fills tag `index`: 0 .. nTagCount - 1, the movie's in file order, then each track's.
int Mp4GetTag(void* handle, unsigned int index, MP4_TAG* tag);

/// One cover picture (a data box of the covr item). Versioned by its size.
typedef struct MP4_COVER_ART {
    unsigned int cbSize;        ///< set by the caller
    int nDataType;              ///< 13 JPEG, 14 PNG, 27 BMP, 0 unnamed
    char szMimeType[16];        ///< "image/jpeg", "image/png", "image/bmp"; empty when unnamed
    long long llOffset;         ///< file offset of the picture's first byte; -1 inside a compressed movie header
    unsigned long long llSize;  ///< its bytes
    unsigned int nWidth;        ///< pixels, from the picture's own header; 0 when it does not say
    unsigned int nHeight;       ///< pixels
} MP4_COVER_ART;

/// Fills picture `index`: 0 .. nCoverCount - 1.
int Mp4GetCoverArt(void* handle, unsigned int index, MP4_COVER_ART* cover);

/// Copies up to `capacity` bytes of picture `index` into `buffer`, read through the stream
/// when asked for. Returns the bytes copied (all of them when `capacity` is at least
/// llSize), or -1 for a null handle or buffer or an index out of range.
long long Mp4ReadCoverArt(void* handle, unsigned int index, unsigned char* buffer, unsigned long long capacity);

/* ---- Protection ----------------------------------------------------------------- */

/// A protected track's scheme and defaults, and whether the boxes that carry each
/// sample's IV are there and agree. Nothing is decrypted. Versioned by its size.
typedef struct MP4_TRACK_PROTECTION {
    unsigned int cbSize;               ///< set by the caller
    unsigned int nTrackID;             ///< the track, as asked for
    unsigned int dwScheme;             ///< schm: 'cenc', 'cbcs', 'cens', 'cbc1'; 0 for a track in the clear
    unsigned int nSchemeVersion;       ///< schm: 0x00010000 for 1.0
    unsigned int dwOriginalFormat;     ///< frma: the format before protection
    int bTrackEncryption;              ///< a tenc box was read
    int nTencVersion;                  ///< its version: 1 adds the pattern
    int bDefaultProtected;             ///< default_isProtected
    unsigned int nDefaultIvSize;       ///< default_Per_Sample_IV_Size: 0, 8 or 16 bytes
    unsigned char arDefaultKeyId[16];  ///< default_KID
    unsigned int nCryptByteBlock;      ///< pattern: encrypted 16-byte blocks (0 without a pattern)
    unsigned int nSkipByteBlock;       ///< pattern: blocks in the clear
    unsigned int nConstantIvSize;      ///< with an IV size of 0: the constant IV's bytes
    unsigned char arConstantIv[16];    ///< the constant IV
    int bSenc;                         ///< a senc box, in the sample table or in any track fragment
    int bSaiz;                         ///< a saiz box
    int bSaio;                         ///< a saio box
    unsigned long long llSencSamples;  ///< samples the senc boxes give an IV for, summed
    unsigned int nFragments;           ///< track fragments of the track
    int bConsistent;                   ///< the boxes agree with each other, the samples and the IV size
    char szInconsistency[160];         ///< the first disagreement, empty when they agree
} MP4_TRACK_PROTECTION;

/// Fills the protection of track `trackID` (a track in the clear gets dwScheme 0).
/// Returns 0 for a null handle or record, an unknown track or a smaller cbSize.
int Mp4GetTrackProtection(void* handle, unsigned int trackID, MP4_TRACK_PROTECTION* protection);

#define MP4_MAX_KEY_IDS 16  ///< key IDs a MP4_PROTECTION_SYSTEM lists

/// One protection system specific header (pssh). Versioned by its size.
typedef struct MP4_PROTECTION_SYSTEM {
    unsigned int cbSize;           ///< set by the caller
    unsigned char arSystemId[16];  ///< the DRM system
    char szSystemName[32];  ///< "Widevine", "PlayReady", "FairPlay", "W3C common", "ClearKey" ...; empty when unknown
    int nVersion;           ///< 1 lists key IDs
    unsigned int nKeyIdCount;                     ///< key IDs the box names
    unsigned char arKeyIds[MP4_MAX_KEY_IDS][16];  ///< the first ones
    unsigned long long llDataSize;                ///< the system's own data, bytes
    unsigned int dwPlace;                         ///< 'moov' or 'moof'
    long long llOffset;                           ///< file offset of the box; -1 inside a compressed movie header
} MP4_PROTECTION_SYSTEM;

/// Fills header `index`: 0 .. nProtectionSystemCount - 1, in file order.
int Mp4GetProtectionSystem(void* handle, unsigned int index, MP4_PROTECTION_SYSTEM* system);

#ifdef __cplusplus
}
#endif

#endif /* MP4DEMUX_PLUGIN_MP4_FACTS_H */
