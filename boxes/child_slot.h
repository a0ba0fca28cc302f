// A container's child kept in a single slot: a new child box replaces (and releases)
// the one read before it.
#pragma once

#include <memory>

#include "boxes/box_base.h"

template <typename Box>
int ReplaceAndRead(std::unique_ptr<Box>& slot, mmStreamReader* reader, long long payload, Mp4Context* context) {
    slot = std::make_unique<Box>();
    return slot->ReadData(reader, payload, context);
}
