// Handler reference: the track's handler type (vide, soun, hint, ...).
#pragma once

#include "boxes/box_base.h"
#include "io/fourcc.h"

class BoxHDLR : public BoxBase {
public:
    BoxHDLR() = default;
    ~BoxHDLR() override;
    BoxHDLR(const BoxHDLR&) = delete;
    BoxHDLR& operator=(const BoxHDLR&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    unsigned int GetHandlerType() const { return m_dwHandlerType; }
    bool IsVideo() const { return m_dwHandlerType == FourCC("vide"); }

    unsigned int m_dwHandlerType = 0;
    unsigned char* m_pName = nullptr;  // owned, 0-terminated; kept, not used
};
