// C++ only. Stream readers the host layer offers: one over a file on disk, one over a
// block of memory. Both hand out a STREAM_READER whose handle points at the object, so
// the object must outlive every use of the record.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/stream_reader.h"

namespace host {

// A file opened for reading with 64-bit offsets. Small reads are served from an
// internal buffer (the plug-in reads fixed-width fields one byte per call); reads at
// least as large as the buffer go straight to the caller's memory.
class __attribute__((visibility("default"))) FileStream {
public:
    // Returns null and fills *error with a one-line reason when the path cannot be read.
    static std::unique_ptr<FileStream> Open(const std::string& path, std::string* error);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    STREAM_READER Reader();
    long long Size() const { return m_llSize; }

    int Read(void* buffer, unsigned int count);
    int Seek(long long offset, int origin);
    long long Tell() const { return m_llPos; }

private:
    FileStream(int fd, long long size);

    static constexpr size_t kBufferSize = 64 * 1024;
    int m_nFd;
    long long m_llSize;
    long long m_llPos = 0;
    std::vector<unsigned char> m_vBuffer;
    long long m_llBufferStart = 0;  // file offset of m_vBuffer[0]
    size_t m_nBufferFill = 0;       // valid bytes in m_vBuffer
};

// A view of caller-owned memory; the bytes are not copied.
class __attribute__((visibility("default"))) MemoryStream {
public:
    MemoryStream(const void* data, size_t size);
    STREAM_READER Reader();

    int Read(void* buffer, unsigned int count);
    int Seek(long long offset, int origin);
    long long Tell() const { return m_llPos; }
    long long Size() const { return static_cast<long long>(m_nSize); }

private:
    const unsigned char* m_pData;
    size_t m_nSize;
    long long m_llPos = 0;
};

}  // namespace host
