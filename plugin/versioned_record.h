// Records versioned by their size: cbSize comes first, a host sets it to the size of the
// record its header declares, and later versions only add fields at the end.
#pragma once

#include <cstddef>
#include <cstring>

// Clears the first `bytes` of the record and keeps the caller's cbSize.
template <typename Record>
void ClearKeepingSize(Record* record, size_t bytes = sizeof(Record)) {
    const unsigned int size = record->cbSize;
    std::memset(static_cast<void*>(record), 0, bytes);
    record->cbSize = size;
}

// False for a null record or one of an older, smaller version; else clears it.
template <typename Record>
bool TakeVersioned(Record* record) {
    if (!record || record->cbSize < sizeof(Record)) return false;
    ClearKeepingSize(record);
    return true;
}
