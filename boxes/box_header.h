// The header of one box, read by every reader that walks boxes: the container loop, the
// top-level walk, the compressed movie header, the edit box and the tree listing.
//
// A 32-bit size of 1 means a 64-bit size follows; a size of 0 means the box runs to the
// end of its parent (of the file at the top level); a `uuid` box carries its 16-byte
// extended type in its header. The reader says what it met in `marks`, and leaves the
// stream at the first payload byte; what a box that breaks the rules means is the
// caller's to decide.
#pragma once

#include "io/mm_stream_reader.h"

enum BoxHeaderMark : unsigned int {
    kHeaderPastParent = 1,  // the size reaches past the room the parent has left
    kHeaderTooSmall = 4,    // the size is smaller than the header itself
    kHeaderCut = 16,        // the room ends inside the header: nothing of it counts
    kHeaderToEnd = 32,      // size 0: the box runs to the end of its parent
    kHeaderLargeSize = 64,  // the size came from the 64-bit field
};

struct BoxHeader {
    unsigned int type = 0;
    long long size = 0;  // the whole box, header included; size 0 already resolved to the room
    int headerSize = 8;  // 8, 16 with a 64-bit size, and 16 more for a uuid
    unsigned char uuid[16] = {};
    unsigned int marks = 0;

    bool Has(BoxHeaderMark mark) const { return (marks & mark) != 0; }
    // Bytes after the header as the size declares them (negative for a box too small).
    long long DeclaredPayload() const { return size - headerSize; }
};

// Sizes above this are taken as this: no stream is that long, and sums of them stay
// inside signed 64 bits.
constexpr long long kLargestBoxSize = 1LL << 62;

// Reads the header at the stream's position. `room` is the bytes from the header's first
// byte to the end of the parent (or the file). Returns false when the header does not
// fit in the room (marked kHeaderCut; bytes the room does not have are not read).
bool ReadBoxHeader(mmStreamReader* reader, long long room, BoxHeader* header);
