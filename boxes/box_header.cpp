/*
 * Reads one box header from the reader's position and checks its size against the room left in the
 * parent, noting oddities as marks. False means the header itself does not fit.
 */
#include "boxes/box_header.h"

#include <algorithm>

#include "io/fourcc.h"

bool ReadBoxHeader(mmStreamReader* reader, long long room, BoxHeader* header) {
    *header = BoxHeader();
    if (room < 8) {
        header->marks = kHeaderCut;
        return false;
    }
    unsigned long long size = reader->GetBe32();
    header->type = reader->GetLe32();
    if (size == 1) {
        if (room < 16) {
            header->marks = kHeaderCut;
            return false;
        }
        size = reader->GetBe64();
        header->headerSize = 16;
        header->marks |= kHeaderLargeSize;
    } else if (size == 0) {
        // Only a 32-bit size of 0 means the rest of the parent; a 64-bit 0 ends up marked too
        // small.
        size = static_cast<unsigned long long>(room);
        header->marks |= kHeaderToEnd;
    }
    header->size = static_cast<long long>(std::min<unsigned long long>(size, kLargestBoxSize));
    if (header->type == FourCC("uuid")) header->headerSize += 16;
    if (header->size < header->headerSize) {
        // Too small to hold even its header: an extended type it has no room for is not read.
        header->marks |= kHeaderTooSmall;
        // Still true, so the caller must compare size with headerSize: a uuid box of size 20 stops
        // here with its extended type unread.
        return true;
    }
    if (header->size > room) header->marks |= kHeaderPastParent;
    if (header->type == FourCC("uuid")) {
        if (room < header->headerSize) {
            header->marks |= kHeaderCut;
            return false;
        }
        for (unsigned char& byte : header->uuid) byte = static_cast<unsigned char>(reader->GetByte());
    }
    return true;
}
