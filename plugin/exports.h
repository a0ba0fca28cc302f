// Marks what the plug-in exports to the host; everything else is hidden.
#pragma once

#define MP4_EXPORT __attribute__((visibility("default")))
