// The host's media-info library: the records that describe what a media file holds,
// the calls that create, grow, copy and free them, and the host allocator for buffers
// handed to the host. Field order and widths are the host's. Wide texts are fixed-size
// arrays, zero-terminated inside the array; sizes are in characters.
#pragma once

#include <stddef.h>

#include "host/demux_records.h"

#define MEDIA_INFO_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MEDIA_META_ARTIST = 0,
    MEDIA_META_TITLE = 1,
    MEDIA_META_TRACK = 2,
    MEDIA_META_ALBUM = 3,
    MEDIA_META_DATE = 4,
    MEDIA_META_GENRE = 5,
    MEDIA_META_PUBLISHER = 6,
    MEDIA_META_COUNT = 7,
    MEDIA_META_LENGTH = 260,
};

typedef struct ZorVideoInfo {
    int nWidth;
    int nHeight;
    double dbFrameRate;
    int nFrameCount;
    unsigned int dwReserved1[3];  // host-owned
    int nDepth;
    unsigned int dwReserved2;  // host-owned
} ZorVideoInfo;

typedef struct AudioInfo {
    int nSampleRate;
    int nChannels;
    int nBitsPerSample;
    int nAvgBytesPerSec;  // of the decoded sound
    double dbLength;      // seconds
    unsigned int dwReserved;  // host-owned
} AudioInfo;

typedef struct StreamInfo {
    unsigned int dwType;    // AV_STREAM_TYPE: 2 video, 3 audio
    unsigned int dwID;      // the track ID
    unsigned int dwFourCC;  // codec code in the host's vocabulary
    int nState;             // host-owned
    wchar_t szName[64];
    wchar_t szDescription[128];
    double dbLength;  // seconds
    unsigned int dwBitRate;
    ZorVideoInfo stVideo;
    ZorVideoInfo stVideoSrc;  // host-owned description of the source picture
    AudioInfo stAudio;
    long long llStartPTS;
    long long llPTSOffset;
    unsigned int dwScanType;     // host-owned
    unsigned int dwSrcScanType;  // host-owned
    unsigned int dwReserved[2];  // host-owned
} StreamInfo;

typedef struct SubPicStreamInfo {
    unsigned int dwType;
    unsigned int dwID;
    unsigned int dwFourCC;
    wchar_t szLanguage[64];
    wchar_t szDescription[128];
} SubPicStreamInfo;

typedef struct ProgramInfo {
    unsigned int dwNumber;
    unsigned int dwID;
    double dbMediaLength;  // seconds
    unsigned int dwBitrate;
    int nVideoCount;
    int nAudioCount;
    StreamInfo* pVideo;
    StreamInfo* pAudio;
    unsigned int dwTimeStampRefStreamID;  // dwID of the stream whose time stamps lead
    int nSubPicCount;
    SubPicStreamInfo* pSubPic;
} ProgramInfo;

typedef struct MEDIA_FILE_INFO {
    unsigned int dwFourCC;  // file-type code
    wchar_t szFileName[512];
    wchar_t szDescription[128];
    // artist, title, track number, album, date, genre, publisher (MEDIA_META_*)
    wchar_t szMeta[MEDIA_META_COUNT][MEDIA_META_LENGTH];
    double dbMediaLength;  // seconds
    unsigned int dwBitrate;
    int nProgramCount;
    ProgramInfo* pPrograms;
    unsigned int dwScanType;  // host-owned
} MEDIA_FILE_INFO;

// Codec configuration handed to the host: pair i is pData[i] with nDataSize[i], filled
// from the first pair on. Every buffer comes from ZorMalloc.
typedef struct MEDIA_EXTRA_DATA {
    unsigned char* pData[8];
    unsigned int nDataSize[8];
} MEDIA_EXTRA_DATA;

// A new record with no programs and every field zero; null only when memory runs out.
MEDIA_INFO_API MEDIA_FILE_INFO* MFICreate(void);
// Appends a program with no streams (dwNumber := number, dwID := id). The pointer stays
// valid while streams are added and erased; adding another program may move it.
MEDIA_INFO_API ProgramInfo* MFIAddProgram(MEDIA_FILE_INFO* info, unsigned long number, unsigned int id);
// Appends a zeroed video (type 2) or audio (type 3) stream with dwType, dwID and
// dwFourCC set. Null for any other type or when memory runs out. The pointer stays
// valid until the next MFIAddStream or MFIEraseStream on the same program.
MEDIA_INFO_API StreamInfo* MFIAddStream(ProgramInfo* program, AV_STREAM_TYPE type, unsigned int id,
                                        unsigned long fourcc);
// Appends a zeroed subpicture stream with dwType, dwID and dwFourCC set; null when
// memory runs out.
MEDIA_INFO_API SubPicStreamInfo* MFIAddSubPicStream(ProgramInfo* program, unsigned int type, unsigned int id,
                                                    unsigned long fourcc);
// Removes the first stream of that kind with that ID; nothing when there is none.
MEDIA_INFO_API void MFIEraseStream(ProgramInfo* program, AV_STREAM_TYPE type, unsigned int id);
// A deep copy (programs, streams and texts), independent of the source; null for null.
MEDIA_INFO_API MEDIA_FILE_INFO* MFIClone(const MEDIA_FILE_INFO* info);
// Frees the record with all its programs and streams; null is ignored.
MEDIA_INFO_API void MFIRelease(MEDIA_FILE_INFO* info);

// An empty extra-data record (every pair zero), or null; freed with FreeExtraData.
MEDIA_INFO_API MEDIA_EXTRA_DATA* MallocExtraData(void);
// Frees every buffer the record points to, then the record; null is ignored.
MEDIA_INFO_API void FreeExtraData(MEDIA_EXTRA_DATA* record);
// A buffer of at least size bytes (also for 0), or null; freed with ZorFree.
MEDIA_INFO_API void* ZorMalloc(unsigned int size);
MEDIA_INFO_API void ZorFree(void* buffer);

#ifdef __cplusplus
}
#endif
