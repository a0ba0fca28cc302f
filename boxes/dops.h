// dOps: the Opus specific box (Opus in ISO base media files, 4.3.2). Version(8)
// OutputChannelCount(8) PreSkip(16) InputSampleRate(32) OutputGain(16)
// ChannelMappingFamily(8); a family other than 0 adds StreamCount(8), CoupledCount(8)
// and one mapping byte per output channel.
#pragma once

#include "boxes/config_box.h"

class BoxDOPS : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
