// hvcC: the HEVC decoder configuration record (ISO/IEC 14496-15, 8.3.3): 22 bytes of
// profile and format fields, numOfArrays(8), then per array a type byte, numNalus(16)
// and numNalus units of nalUnitLength(16) bytes each. The parameter sets live only
// here, so the whole payload is the decoder's configuration.
#pragma once

#include "boxes/config_box.h"

class BoxHVCC : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
