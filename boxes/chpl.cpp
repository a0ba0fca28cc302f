#include "boxes/chpl.h"

int BoxCHPL::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    std::vector<NeroChapter> chapters;
    long long consumed = 0;
    if (size >= 5) {
        unsigned int version = reader->GetByte();
        reader->Skip(3);  // flags
        consumed = 4;
        if (version == 1) {
            reader->Skip(4);
            consumed += 4;
        }
        unsigned int count = consumed < size ? reader->GetByte() : 0;
        consumed += 1;
        // Each chapter takes at least 9 bytes: the count cannot promise more than fit.
        for (unsigned int i = 0; i < count && consumed + 9 <= size; ++i) {
            NeroChapter chapter;
            chapter.llStart = static_cast<long long>(reader->GetBe64());
            unsigned int length = reader->GetByte();
            consumed += 9;
            if (consumed + length > size) break;
            std::vector<unsigned char> title = ReadUpTo(reader, length);
            consumed += static_cast<long long>(title.size());
            chapter.szTitle.assign(title.begin(), title.end());
            chapters.push_back(std::move(chapter));
        }
    }
    reader->Skip(size - consumed);
    if (context) context->m_vNeroChapters = std::move(chapters);
    return 1;
}
