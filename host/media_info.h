/// @file
/// The host's media-info library: the records that describe what a media file holds,
/// the calls that create, grow, copy and free them, and the host allocator for buffers
/// handed to the host. Field order and widths are the host's. Wide texts are fixed-size
/// arrays of wchar_t (32-bit characters), zero-terminated inside the array; sizes are in
/// characters. Lengths are in seconds, bit rates in bits per second. FourCCs have their
/// first character in the lowest byte (MP4_FOURCC, host/fourcc.h). Usable from C and
/// C++.
#pragma once

#include <stddef.h>

#include "host/demux_records.h"

#define MEDIA_INFO_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/// Slots of MEDIA_FILE_INFO::szMeta and their size.
enum {
    MEDIA_META_ARTIST = 0,
    MEDIA_META_TITLE = 1,
    MEDIA_META_TRACK = 2,
    MEDIA_META_ALBUM = 3,
    MEDIA_META_DATE = 4,
    MEDIA_META_GENRE = 5,
    MEDIA_META_PUBLISHER = 6,  ///< never filled by the probe
    MEDIA_META_COUNT = 7,
    MEDIA_META_LENGTH = 260,  ///< characters per slot, terminator included
};

/// A picture: ten 32-bit words.
typedef struct ZorVideoInfo {
    int nWidth;                   ///< pixels
    int nHeight;                  ///< pixels
    double dbFrameRate;           ///< frames per second
    int nFrameCount;              ///< frames in the stream
    unsigned int dwReserved1[3];  ///< host-owned
    int nDepth;                   ///< bits per pixel of the sample description
    unsigned int dwReserved2;     ///< host-owned
} ZorVideoInfo;

/// A sound.
typedef struct AudioInfo {
    int nSampleRate;          ///< samples per second
    int nChannels;            ///< channel count
    int nBitsPerSample;       ///< bits per sample
    int nAvgBytesPerSec;      ///< of the decoded sound
    double dbLength;          ///< seconds
    unsigned int dwReserved;  ///< host-owned
} AudioInfo;

/// One video or audio stream of a program.
typedef struct StreamInfo {
    unsigned int dwType;         ///< AV_STREAM_TYPE: 2 video, 3 audio
    unsigned int dwID;           ///< the track ID, as DemuxGetBlock and DemuxSeek take it
    unsigned int dwFourCC;       ///< codec code in the host's vocabulary
    int nState;                  ///< host-owned
    wchar_t szName[64];          ///< codec or compressor name
    wchar_t szDescription[128];  ///< a copy of szName from the probe
    double dbLength;             ///< seconds
    unsigned int dwBitRate;      ///< bits per second
    ZorVideoInfo stVideo;        ///< picture (video streams)
    ZorVideoInfo stVideoSrc;     ///< host-owned description of the source picture
    AudioInfo stAudio;           ///< sound (audio streams)
    long long llStartPTS;        ///< 0 from the probe
    long long llPTSOffset;       ///< 0 from the probe
    unsigned int dwScanType;     ///< host-owned
    unsigned int dwSrcScanType;  ///< host-owned
    unsigned int dwReserved[2];  ///< host-owned
} StreamInfo;

/// One subpicture stream; the probe makes none.
typedef struct SubPicStreamInfo {
    unsigned int dwType;         ///< stream kind (the host's value)
    unsigned int dwID;           ///< stream identifier
    unsigned int dwFourCC;       ///< codec code
    wchar_t szLanguage[64];      ///< language
    wchar_t szDescription[128];  ///< description
} SubPicStreamInfo;

/// One program; a probed file has exactly one.
typedef struct ProgramInfo {
    unsigned int dwNumber;                ///< program number
    unsigned int dwID;                    ///< program identifier
    double dbMediaLength;                 ///< seconds
    unsigned int dwBitrate;               ///< bits per second
    int nVideoCount;                      ///< entries in pVideo
    int nAudioCount;                      ///< entries in pAudio
    StreamInfo* pVideo;                   ///< video streams, owned by the record
    StreamInfo* pAudio;                   ///< audio streams, owned by the record
    unsigned int dwTimeStampRefStreamID;  ///< dwID of the stream whose time stamps lead
    int nSubPicCount;                     ///< entries in pSubPic
    SubPicStreamInfo* pSubPic;            ///< subpicture streams, owned by the record
} ProgramInfo;

/// What a file holds, as the probe (pfnGetFileInfo) describes it. Freed with MFIRelease.
typedef struct MEDIA_FILE_INFO {
    unsigned int dwFourCC;       ///< the file mode's FourCC (mp41, mov , 3gp , 3gp2, psp )
    wchar_t szFileName[512];     ///< the format name ("QuickTime mp4 format"), not the path
    wchar_t szDescription[128];  ///< the format description ("QuickTime/MPEG4/iPod")
    /// Tag texts: artist, title, track number, album, date, genre, publisher
    /// (MEDIA_META_*); empty when the file has none.
    wchar_t szMeta[MEDIA_META_COUNT][MEDIA_META_LENGTH];
    double dbMediaLength;     ///< seconds
    unsigned int dwBitrate;   ///< bits per second over the whole file
    int nProgramCount;        ///< entries in pPrograms
    ProgramInfo* pPrograms;   ///< the programs, owned by the record
    unsigned int dwScanType;  ///< host-owned
} MEDIA_FILE_INFO;

/// Codec configuration handed to the host: pair i is pData[i] with nDataSize[i], filled
/// from the first pair on; the pairs after the last filled one are zero. Every buffer
/// comes from ZorMalloc; FreeExtraData frees them with the record.
typedef struct MEDIA_EXTRA_DATA {
    unsigned char* pData[8];    ///< configuration bytes, or null
    unsigned int nDataSize[8];  ///< bytes in the matching pData
} MEDIA_EXTRA_DATA;

/// A new record with no programs and every field zero; null only when memory runs out.
MEDIA_INFO_API MEDIA_FILE_INFO* MFICreate(void);
/// Appends a program with no streams (dwNumber := number, dwID := id). The pointer stays
/// valid while streams are added and erased; adding another program may move it.
MEDIA_INFO_API ProgramInfo* MFIAddProgram(MEDIA_FILE_INFO* info, unsigned long number, unsigned int id);
/// Appends a zeroed video (type 2) or audio (type 3) stream with dwType, dwID and
/// dwFourCC set. Null for any other type or when memory runs out. The pointer stays
/// valid until the next MFIAddStream or MFIEraseStream on the same program.
MEDIA_INFO_API StreamInfo* MFIAddStream(ProgramInfo* program, AV_STREAM_TYPE type, unsigned int id,
                                        unsigned long fourcc);
/// Appends a zeroed subpicture stream with dwType, dwID and dwFourCC set; null when
/// memory runs out.
MEDIA_INFO_API SubPicStreamInfo* MFIAddSubPicStream(ProgramInfo* program, unsigned int type, unsigned int id,
                                                    unsigned long fourcc);
/// Removes the first stream of that kind with that ID; nothing when there is none.
MEDIA_INFO_API void MFIEraseStream(ProgramInfo* program, AV_STREAM_TYPE type, unsigned int id);
/// A deep copy (programs, streams and texts), independent of the source; null for null.
MEDIA_INFO_API MEDIA_FILE_INFO* MFIClone(const MEDIA_FILE_INFO* info);
/// Frees the record with all its programs and streams; null is ignored.
MEDIA_INFO_API void MFIRelease(MEDIA_FILE_INFO* info);

/// An empty extra-data record (every pair zero), or null; freed with FreeExtraData.
MEDIA_INFO_API MEDIA_EXTRA_DATA* MallocExtraData(void);
/// Frees every buffer the record points to, then the record; null is ignored.
MEDIA_INFO_API void FreeExtraData(MEDIA_EXTRA_DATA* record);
/// A buffer of at least size bytes (also for 0), or null; freed with ZorFree.
MEDIA_INFO_API void* ZorMalloc(unsigned int size);
/// Frees a buffer from ZorMalloc; null is ignored.
MEDIA_INFO_API void ZorFree(void* buffer);

#ifdef __cplusplus
}
#endif
