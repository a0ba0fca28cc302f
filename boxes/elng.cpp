#include "boxes/elng.h"

#include <algorithm>

#include "boxes/limits.h"

int BoxELNG::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    if (size < 4) {
        reader->Skip(size);
        return 1;
    }
    reader->Skip(4);  // version and flags
    // A language tag is short; a longer claim is cut rather than read.
    long long length = std::min<long long>(size - 4, kMaxLanguageTagBytes);
    std::vector<unsigned char> text = ReadUpTo(reader, length);
    m_szLanguage.assign(text.begin(), std::find(text.begin(), text.end(), 0));
    reader->Skip(size - 4 - static_cast<long long>(text.size()));

    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (track) track->m_szExtendedLanguage = m_szLanguage;
    return 1;
}
