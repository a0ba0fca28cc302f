// vpcC: the VP codec configuration box (VP9 in ISO base media files). A full box; in
// version 1: profile(8) level(8), a byte of bit depth, chroma subsampling and range,
// colour primaries, transfer and matrix bytes, then codecInitializationDataSize(16) and
// that many bytes. Version 0 packs its colour fields into three bytes after the level.
#pragma once

#include "boxes/config_box.h"

class BoxVPCC : public ConfigBox {
protected:
    bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) override;
};
