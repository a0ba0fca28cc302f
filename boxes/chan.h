// chan: QuickTime's audio channel layout (Core Audio's AudioChannelLayout). A full box:
// version(8) flags(24) mChannelLayoutTag(32) mChannelBitmap(32)
// mNumberChannelDescriptions(32), then per description mChannelLabel(32)
// mChannelFlags(32) mCoordinates(3 x 32). The tag names a layout, or says that the
// bitmap (0x10000) or the descriptions (0) do.
#pragma once

#include <vector>

#include "boxes/channel_layout.h"

bool ReadChan(const std::vector<unsigned char>& payload, ChannelLayout* out);
