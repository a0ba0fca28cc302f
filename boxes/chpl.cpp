/*
 * Parses the payload into a local list and moves it into the context at the end, so a box that is
 * too short or cut off replaces earlier chapters with whatever was read, possibly nothing.
 */
#include "boxes/chpl.h"

int BoxCHPL::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    std::vector<NeroChapter> chapters;
    if (size >= 5) {
        unsigned int version = payload.GetByte();
        payload.Skip(3);  // flags
        if (version == 1) payload.Skip(4);
        unsigned int count = payload.GetByte();
        // Each chapter takes at least 9 bytes: the count cannot promise more than fit.
        for (unsigned int i = 0; i < count && payload.Left() >= 9; ++i) {
            NeroChapter chapter;
            chapter.llStart = static_cast<long long>(payload.GetBe64());
            unsigned int length = payload.GetByte();
            // A title longer than what is left ends the list: this chapter is dropped, those
            // before it stay.
            if (length > payload.Left()) break;
            std::vector<unsigned char> title = payload.BlockUpTo(length);
            chapter.szTitle.assign(title.begin(), title.end());
            chapters.push_back(std::move(chapter));
        }
    }
    if (context) context->m_vNeroChapters = std::move(chapters);
    return 1;
}
