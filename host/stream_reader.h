// The host application's stream record: an opaque handle and the callbacks through which
// every byte of a media file reaches the plug-in. The record is passed by value.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*PFN_STREAM_READ)(void* hStream, void* buffer, unsigned int count);
// origin 0: from the start of the stream, 1: from the current position.
typedef int (*PFN_STREAM_SEEK)(void* hStream, long long offset, int origin);
typedef long long (*PFN_STREAM_TELL)(void* hStream);
typedef long long (*PFN_STREAM_GETSIZE)(void* hStream);

typedef struct STREAM_READER {
    void* hStream;  // null: there is no stream
    PFN_STREAM_READ pfnRead;
    PFN_STREAM_SEEK pfnSeek;
    PFN_STREAM_TELL pfnTell;
    PFN_STREAM_GETSIZE pfnGetSize;
    void* aReserved[3];  // the host's own; copied, never used
} STREAM_READER;

#ifdef __cplusplus
}
#endif
