// Handler reference: the track's handler type (vide, soun, hint, ...).
#pragma once

#include <memory>
#include <string>

#include "boxes/box_base.h"
#include "io/fourcc.h"

class BoxHDLR : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    unsigned int GetHandlerType() const { return m_dwHandlerType; }
    bool IsVideo() const { return m_dwHandlerType == FourCC("vide"); }

    unsigned int m_dwHandlerType = 0;
    std::unique_ptr<unsigned char[]> m_pName;  // 0-terminated; kept, not used
    std::string m_szName;                      // the name up to its first 0, as far as it is kept
};
