// The payload of one box as its reader sees it. The container loop hands every reader
// one, and each reader opens its own over what it was handed (a reader called directly
// with a plain stream gets the same bounds). Every read, skip and block stays inside the
// payload: a field the payload has no room left for reads as 0 and is not read from the
// stream, so a box cut short (or claiming more than it holds) never swallows its
// neighbour. Blocks and tables are also sized by what the stream still holds, never by
// what the box claims. Whatever its reader consumed, a payload leaves the stream at the
// box's end when it goes.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "io/mm_stream_reader.h"

class mmBuffer;

class BoxPayload final : public mmStreamReader {
public:
    // The next `size` bytes of `reader`, never more than `reader` has left when it is a
    // payload itself: those bytes are then this payload's, and `reader` is not read
    // until this payload is gone. A negative size (a box smaller than its own header)
    // holds no byte; over the stream itself its end lies that many bytes back, while
    // inside a payload the container loop that found the box steps back.
    BoxPayload(mmStreamReader* reader, long long size);
    ~BoxPayload() override { SkipRest(); }
    BoxPayload(const BoxPayload&) = delete;
    BoxPayload& operator=(const BoxPayload&) = delete;

    unsigned long long GetLe64() override { return Take(8) ? m_pReader->GetLe64() : 0; }
    unsigned long long GetBe64() override { return Take(8) ? m_pReader->GetBe64() : 0; }
    unsigned int GetLe32() override { return Take(4) ? m_pReader->GetLe32() : 0; }
    unsigned int GetBe32() override { return Take(4) ? m_pReader->GetBe32() : 0; }
    unsigned int GetLe24() override { return Take(3) ? m_pReader->GetLe24() : 0; }
    unsigned int GetBe24() override { return Take(3) ? m_pReader->GetBe24() : 0; }
    unsigned int GetLe16() override { return Take(2) ? m_pReader->GetLe16() : 0; }
    unsigned int GetBe16() override { return Take(2) ? m_pReader->GetBe16() : 0; }
    unsigned int GetByte() override { return Take(1) ? m_pReader->GetByte() : 0; }
    // At most the bytes left; the count delivered (or the stream's error count).
    unsigned int GetData(void* buffer, unsigned int count) override;
    long long GetPos() override { return m_pReader->GetPos(); }
    // Moves within the payload only: a position outside it goes to its nearer end.
    long long SetPos(long long position) override;
    long long GetSize() override { return m_pReader->GetSize(); }
    // Moves within the payload only, backwards as far as its first byte.
    long long Skip(long long count) override;
    bool IsEnd() override { return m_llLeft == 0 || m_pReader->IsEnd(); }
    long long BytesLeft() override;
    long long BytesSurelyLeft() override { return std::min(m_llLeft, m_pReader->BytesSurelyLeft()); }

    // Payload bytes not read yet.
    long long Left() const { return m_llLeft; }
    // The stream's position at the first payload byte.
    long long Start();
    // Up to `bytes` raw bytes, no more than are left, as far as the stream delivers them;
    // what did not arrive is still skipped at the end.
    std::vector<unsigned char> BlockUpTo(long long bytes);
    // Up to `bytes` bytes (at most 2 GiB) into a buffer of at least `minCapacity` bytes;
    // the buffer's size is what arrived.
    std::unique_ptr<mmBuffer> ReadTable(long long bytes, int minCapacity);
    // The rows of a sample table whose header has been read: at most `declaredRows` rows
    // of `rowBytes` bytes, no more than the payload holds and the stream delivers. The
    // buffer holds exactly the whole rows read, so rows appended later follow the last
    // one; their number is the buffer's size / rowBytes.
    std::unique_ptr<mmBuffer> ReadTableRows(unsigned int declaredRows, unsigned int rowBytes);
    // Leaves the stream at the end of the payload.
    void SkipRest();
    // Whether a field was asked for that the payload had no room left for (also by a
    // payload opened over this one), and the payload offset of the first such field.
    bool OverRead() const { return m_llOverReadAt >= 0; }
    long long OverReadAt() const { return m_llOverReadAt; }

private:
    bool Take(long long bytes) {
        if (bytes < 0 || bytes > m_llLeft) {
            NoteOverRead(m_llSize - m_llLeft);
            return false;
        }
        m_llLeft -= bytes;
        return true;
    }

    void NoteOverRead(long long at);

    mmStreamReader* m_pReader;       // the stream itself, never another payload
    BoxPayload* m_pOuter = nullptr;  // the payload this one was opened over
    long long m_llOffsetInOuter = 0;
    long long m_llOverReadAt = -1;
    long long m_llSize;
    long long m_llLeft;
    long long m_llStart = 0;  // the stream's position at the first payload byte
    bool m_bStartKnown = false;
    long long m_llEndBehind = 0;  // the negative size given over the stream itself
};

// Rows of `rowBytes` bytes a table may hold when `bytesLeft` payload bytes remain after
// its header: the smaller of the declared count and what the payload has room for.
// Every table count from the file goes through here before anything is allocated.
unsigned int RowsThatFit(unsigned int declaredCount, long long bytesLeft, unsigned int rowBytes);
