// Pieces shared by the two metadata readers (`udta` and `ilst`): which © tag fills which
// text slot of the context and reading a text into a slot.
#pragma once

#include "boxes/box_payload.h"

// Index into Mp4Context::m_szMeta that the © tag fills, or -1 for tags not kept.
int MetaSlotOf(unsigned int tag);

// Whether the © tag names the application that wrote the file (©too, ©swr, ©enc).
bool IsEncoderTag(unsigned int tag);

// Reads up to `length` UTF-8 bytes, cut to the first 259, and stores them converted in
// `slot` (`slotBytes` long, at most 260 wide characters, always 0-terminated). Nothing is
// stored when no byte arrives. Returns the number of bytes read.
long long ReadMetaText(mmStreamReader* reader, long long length, wchar_t* slot, int slotBytes);

// The rest of a QuickTime text item whose 16-bit text length has been read: language,
// then the text, bounded by the item's payload.
void ReadQuickTimeText(BoxPayload& item, unsigned int textLength, wchar_t* slot, int slotBytes);
