#include "boxes/box_base.h"

#include <algorithm>
#include <cstring>

#include "boxes/limits.h"
#include "io/mm_buffer.h"

BoxBase::SAMPLE::SAMPLE(int size) {
    if (size > 0) {
        m_nBufferSize = (size + 32) & ~15;
        // Left unfilled: pages of a buffer as large as the largest block are only
        // touched when written.
        m_pBuffer = new unsigned char[static_cast<size_t>(m_nBufferSize) + 32];
    }
}

int BoxBase::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (reader) reader->Skip(size);
    return 1;
}

BoxBase::ChildResult BoxBase::ReadChild(unsigned int, mmStreamReader*, long long, Mp4Context*) {
    return kChildSkipped;
}

int BoxBase::ReadChildren(mmStreamReader* reader, long long size, Mp4Context* context) {
    long long consumed = 0;
    bool ok = true;
    // Each header is read at the container's start plus the sizes so far. A stream does
    // not move when it is read at its end, so a small child there would otherwise be
    // met again and again. A host that cannot tell positions reports 0, which no
    // payload starts at: then the reader just moves on from each child.
    const long long start = reader->GetPos();
    int undersized = 0;
    // Bytes too few for a child header are not read: they would lie outside the box.
    while (ok && size - consumed >= 8) {
        if (start > 0 && consumed > 0) reader->SetPos(start + consumed);
        long long childSize = reader->GetBe32();
        if (childSize == 0) childSize = size - consumed;
        unsigned int type = reader->GetLe32();
        // A child never reaches past its container: one that claims more is read only
        // as far as the container goes, and the loop ends with it.
        long long payload = std::min(childSize, size - consumed) - 8;
        // A child smaller than its own header is stepped over backwards, one byte of the
        // container at the least. No real file has such children; a stream that fails
        // its seeks could serve them for every byte of a huge claimed size.
        if (payload < 0 && ++undersized > kMaxUndersizedChildren) {
            consumed = size;
            break;
        }
        ChildResult result = ReadChild(type, reader, payload, context);
        if (result == kChildSkipped) reader->Skip(payload);
        if (result == kChildFailed) ok = false;
        // A declared size of 1 to 7 steps back over part of its own header: the next
        // header is read at the child's start plus that size.
        consumed += payload + 8;
    }
    reader->Skip(size - consumed);
    return ok ? 1 : 0;
}

unsigned int RowsThatFit(unsigned int declaredCount, long long bytesLeft, unsigned int rowBytes) {
    if (bytesLeft <= 0 || rowBytes == 0) return 0;
    unsigned long long room = static_cast<unsigned long long>(bytesLeft) / rowBytes;
    return static_cast<unsigned int>(std::min<unsigned long long>(declaredCount, room));
}

mmBuffer* ReadTableBytes(mmStreamReader* reader, long long bytes, int minCapacity) {
    if (bytes < 0) bytes = 0;
    // A box may claim more than the stream holds: never allocate beyond what is left.
    long long streamSize = reader->GetSize();
    if (streamSize > 0) bytes = std::min(bytes, std::max(0LL, streamSize - reader->GetPos()));
    if (bytes > 0x7FFFFFF0) bytes = 0x7FFFFFF0;  // a buffer holds at most 2 GiB
    std::vector<unsigned char> arrived = ReadUpTo(reader, bytes);
    int size = static_cast<int>(arrived.size());
    mmBuffer* buffer = new mmBuffer(std::max(size, minCapacity));
    if (size > 0) std::memcpy(buffer->m_pData, arrived.data(), arrived.size());
    buffer->m_nSize = size;
    return buffer;
}

mmBuffer* ReadTableRows(mmStreamReader* reader, long long payload, unsigned int declaredRows, unsigned int rowBytes) {
    unsigned int rows = RowsThatFit(declaredRows, payload, rowBytes);
    mmBuffer* table = ReadTableBytes(reader, static_cast<long long>(rows) * rowBytes, 32);
    table->m_nSize -= table->m_nSize % static_cast<int>(rowBytes);  // a cut-off row is no row
    return table;
}

std::vector<unsigned char> ReadUpTo(mmStreamReader* reader, long long bytes) {
    std::vector<unsigned char> data;
    if (!reader || bytes <= 0) return data;
    // Each step is read in place at the end of what arrived, one step ahead at most.
    while (static_cast<long long>(data.size()) < bytes) {
        const size_t have = data.size();
        const unsigned int want = static_cast<unsigned int>(std::min(bytes - static_cast<long long>(have), kReadStepBytes));
        data.resize(have + want);
        const unsigned int got = reader->GetData(data.data() + have, want);
        if (got == 0 || got > want) {  // the end, or a host error count rather than bytes
            data.resize(have);
            break;
        }
        data.resize(have + got);
    }
    return data;
}
