#include "boxes/box_base.h"

#include <algorithm>

#include "boxes/box_header.h"
#include "boxes/limits.h"

BoxBase::SAMPLE::SAMPLE(int size) {
    if (size > 0) {
        m_nBufferSize = (size + 32) & ~15;
        // Left unfilled: pages of a buffer as large as the largest block are only
        // touched when written.
        m_pBuffer.reset(new unsigned char[static_cast<size_t>(m_nBufferSize) + 32]);
    }
}

int BoxBase::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (reader) BoxPayload(reader, size).SkipRest();
    return 1;
}

BoxBase::ChildResult BoxBase::ReadChild(unsigned int, mmStreamReader*, long long, Mp4Context*) { return kChildSkipped; }

int BoxBase::ReadChildren(mmStreamReader* reader, long long size, Mp4Context* context) {
    BoxPayload payload(reader, size);
    long long consumed = 0;
    bool ok = true;
    // Each header is read at the container's start plus the sizes so far. A stream does
    // not move when it is read at its end, so a small child there would otherwise be
    // met again and again. A host that cannot tell positions reports 0, which no
    // payload starts at: then the reader just moves on from each child.
    const long long start = payload.Start();
    int undersized = 0;
    // Bytes too few for a child header are not read: they would lie outside the box.
    while (ok && payload.Left() >= 8) {
        if (start > 0 && consumed > 0) payload.SetPos(start + consumed);
        BoxHeader child;
        // A header cut by the container's end holds no child.
        if (!ReadBoxHeader(&payload, size - consumed, &child)) break;
        // A child never reaches past its container: one that claims more is read only
        // as far as the container goes, and the loop ends with it.
        // A 64-bit size of 0 still moves the loop on by a byte.
        const long long childBytes = std::max(std::min(child.size, size - consumed), 1LL);
        long long childPayload = childBytes - child.headerSize;
        // A child smaller than its own header is stepped over backwards, one byte of the
        // container at the least. No real file has such children; a stream that fails
        // its seeks could serve them for every byte of a huge claimed size.
        if (childPayload < 0 && ++undersized > kMaxUndersizedChildren) break;
        {
            BoxPayload childBox(&payload, childPayload);
            if (ReadChild(child.type, &childBox, childPayload, context) == kChildFailed) ok = false;
        }  // the child's payload ends where the child does, whatever its reader read
        // A declared size below the header steps back over part of it: the next header
        // is read at the child's start plus that size.
        if (childPayload < 0) payload.Skip(childPayload);
        consumed += childBytes;
    }
    return ok ? 1 : 0;
}
