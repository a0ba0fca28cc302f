// placeholder: the real probe replaces this file.
#include "info/file_probe.h"

MEDIA_FILE_INFO* GetFileInfo(STREAM_READER /*reader*/) { return nullptr; }
