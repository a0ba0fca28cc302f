// The reader every box reader reads from: fixed-width numbers in either byte order,
// raw blocks and positioning. Reads never report errors: bytes that are not there
// read as 0 and block reads return the count delivered.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/stream_reader.h"

class mmStreamReader {
public:
    virtual ~mmStreamReader() = default;
    virtual unsigned long long GetLe64() = 0;
    virtual unsigned long long GetBe64() = 0;
    virtual unsigned int GetLe32() = 0;
    virtual unsigned int GetBe32() = 0;
    virtual unsigned int GetLe24() = 0;
    virtual unsigned int GetBe24() = 0;
    virtual unsigned int GetLe16() = 0;
    virtual unsigned int GetBe16() = 0;
    virtual unsigned int GetByte() = 0;
    virtual unsigned int GetData(void* buffer, unsigned int count) = 0;
    virtual long long GetPos() = 0;
    virtual long long SetPos(long long position) = 0;
    virtual long long GetSize() = 0;
    virtual long long Skip(long long count) = 0;
    virtual bool IsEnd() = 0;
    // Bytes the stream can still deliver from the position on: its size less the
    // position, LLONG_MAX while the size is unknown (0 or less). A size is the host's
    // word, so this bounds what is allocated, not what is asked for.
    virtual long long BytesLeft();
    // Bytes from the position on that the stream has shown it holds (it delivered a byte
    // at or after their end): room for them may be made before they are read. 0 when it
    // has shown nothing.
    virtual long long BytesSurelyLeft() { return 0; }
};

// Builds every multi-byte read from narrower ones, so a concrete reader only supplies
// GetByte, GetData and positioning.
class mmComposedReader : public mmStreamReader {
public:
    unsigned long long GetLe64() override;
    unsigned long long GetBe64() override;
    unsigned int GetLe32() override;
    unsigned int GetBe32() override;
    unsigned int GetLe24() override;
    unsigned int GetBe24() override;
    unsigned int GetLe16() override;
    unsigned int GetBe16() override;
};

// Reads through the host's stream callbacks, served from a read-ahead buffer of its
// own. The reader keeps its own position and never relies on where the host's stream
// stands: a host may share its stream and move it between its calls into the library,
// so every refill seeks explicitly (origin 0) before it reads. Seeks and skips only move
// the reader's position; reads of at least the buffer's size go straight into the
// caller's memory. A byte that does not arrive reads as 0 and leaves the position where
// it was, as a host stream does at its end.
// A read that returns fewer bytes than asked is repeated for the rest until the count,
// the end of the stream (0) or an error. A read error (a negative count) or a failed
// seek (a negative status) is remembered, so an opening that met one can fail instead
// of building its tables from bytes that never arrived; it also empties the buffer, so
// the next read starts again from a fresh seek. A read that claims more bytes than
// were asked is a read error, and bytes claimed past the size the host reports (when it
// reports one) are not counted: a count is never larger than what was asked or what
// the stream holds, so bytes that were not read are never delivered.
// The host's size is asked once, when first needed, and again only when a read brings
// bytes past it (the stream has grown) or the position reaches it: a host whose size
// callback is costly pays for it once per open, not once per read.
class Mp4StreamReader : public mmComposedReader {
public:
    // Bytes a refill asks the host for.
    static constexpr unsigned int kReadAheadBytes = 64 * 1024;
    // The most a refill grows to when blocks use little of what it brought.
    static constexpr unsigned int kMostReadAheadBytes = 4 * 1024 * 1024;

    // `position` is where the host's stream stands now (the demux seeks it to 0 first).
    explicit Mp4StreamReader(STREAM_READER reader, long long position = 0) : m_Reader(reader), m_llPos(position) {}
    unsigned int GetByte() override;
    unsigned int GetBe16() override;
    unsigned int GetBe24() override;
    unsigned int GetBe32() override;
    unsigned int GetLe32() override;
    unsigned long long GetBe64() override;
    unsigned int GetData(void* buffer, unsigned int count) override;
    long long GetPos() override;
    long long SetPos(long long position) override;
    long long GetSize() override;
    long long Skip(long long count) override;
    bool IsEnd() override;
    long long BytesSurelyLeft() override { return std::max(0LL, m_llDeliveredEnd - m_llPos); }

    // GetData for a caller that holds this reader as itself: a block the read-ahead
    // buffer holds whole is copied inline, the rest goes through GetData.
    unsigned int ReadBlock(void* buffer, unsigned int count) {
        const unsigned char* p = count != 0 && HasCallbacks() ? Buffered(count) : nullptr;
        if (!p) return GetData(buffer, count);
        std::memcpy(buffer, p, count);
        m_llPos += count;
        m_nUsed += count;
        return count;
    }
    // The next `count` bytes (at most kReadAheadBytes) in the read-ahead buffer, which
    // is refilled from the position when it does not hold them; `*arrived` says how many
    // of them the stream delivered. The position does not move. Null when the host
    // failed, or `count` is larger than the buffer.
    const unsigned char* Peek(unsigned int count, unsigned int* arrived);
    // Whether any read or seek since construction (or the last Forget) failed.
    bool HostFailed() const { return m_bHostFailed; }
    void ForgetHostFailure() { m_bHostFailed = false; }
    // Forgets the buffered bytes, so the next read asks the host again.
    void DropReadAhead() { m_nFill = 0; }
    // From now on, a refill that starts a little past the last one when blocks used less
    // than a quarter of it asks for twice as much (up to kMostReadAheadBytes): one track
    // of a finely interleaved file walked by itself then costs a host read per megabyte
    // or so instead of one per handful of its samples. Bytes read hardly grow: its
    // samples lie closer together than a refill, so the refills already cover the file.
    void GrowOnSparseUse() { m_bGrowOnSparseUse = true; }
    // Asks the host for its size again (it may have changed since it was last asked).
    long long AskSize();
    // Whether `reader` names the same stream through the same callbacks.
    bool Reads(const STREAM_READER& reader) const {
        return reader.hStream == m_Reader.hStream && reader.pfnRead == m_Reader.pfnRead &&
               reader.pfnSeek == m_Reader.pfnSeek && reader.pfnTell == m_Reader.pfnTell &&
               reader.pfnGetSize == m_Reader.pfnGetSize;
    }

private:
    bool HasCallbacks() const { return m_Reader.hStream && m_Reader.pfnRead && m_Reader.pfnSeek; }
    // The next `count` bytes when the buffer holds them all, else null.
    const unsigned char* Buffered(unsigned int count) const {
        const long long at = m_llPos - m_llBufferStart;
        if (at < 0 || at > static_cast<long long>(m_nFill) || count > m_nFill - at) return nullptr;
        return m_pBuffer.get() + at;
    }
    // Seeks the host to `position` and reads up to `count` bytes until `wanted` of them
    // arrived, the stream ends or the host fails; returns the bytes delivered (never
    // more than the stream holds from `position`), or -1 on a failure.
    long long ReadAt(long long position, unsigned char* out, unsigned int count, unsigned int wanted);
    // Refills the buffer from the position with at least `needed` bytes where the
    // stream has them; false when the host failed.
    bool Refill(unsigned int needed);
    bool Fail();
    // The host's size as last asked (asked now the first time); 0 when it has none.
    long long KnownSize() {
        if (!m_bSizeKnown) AskSize();
        return m_llSize;
    }

    STREAM_READER m_Reader;
    long long m_llPos;
    std::unique_ptr<unsigned char[]> m_pBuffer;  // m_nCapacity bytes, allocated by the first refill
    unsigned int m_nCapacity = kReadAheadBytes;
    long long m_llBufferStart = 0;
    unsigned int m_nFill = 0;  // valid bytes from m_llBufferStart on
    unsigned int m_nUsed = 0;  // of them, bytes blocks took since the refill
    bool m_bGrowOnSparseUse = false;
    bool m_bHostFailed = false;
    long long m_llSize = 0;  // the host's size when last asked
    bool m_bSizeKnown = false;
    long long m_llDeliveredEnd = 0;  // the end of the furthest byte the host delivered
};

// Reads a private copy of a memory block (an inflated movie header). Reads past the
// data behave like the stream reader's: missing bytes are 0, GetData returns the
// count actually copied; nothing outside the copy is touched.
class mmBufReader : public mmComposedReader {
public:
    mmBufReader(const unsigned char* data, int size);
    // Takes over `data` (of `size` bytes) instead of copying it, so a large inflated
    // header is held once.
    mmBufReader(std::unique_ptr<unsigned char[]> data, int size);

    unsigned int GetByte() override;
    unsigned int GetData(void* buffer, unsigned int count) override;
    long long GetPos() override;
    long long SetPos(long long position) override;
    long long GetSize() override;
    long long Skip(long long count) override;
    bool IsEnd() override;
    long long BytesSurelyLeft() override { return m_nPos >= 0 ? std::max(0, m_nDataSize - m_nPos) : 0; }

private:
    std::unique_ptr<unsigned char[]> m_pData;
    int m_nBufSize;
    int m_nDataSize;
    int m_nPos = 0;
};
