// sinf: the protection scheme information of an encrypted sample entry (encv, enca).
// Its frma box names the format before protection, its schm box (a full box) the
// scheme: scheme_type(32) scheme_version(32), its schi box the tenc defaults. The
// samples stay as the file has them.
#pragma once

#include "boxes/box_base.h"
#include "boxes/protection.h"

class BoxSINF : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // The last frma and schm boxes read, where there are any.
    bool m_bHasOriginalFormat = false;
    unsigned int m_dwOriginalFormat = 0;
    bool m_bHasScheme = false;
    unsigned int m_dwScheme = 0;
    unsigned int m_nSchemeVersion = 0;
    TrackEncryption m_stEncryption;  // schi/tenc, bPresent when there is one

protected:
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) override;
};
