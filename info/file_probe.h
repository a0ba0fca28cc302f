// The file probe: what a file holds, as a file-information record.
#pragma once

#include "host/media_info.h"
#include "host/stream_reader.h"

// A new record describing the file behind reader, or null when the file cannot be
// opened. The caller owns it and frees it with MFIRelease.
MEDIA_FILE_INFO* GetFileInfo(STREAM_READER reader);

// 1 when the buffer holds one of the QCELP marks "Qcel" or "QLCM", else 0.
int bSearchQCEL(const unsigned char* data, int size);
