/// @file
/// The host application's stream record: an opaque handle and the callbacks through
/// which every byte of a media file reaches the plug-in. The plug-in never opens files.
/// The record is passed by value and copied; the stream behind it must stay usable for
/// as long as the handle made from it lives. Usable from C and C++.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/// Copies up to count bytes from the current position into buffer, advances the
/// position and returns the number of bytes delivered. The plug-in asks for 64 KiB at a
/// time (or a whole block when larger) and reads on after a short read until it has what
/// it needs, the end (0) or an error (negative): a block that did not arrive whole
/// fails, and a field that did not arrive reads as zeros.
typedef int (*PFN_STREAM_READ)(void* hStream, void* buffer, unsigned int count);
/// Moves the position: origin 0 from the start of the stream, 1 from the current
/// position. The plug-in seeks with origin 0 before every read, so the host may move
/// the stream between its calls into the plug-in. A negative status is a failure.
typedef int (*PFN_STREAM_SEEK)(void* hStream, long long offset, int origin);
/// The current position in bytes from the start.
typedef long long (*PFN_STREAM_TELL)(void* hStream);
/// The total length of the stream in bytes.
typedef long long (*PFN_STREAM_GETSIZE)(void* hStream);

/// The host's stream. hStream, pfnRead, pfnSeek and pfnGetSize are required; pfnTell
/// may be null.
typedef struct STREAM_READER {
    void* hStream;                  ///< passed first to every callback; null: there is no stream
    PFN_STREAM_READ pfnRead;        ///< required
    PFN_STREAM_SEEK pfnSeek;        ///< required
    PFN_STREAM_TELL pfnTell;        ///< may be null
    PFN_STREAM_GETSIZE pfnGetSize;  ///< required
    void* aReserved[3];             ///< the host's own; copied, never used
} STREAM_READER;

#ifdef __cplusplus
}
#endif
