// dfLa: the FLAC specific box (FLAC in ISO base media files). A full box whose payload
// is FLAC metadata blocks, STREAMINFO first: each block a last-block flag(1), a type(7)
// and a 24-bit length. STREAMINFO (34 bytes) carries the sample rate (20 bits from its
// byte 10) and the channel count less one (3 bits).
#pragma once

#include "boxes/config_box.h"

class BoxDFLA : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
