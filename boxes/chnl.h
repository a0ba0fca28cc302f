// chnl: the ISO channel layout box. Version 0, a full box: stream_structure(8); with
// bit 0 (channels) defined_layout(8), and for layout 0 one speaker_position(8) per
// channel of the sample entry (126: azimuth(16) and elevation(8) follow), for other
// layouts omitted_channels_map(64); with bit 1 (objects) object_count(8). Layouts and
// positions are those of ISO/IEC 23091-3. Version 1 says how many positions it lists and
// whether an omitted-channels map follows a defined layout (chnl.cpp).
#pragma once

#include <vector>

#include "boxes/channel_layout.h"

// `channels` is the sample entry's channel count.
bool ReadChnl(const std::vector<unsigned char>& payload, int channels, ChannelLayout* out);
