// A container's child kept in a single slot: a new child box replaces (and releases)
// the one read before it.
#pragma once

#include "boxes/box_base.h"

template <typename Box>
int ReplaceAndRead(Box*& slot, mmStreamReader* reader, long long payload, Mp4Context* context) {
    delete slot;
    slot = new Box();
    return slot->ReadData(reader, payload, context);
}
