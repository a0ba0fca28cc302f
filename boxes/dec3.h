// dec3: the E-AC-3 specific box (ETSI TS 102 366, annex F). data_rate(13)
// num_ind_sub(3), then for each independent substream: fscod(2) bsid(5) reserved(1)
// asvc(1) bsmod(3) acmod(3) lfeon(1) reserved(3) num_dep_sub(4), and chan_loc(9) when
// it has dependent substreams, else reserved(1). The channel count is the first
// independent substream's, with the locations its dependent substreams add.
#pragma once

#include "boxes/config_box.h"

class BoxDEC3 : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
