#include "boxes/box_payload.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "boxes/limits.h"
#include "io/mm_buffer.h"

namespace {

// Reads up to `bytes` bytes in steps of kReadStepBytes, until they are all there or the
// stream gives no more. Memory follows the bytes that actually arrive, not the length a
// box claims: the stream's size is the host's word and may be wrong or unknown.
std::vector<unsigned char> ReadUpTo(mmStreamReader* reader, long long bytes) {
    std::vector<unsigned char> data;
    if (bytes <= 0) return data;
    // Each step is read in place at the end of what arrived, one step ahead at most.
    while (static_cast<long long>(data.size()) < bytes) {
        const size_t have = data.size();
        const unsigned int want =
            static_cast<unsigned int>(std::min(bytes - static_cast<long long>(have), kReadStepBytes));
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

}  // namespace

BoxPayload::BoxPayload(mmStreamReader* reader, long long size)
    : m_pReader(reader), m_llSize(std::max(0LL, size)), m_llLeft(0) {
    if (typeid(*reader) == typeid(BoxPayload)) {
        // Reads go to the stream itself; the outer payload counts these bytes as read
        // now, and this one leaves the stream at their end when it goes.
        BoxPayload* outer = static_cast<BoxPayload*>(reader);
        m_pReader = outer->m_pReader;
        m_pOuter = outer;
        m_llOffsetInOuter = outer->m_llSize - outer->m_llLeft;
        m_llSize = std::min(m_llSize, outer->m_llLeft);
        outer->m_llLeft -= m_llSize;
    } else {
        m_llEndBehind = std::min(0LL, size);
    }
    m_llLeft = m_llSize;
}

long long BoxPayload::Start() {
    // Asked before anything is read, as the container loop does, this is the stream's
    // own word; asked later, it is worked out from where the stream stands.
    if (!m_bStartKnown) m_llStart = m_pReader->GetPos() - (m_llSize - m_llLeft);
    m_bStartKnown = true;
    return m_llStart;
}

unsigned int BoxPayload::GetData(void* buffer, unsigned int count) {
    const unsigned int wanted = static_cast<unsigned int>(std::min<long long>(count, m_llLeft));
    if (wanted == 0) return 0;
    const unsigned int got = m_pReader->GetData(buffer, wanted);
    if (got <= wanted) m_llLeft -= got;  // an error count moved nothing that counts
    return got;
}

long long BoxPayload::SetPos(long long position) {
    const long long start = Start();
    const long long offset = std::clamp(position - start, 0LL, m_llSize);
    m_llLeft = m_llSize - offset;
    return m_pReader->SetPos(start + offset);
}

long long BoxPayload::Skip(long long count) {
    count = std::clamp(count, m_llLeft - m_llSize, m_llLeft);
    m_llLeft -= count;
    return m_pReader->Skip(count);
}

long long BoxPayload::BytesLeft() { return std::min(m_llLeft, m_pReader->BytesLeft()); }

std::vector<unsigned char> BoxPayload::BlockUpTo(long long bytes) {
    bytes = std::min(bytes, BytesLeft());
    if (!Take(bytes)) return {};
    std::vector<unsigned char> data = ReadUpTo(m_pReader, bytes);
    m_llLeft += bytes - static_cast<long long>(data.size());
    return data;
}

std::unique_ptr<mmBuffer> BoxPayload::ReadTable(long long bytes, int minCapacity) {
    bytes = std::max(0LL, std::min({bytes, BytesLeft(), 0x7FFFFFF0LL}));  // a buffer holds at most 2 GiB
    if (!Take(bytes)) bytes = 0;
    // The table is read in place. Bytes the stream has proved it holds are room at once;
    // beyond them, room follows the bytes that arrive, doubling, one step ahead at least.
    const long long sure = std::min(bytes, m_pReader->BytesSurelyLeft());
    long long room = std::max(sure, std::min(bytes, kReadStepBytes));
    auto buffer = std::make_unique<mmBuffer>(static_cast<int>(std::max<long long>(room, minCapacity)));
    long long size = 0;
    while (size < bytes) {
        if (size == buffer->m_nCapacity) {
            room = std::min(bytes, std::max(size * 2, size + kReadStepBytes));
            buffer->m_nSize = static_cast<int>(size);
            if (!buffer->Reserve(room - size)) break;
        }
        const unsigned int want =
            static_cast<unsigned int>(std::min(bytes, static_cast<long long>(buffer->m_nCapacity)) - size);
        const unsigned int got = m_pReader->GetData(buffer->m_pData.get() + size, want);
        if (got == 0 || got > want) break;  // the end, or a host error count rather than bytes
        size += got;
    }
    m_llLeft += bytes - size;  // what did not arrive is still skipped at the end
    buffer->m_nSize = static_cast<int>(size);
    // A table keeps no more room than it holds (or was asked to have).
    const long long keep = std::max<long long>(size, minCapacity);
    if (buffer->m_nCapacity > keep + kReadStepBytes) {
        auto exact = std::make_unique<mmBuffer>(static_cast<int>(keep));
        if (size > 0) std::memcpy(exact->m_pData.get(), buffer->m_pData.get(), static_cast<size_t>(size));
        exact->m_nSize = buffer->m_nSize;
        buffer = std::move(exact);
    }
    return buffer;
}

std::unique_ptr<mmBuffer> BoxPayload::ReadTableRows(unsigned int declaredRows, unsigned int rowBytes) {
    const unsigned int rows = RowsThatFit(declaredRows, m_llLeft, rowBytes);
    std::unique_ptr<mmBuffer> table = ReadTable(static_cast<long long>(rows) * rowBytes, 32);
    table->m_nSize -= table->m_nSize % static_cast<int>(rowBytes);  // a cut-off row is no row
    return table;
}

void BoxPayload::NoteOverRead(long long at) {
    if (m_llOverReadAt < 0) m_llOverReadAt = at;
    if (m_pOuter) m_pOuter->NoteOverRead(m_llOffsetInOuter + at);
}

void BoxPayload::SkipRest() {
    if (m_llLeft + m_llEndBehind != 0) m_pReader->Skip(m_llLeft + m_llEndBehind);
    m_llLeft = 0;
    m_llEndBehind = 0;
}

unsigned int RowsThatFit(unsigned int declaredCount, long long bytesLeft, unsigned int rowBytes) {
    if (bytesLeft <= 0 || rowBytes == 0) return 0;
    unsigned long long room = static_cast<unsigned long long>(bytesLeft) / rowBytes;
    return static_cast<unsigned int>(std::min<unsigned long long>(declaredCount, room));
}
