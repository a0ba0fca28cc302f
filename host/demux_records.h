/// @file
/// Records exchanged between the host and a demux plug-in. Field order and widths are
/// the host's; a host may extend MEDIA_BLOCK and DEMUX_PARAM beyond what is shown.
/// Usable from C and C++.
#pragma once

#include "host/fourcc.h"

#ifdef __cplusplus
extern "C" {
#endif

/// Kind of a stream (StreamInfo::dwType, MEDIA_BLOCK::dwStreamType).
typedef enum AV_STREAM_TYPE {
    AV_STREAM_TYPE_UNKNOWN = 0,
    AV_STREAM_TYPE_VIDEO = 2,
    AV_STREAM_TYPE_AUDIO = 3,
} AV_STREAM_TYPE;

/// Delivery mode of DemuxGetBlock: 1 asks for the next block of the stream named by
/// dwStreamType and dwStreamID; every other value for the next block of any stream.
typedef enum STREAM_GET_FLAG {
    STREAM_GET_ANY = 0,    ///< interleaved: the next sample of any track, in file order
    STREAM_GET_BY_ID = 1,  ///< per stream: the next block of the track dwStreamID
} STREAM_GET_FLAG;

/// Passed to DemuxCreate; has no effect.
typedef enum DEMUX_STYLE {
    DEMUX_STYLE_DEFAULT = 0,
} DEMUX_STYLE;

/// Host parameters for DemuxCreate; the plug-in never reads them (null is fine).
typedef struct DEMUX_PARAM {
    unsigned int dwReserved[8];  ///< the host's own
} DEMUX_PARAM;

/// One delivered block. The plug-in writes only the fields marked out.
typedef struct MEDIA_BLOCK {
    /// in/out: AV_STREAM_TYPE. Per stream, the caller sets it (3 selects the sound path,
    /// which leaves it as it is); every other block gets 2 (video) or 3 (sound).
    unsigned int dwStreamType;
    /// in/out: track ID. Per stream, the caller sets it; interleaved, the plug-in does.
    unsigned int dwStreamID;
    /// out: codec code in the host's vocabulary (AAC , avc1, mp4v, PCM , ...); left as it
    /// was for per-stream sound blocks.
    unsigned int dwFourCC;
    long long llTimeStamp;   ///< out: decode time of the first sample, 100-ns units
    long long llTimeStamp2;  ///< out: the same value again
    /// in: the host's buffer, at least DemuxGetMaxBlockSize bytes; the plug-in reads
    /// the block straight into it.
    unsigned char* pData;
    int nDataSize;    ///< out: bytes placed in pData (0 before every call)
    int nDataOffset;  ///< in/out: where the bytes start; always set to 0
} MEDIA_BLOCK;

#ifdef __cplusplus
}
#endif
