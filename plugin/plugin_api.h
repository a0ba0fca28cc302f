// What a host sees of the plug-in: the descriptor records it walks and the entry points
// it calls. The host finds GetDemuxInfoArray, GetMultiVersion and GetFileInfoSupport by
// their plain names and reaches everything else through the tables.
#pragma once

#include "host/demux_records.h"
#include "host/media_info.h"
#include "host/stream_reader.h"

struct IMediaInfo;

typedef void* (*PFN_DEMUX_CREATE)(STREAM_READER reader, unsigned long fourcc, DEMUX_STYLE style,
                                  const DEMUX_PARAM* param, const MEDIA_FILE_INFO* info);
typedef int (*PFN_DEMUX_GET_MAX_BLOCK_SIZE)(void* handle);
typedef int (*PFN_DEMUX_GET_BLOCK)(void* handle, MEDIA_BLOCK* block, STREAM_GET_FLAG flag);
typedef long long (*PFN_DEMUX_SEEK)(void* handle, long long time, int mode, unsigned int trackID);
typedef void (*PFN_DEMUX_DESTROY)(void* handle);
typedef MEDIA_EXTRA_DATA* (*PFN_DEMUX_GET_EXTRA_DATA)(void* handle, unsigned int trackID);

// One container mode the plug-in demultiplexes; the table ends with an all-zero record.
struct DEMUX_INFO {
    wchar_t szName[128];
    unsigned int dwFourCC;
    unsigned int dwFlags;
    PFN_DEMUX_CREATE pfnCreate;
    PFN_DEMUX_GET_MAX_BLOCK_SIZE pfnGetMaxBlockSize;
    PFN_DEMUX_GET_BLOCK pfnGetBlock;
    PFN_DEMUX_SEEK pfnSeek;
    PFN_DEMUX_DESTROY pfnDestroy;
    PFN_DEMUX_GET_EXTRA_DATA pfnGetExtraData;
};

typedef MEDIA_FILE_INFO* (*PFN_GET_FILE_INFO)(STREAM_READER reader);
typedef IMediaInfo* (*PFN_CREATE_MEDIA_INFO)(STREAM_READER reader);

// One file type the plug-in can probe; the table ends with an all-zero record.
struct FILE_FORMAT_INFO {
    wchar_t szDescription[128];
    unsigned int dwFourCC;
    wchar_t szExtensions[128];
    unsigned int dwFlags;
    PFN_GET_FILE_INFO pfnGetFileInfo;
    PFN_CREATE_MEDIA_INFO pfnCreateMediaInfo;
};

// Plain-named entry points (looked up with dlsym).
typedef const DEMUX_INFO* (*PFN_GET_DEMUX_INFO_ARRAY)();
typedef int (*PFN_GET_MULTI_VERSION)(char* dst);
typedef const FILE_FORMAT_INFO* (*PFN_GET_FILE_INFO_SUPPORT)();
