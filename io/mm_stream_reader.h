// The reader every box reader reads from: fixed-width numbers in either byte order,
// raw blocks and positioning. Reads never report errors: bytes that are not there
// read as 0 and block reads return the count delivered.
#pragma once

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

// Reads through the host's stream callbacks; the host's position is the reader's.
// A read that returns fewer bytes than asked is repeated for the rest until the count,
// the end of the stream (0) or an error. A read error (a negative count) or a failed
// seek (a negative status) is remembered, so an opening that met one can fail instead
// of building its tables from bytes that never arrived.
class Mp4StreamReader : public mmComposedReader {
public:
    explicit Mp4StreamReader(STREAM_READER reader) : m_Reader(reader) {}
    unsigned int GetByte() override;
    unsigned int GetData(void* buffer, unsigned int count) override;
    long long GetPos() override;
    long long SetPos(long long position) override;
    long long GetSize() override;
    long long Skip(long long count) override;
    bool IsEnd() override;

    // Whether any read or seek since construction (or the last Forget) failed.
    bool HostFailed() const { return m_bHostFailed; }
    void ForgetHostFailure() { m_bHostFailed = false; }

private:
    STREAM_READER m_Reader;
    bool m_bHostFailed = false;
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
    ~mmBufReader() override;
    mmBufReader(const mmBufReader&) = delete;
    mmBufReader& operator=(const mmBufReader&) = delete;

    unsigned int GetByte() override;
    unsigned int GetData(void* buffer, unsigned int count) override;
    long long GetPos() override;
    long long SetPos(long long position) override;
    long long GetSize() override;
    long long Skip(long long count) override;
    bool IsEnd() override;

private:
    unsigned char* m_pData;
    int m_nBufSize;
    int m_nDataSize;
    int m_nPos = 0;
};
