// traf: one track fragment: its header and its runs of samples.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/protection.h"
#include "boxes/tfhd.h"
#include "boxes/trun.h"

class BoxTRAF : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    std::unique_ptr<BoxTFHD> m_pTFHD;
    std::vector<std::unique_ptr<BoxTRUN>> m_vTRUN;  // file order
    SampleEncryptionBoxes m_stEncryption;           // senc, saiz, saio
    // tfdt: the decode time of the fragment's first sample, media timescale.
    bool m_bHasDecodeTime = false;
    unsigned long long m_llDecodeTime = 0;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
