#include "boxes/sinf.h"

int BoxSINF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    return ReadChildren(reader, size, context);
}

BoxBase::ChildResult BoxSINF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context*) {
    if (type == FourCC("frma") && payload >= 4) {
        m_bHasOriginalFormat = true;
        m_dwOriginalFormat = reader->GetLe32();
        return kChildRead;
    }
    if (type == FourCC("schm") && payload >= 8) {
        reader->Skip(4);  // version and flags
        m_bHasScheme = true;
        m_dwScheme = reader->GetLe32();  // the scheme version and URI are not used
        return kChildRead;
    }
    return kChildSkipped;
}
