#include "boxes/meta_text.h"

#include <algorithm>
#include <cstring>

#include "boxes/mp4_context.h"
#include "io/fourcc.h"
#include "io/text.h"

int MetaSlotOf(unsigned int tag) {
    static const struct {
        unsigned int tag;
        int slot;
    } kTagSlots[] = {
        {FourCCBytes(0xA9, 'A', 'R', 'T'), 0},  // artist
        {FourCCBytes(0xA9, 'a', 'u', 't'), 0},  // author
        {FourCCBytes(0xA9, 'n', 'a', 'm'), 1},  // title
        {FourCCBytes(0xA9, 't', 'r', 'k'), 2},  // track
        {FourCCBytes(0xA9, 'a', 'l', 'b'), 3},  // album
        {FourCCBytes(0xA9, 'd', 'a', 'y'), 4},  // date
        {FourCCBytes(0xA9, 'g', 'e', 'n'), 5},  // genre
        {0, 0},
    };
    for (int i = 0; kTagSlots[i].tag; ++i)
        if (kTagSlots[i].tag == tag) return kTagSlots[i].slot;
    return -1;
}

bool IsEncoderTag(unsigned int tag) {
    return tag == FourCCBytes(0xA9, 't', 'o', 'o') || tag == FourCCBytes(0xA9, 's', 'w', 'r') ||
           tag == FourCCBytes(0xA9, 'e', 'n', 'c');
}

long long ReadMetaText(mmStreamReader* reader, long long length, wchar_t* slot, int slotBytes) {
    const int kLength = Mp4Context::kMetaLength;
    // One byte short of the buffer, so the text stays 0-terminated; 259 UTF-8 bytes never
    // make more than 259 wide characters, so the slot keeps its terminator too.
    char text[kLength] = {};
    unsigned int wanted = static_cast<unsigned int>(std::clamp<long long>(length, 0, kLength - 1));
    unsigned int got = wanted ? reader->GetData(text, wanted) : 0;
    if (got > wanted) got = 0;  // a host that reports nonsense delivered nothing usable
    text[got] = 0;
    if (got == 0 || !slot) return got;

    wchar_t wide[kLength] = {};
    // Lenient; an illegal sequence ends the text, what came before it stays.
    UTF8toW(text, -1, wide, kLength - 1, false);
    int chars = std::min<int>(slotBytes / static_cast<int>(sizeof(wchar_t)), kLength);
    if (chars <= 0) return got;
    std::memcpy(slot, wide, static_cast<size_t>(chars) * sizeof(wchar_t));
    slot[chars - 1] = 0;
    return got;
}

void ReadQuickTimeText(BoxPayload& item, unsigned int textLength, wchar_t* slot, int slotBytes) {
    item.GetBe16();  // language: every text is taken as UTF-8
    ReadMetaText(&item, std::min<long long>(textLength, item.Left()), slot, slotBytes);
}
