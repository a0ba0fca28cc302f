// Records exchanged between the host and a demux plug-in. Field order and widths are
// the host's; a host may extend MEDIA_BLOCK and DEMUX_PARAM beyond what is shown.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef enum AV_STREAM_TYPE {
    AV_STREAM_TYPE_UNKNOWN = 0,
    AV_STREAM_TYPE_VIDEO = 2,
    AV_STREAM_TYPE_AUDIO = 3,
} AV_STREAM_TYPE;

// Delivery mode of DemuxGetBlock: 1 asks for the next block of the stream named by
// dwStreamType and dwStreamID; every other value for the next block of any stream.
typedef enum STREAM_GET_FLAG {
    STREAM_GET_ANY = 0,
    STREAM_GET_BY_ID = 1,
} STREAM_GET_FLAG;

typedef enum DEMUX_STYLE {
    DEMUX_STYLE_DEFAULT = 0,
} DEMUX_STYLE;

// Host parameters for DemuxCreate; the plug-in never reads them.
typedef struct DEMUX_PARAM {
    unsigned int dwReserved[8];
} DEMUX_PARAM;

typedef struct MEDIA_BLOCK {
    unsigned int dwStreamType;  // in/out: AV_STREAM_TYPE
    unsigned int dwStreamID;    // in/out: track ID
    unsigned int dwFourCC;      // out: codec code in the host's vocabulary
    long long llTimeStamp;      // out: time of the first sample, 100-ns units
    long long llTimeStamp2;     // out: the same value again
    unsigned char* pData;       // in: the host's buffer, at least the maximum block size
    int nDataSize;              // out: bytes placed in pData
    int nDataOffset;            // in/out: where the bytes start; always set to 0
} MEDIA_BLOCK;

#ifdef __cplusplus
}
#endif
