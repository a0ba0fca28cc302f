// The colour description and sample aspect that an H.264 or HEVC sequence parameter set
// carries in its VUI (video usability information), read from the first SPS of an avcC
// or hvcC record: the SPS is walked field by field up to the VUI, emulation prevention
// bytes removed first. A VP9 configuration (vpcC version 1) names its colour itself; an
// AV1 configuration (av1C) carries a sequence header OBU whose color_config says it.
#pragma once

#include <cstddef>

struct VideoSignal {
    // -1 where the SPS has no VUI or its VUI no colour description (video signal type).
    int nPrimaries = -1, nTransfer = -1, nMatrix = -1;
    int nFullRange = -1;
    // The sample aspect ratio; 0:0 where the VUI names none.
    unsigned int nSarWidth = 0, nSarHeight = 0;
    // AV1's sequence header: its bit depth and chroma format (0 monochrome, 1 4:2:0,
    // 2 4:2:2, 3 4:4:4, as chroma_format_idc); -1 for the others.
    int nBitDepth = -1, nChromaFormat = -1;
};

// `config` names the record ('avcC', 'hvcC', 'vpcC' or 'av1C', as FourCC values); false
// when the record holds no SPS that reads to its VUI flag (no version 1 vpcC, no whole
// sequence header OBU in the av1C).
bool ReadVideoSignal(unsigned int config, const unsigned char* record, size_t size, VideoSignal* out);
