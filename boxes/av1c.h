// av1C: the AV1 codec configuration record (AV1 in ISO base media files, 2.3): a marker
// bit and version 1 in the first byte, three bytes of profile, level and format fields,
// then the configuration OBUs. The whole payload is the decoder's configuration.
#pragma once

#include "boxes/config_box.h"

class BoxAV1C : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
