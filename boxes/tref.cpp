#include "boxes/tref.h"

#include "boxes/limits.h"

int BoxTREF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    ReadChildren(reader, size, context);
    return 1;
}

BoxBase::ChildResult BoxTREF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context*) {
    if (type != FourCC("chap") || payload < 4) return kChildSkipped;
    // Four bytes per ID, and never more IDs than the limit: a track refers to a few.
    long long ids = std::min<long long>(payload / 4, kMaxReferencedTracks);
    for (long long i = 0; i < ids; ++i) m_vChapterTracks.push_back(reader->GetBe32());
    return kChildRead;
}
