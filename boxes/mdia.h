// Media container: media header, handler and media information of one track.
#pragma once

#include <memory>
#include <string>

#include "boxes/box_base.h"

class BoxMDHD;
class BoxHDLR;
class BoxMINF;

class BoxMDIA : public BoxBase {
public:
    BoxMDIA();
    ~BoxMDIA() override;
    BoxMDIA(const BoxMDIA&) = delete;
    BoxMDIA& operator=(const BoxMDIA&) = delete;

    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;
    void Clear();
    // The media timescale; 1 without a media header.
    int GetTimescale() const;

    std::unique_ptr<BoxMDHD> m_pMDHD;
    std::unique_ptr<BoxHDLR> m_pHDLR;
    std::unique_ptr<BoxMINF> m_pMINF;
    // The last elng that held a tag.
    bool m_bHasExtendedLanguage = false;
    std::string m_szExtendedLanguage;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
