#include "boxes/elng.h"

#include <algorithm>

#include "boxes/limits.h"

int BoxELNG::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    if (size < 4) return 1;
    payload.Skip(4);  // version and flags
    // A language tag is short; a longer claim is cut rather than read.
    std::vector<unsigned char> text = payload.BlockUpTo(std::min<long long>(payload.Left(), kMaxLanguageTagBytes));
    m_szLanguage.assign(text.begin(), std::find(text.begin(), text.end(), 0));
    m_bHasTag = true;
    return 1;
}
