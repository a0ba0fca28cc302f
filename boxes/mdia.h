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

    // The sample walk, forwarded to the sample tables; times in the media timescale.
    // Only video and sound tracks become ready.
    int ReadyToDemux(SAMPLE* s);
    // Puts the tables on their first sample whatever the handler (1 = every table is
    // there): a track that is never delivered can still be seeked.
    int ReadyTables(SAMPLE* s);
    int GetSampleInfo(SAMPLE* s);
    int Next();
    long long Seek(long long time);

    std::unique_ptr<BoxMDHD> m_pMDHD;
    std::unique_ptr<BoxHDLR> m_pHDLR;
    std::unique_ptr<BoxMINF> m_pMINF;
    // The last elng that held a tag.
    bool m_bHasExtendedLanguage = false;
    std::string m_szExtendedLanguage;

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
