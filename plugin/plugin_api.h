/// @file
/// What a host sees of the plug-in: the descriptor records it walks and the entry points
/// it calls. The host finds GetDemuxInfoArray, GetMultiVersion and GetFileInfoSupport by
/// their plain names (dlsym) and reaches everything else through the tables. Usable from
/// C and C++.
///
/// Calling order: pfnCreate once per opened file; then pfnGetMaxBlockSize, pfnGetBlock,
/// pfnSeek and pfnGetExtraData any number of times in any order; pfnDestroy last, after
/// which the handle is dead. The probes of the file-format table may be called at any
/// time, on streams of their own.
///
/// A handle is used by one caller at a time; separate handles share nothing and may be
/// used on separate threads at once (docs/host-guide.md, "Threads").
///
/// Every FourCC (mp41, 'mov ', codec codes) has its first character in the lowest byte,
/// as MP4_FOURCC('m','p','4','1') makes it (host/fourcc.h).
#pragma once

#include "host/demux_records.h"
#include "host/media_info.h"
#include "host/stream_reader.h"

/// The media-info object of the probe; its interfaces are in info/media_info_interfaces.h.
typedef struct IMediaInfo IMediaInfo;

/// Opens a file for demultiplexing. reader: the host's stream, copied; it must stay
/// usable until the handle is destroyed. fourcc: the dwFourCC of one of the demux table's
/// records; it only gates creation, since the file's own brands decide its mode. style,
/// param and info are not read (null is fine). Returns the handle, or null when the
/// FourCC is not one of the table's (logged through ZorLogEx), the reader lacks hStream,
/// pfnRead, pfnSeek or pfnGetSize, or the file has no readable movie header.
typedef void* (*PFN_DEMUX_CREATE)(STREAM_READER reader, unsigned long fourcc, DEMUX_STYLE style,
                                  const DEMUX_PARAM* param, const MEDIA_FILE_INFO* info);
/// The buffer size, in bytes, that MEDIA_BLOCK::pData must have: the largest sample of
/// the file (0 when it has no tracks). 0 for a null handle.
typedef int (*PFN_DEMUX_GET_MAX_BLOCK_SIZE)(void* handle);
/// Delivers the next block into block->pData. flag STREAM_GET_BY_ID: the next block of
/// the track block->dwStreamID (sound, dwStreamType 3, comes as runs of samples within a
/// chunk; anything else one sample per block); any other flag: the next sample of any
/// track in file order. Nonzero when a block was delivered; 0 at the end, for a track ID
/// that names no track, when the stream delivered fewer bytes than the block needs
/// (nDataSize then says how many came) and for a null handle.
typedef int (*PFN_DEMUX_GET_BLOCK)(void* handle, MEDIA_BLOCK* block, STREAM_GET_FLAG flag);
/// Seeks track trackID to time (100-ns units): video to the key frame at or before it.
/// mode is not used. Returns the time reached in 100-ns units, -1 when the track cannot
/// be sought (no such track), 0 for a null handle.
typedef long long (*PFN_DEMUX_SEEK)(void* handle, long long time, int mode, unsigned int trackID);
/// Releases the handle and everything it holds; null is ignored. The host's stream is
/// not touched.
typedef void (*PFN_DEMUX_DESTROY)(void* handle);
/// The codec configuration of track trackID in a new record that the caller frees with
/// FreeExtraData: the avcC record, the MPEG-4 decoder-specific information, an ALAC
/// atom, or a two-byte AAC configuration; no pairs for codecs without one. Null for a
/// track ID that names no track, when memory runs out, and for a null handle.
typedef MEDIA_EXTRA_DATA* (*PFN_DEMUX_GET_EXTRA_DATA)(void* handle, unsigned int trackID);

/// One container mode the plug-in demultiplexes; the table ends with an all-zero record.
typedef struct DEMUX_INFO {
    wchar_t szName[128];                              ///< display name ("Mp4 File demux", ...)
    unsigned int dwFourCC;                            ///< the code to pass to pfnCreate: mp41, psp , 3gp , 3gp2 or mov
    unsigned int dwFlags;                             ///< always 15
    PFN_DEMUX_CREATE pfnCreate;                       ///< DemuxCreate: opens a file
    PFN_DEMUX_GET_MAX_BLOCK_SIZE pfnGetMaxBlockSize;  ///< DemuxGetMaxBlockSize: the buffer size
    PFN_DEMUX_GET_BLOCK pfnGetBlock;                  ///< DemuxGetBlock: the next block
    PFN_DEMUX_SEEK pfnSeek;                           ///< DemuxSeek: seeks one track
    PFN_DEMUX_DESTROY pfnDestroy;                     ///< DemuxDestroy: closes the handle
    PFN_DEMUX_GET_EXTRA_DATA pfnGetExtraData;         ///< DemuxGetExtraData: codec configuration
} DEMUX_INFO;

/// Probes a file into a new record that the caller frees with MFIRelease; null when the
/// file cannot be opened. The stream is read from its start and left anywhere.
typedef MEDIA_FILE_INFO* (*PFN_GET_FILE_INFO)(STREAM_READER reader);
/// Probes a file into a media-info object holding one reference for the caller, who
/// gives it back with Release; null when the file cannot be opened. The object keeps
/// copies of everything and does not use the stream after the call.
typedef IMediaInfo* (*PFN_CREATE_MEDIA_INFO)(STREAM_READER reader);

/// One file type the plug-in can probe; the table ends with an all-zero record.
typedef struct FILE_FORMAT_INFO {
    wchar_t szDescription[128];                ///< display name ("QuickTime mp4 format", ...)
    unsigned int dwFourCC;                     ///< file-type code
    wchar_t szExtensions[128];                 ///< extensions with their dots, separated by ';'
    unsigned int dwFlags;                      ///< always 15
    PFN_GET_FILE_INFO pfnGetFileInfo;          ///< GetFileInfo: the probe as a record
    PFN_CREATE_MEDIA_INFO pfnCreateMediaInfo;  ///< CreateMediaInfo: the probe as an object
} FILE_FORMAT_INFO;

/// "GetDemuxInfoArray": the demux table, constant for the life of the library.
typedef const DEMUX_INFO* (*PFN_GET_DEMUX_INFO_ARRAY)(void);
/// "GetMultiVersion": writes "4,2,1,4" and a terminator into dst (at least 8 bytes) and
/// returns 7; 0 for a null dst.
typedef int (*PFN_GET_MULTI_VERSION)(char* dst);
/// "GetFileInfoSupport": the file-format table, constant for the life of the library.
typedef const FILE_FORMAT_INFO* (*PFN_GET_FILE_INFO_SUPPORT)(void);
