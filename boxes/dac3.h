// dac3: the AC-3 specific box (ETSI TS 102 366, annex F). Three bytes of bit fields:
// fscod(2) bsid(5) bsmod(3) acmod(3) lfeon(1) bit_rate_code(5) reserved(5). The
// channel count follows from acmod and lfeon.
#pragma once

#include "boxes/config_box.h"

// Full-bandwidth channels of each AC-3 audio coding mode; mode 0 is two mono channels.
int Ac3ChannelsOfMode(unsigned int acmod);

class BoxDAC3 : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
