// The plug-in's exported entry points.
#pragma once

#include "plugin/exports.h"
#include "plugin/plugin_api.h"

extern "C" {
// Points to a constant table that lives as long as the library; the caller does not free it.
MP4_EXPORT const DEMUX_INFO* GetDemuxInfoArray();
// dst needs room for 8 bytes. Returns the text length, or 0 for a null dst.
MP4_EXPORT int GetMultiVersion(char* dst);
MP4_EXPORT const FILE_FORMAT_INFO* GetFileInfoSupport();
MP4_EXPORT extern const DEMUX_INFO g_DemuxInfoList[6];
MP4_EXPORT extern const FILE_FORMAT_INFO g_FileInfos[6];
}

// Exported under their C++ (type-decorated) names; hosts reach them through the tables.
MP4_EXPORT void* DemuxCreate(STREAM_READER reader, unsigned long fourcc, DEMUX_STYLE style, const DEMUX_PARAM* param,
                             const MEDIA_FILE_INFO* info);
// As in the calls below, a null handle is accepted and gives 0 or null.
MP4_EXPORT int DemuxGetMaxBlockSize(void* handle);
MP4_EXPORT int DemuxGetBlock(void* handle, MEDIA_BLOCK* block, STREAM_GET_FLAG flag);
MP4_EXPORT long long DemuxSeek(void* handle, long long time, int mode, unsigned int trackID);
MP4_EXPORT MEDIA_EXTRA_DATA* DemuxGetExtraData(void* handle, unsigned int trackID);
// Ends the handle's life; call it once per handle.
MP4_EXPORT void DemuxDestroy(void* handle);
MP4_EXPORT int DllMain(void*, unsigned long, void*);
