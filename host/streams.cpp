/*
 * Implements two byte sources, a disk file and a block of caller memory, behind one callback
 * record. MakeReader fills that record with thunks that cast the handle back to the stream and
 * call its methods. Each stream keeps its own position, which Seek sets through a shared rule and
 * Read advances by what it delivered. The file stream also keeps a window of buffered bytes that
 * stays valid across seeks, since it is matched against the position on each read.
 */
#include "host/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Shared seek rule of both streams: origin 0 from the start, 1 from the current
// position; a position before the start is refused and leaves the stream where it was.
int SeekPosition(long long* position, long long offset, int origin) {
    long long target;
    if (origin == 0) {
        target = offset;
    } else if (origin == 1) {
        // The builtin reports overflow as true, so the sum is refused before *position is touched.
        if (__builtin_add_overflow(*position, offset, &target)) return -1;
    } else {
        return -1;
    }
    // From position 10, offset -11 with origin 1 gives -1 and is refused. There is no upper limit:
    // a position past the end is accepted, and reads there deliver 0 bytes.
    if (target < 0) return -1;
    *position = target;
    return 0;
}

template <class Stream>
STREAM_READER MakeReader(Stream* stream) {
    STREAM_READER reader{};
    reader.hStream = stream;
    // The lambdas capture nothing, which is what lets them convert to plain function pointers; the
    // object travels in the handle.
    reader.pfnRead = [](void* h, void* buffer, unsigned int count) {
        return static_cast<Stream*>(h)->Read(buffer, count);
    };
    reader.pfnSeek = [](void* h, long long offset, int origin) {
        return static_cast<Stream*>(h)->Seek(offset, origin);
    };
    reader.pfnTell = [](void* h) { return static_cast<Stream*>(h)->Tell(); };
    reader.pfnGetSize = [](void* h) { return static_cast<Stream*>(h)->Size(); };
    return reader;
}

}  // namespace

std::unique_ptr<FileStream> FileStream::Open(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    // The stream now owns fd and closes it in its destructor. The size is taken once here and
    // serves as the end of the file for later reads.
    return std::unique_ptr<FileStream>(new FileStream(fd, static_cast<long long>(st.st_size)));
}

FileStream::FileStream(int fd, long long size) : m_nFd(fd), m_llSize(size), m_vBuffer(kBufferSize) {}

FileStream::~FileStream() { ::close(m_nFd); }

STREAM_READER FileStream::Reader() { return MakeReader(this); }

int FileStream::Seek(long long offset, int origin) { return SeekPosition(&m_llPos, offset, origin); }

int FileStream::Read(void* buffer, unsigned int count) {
    if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;  // the result is a signed count
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // The plug-in reads every box field a byte at a time: serve one from the buffer
    // without the copy loop.
    if (count == 1 && m_llPos >= m_llBufferStart && m_llPos < m_llBufferStart + static_cast<long long>(m_nBufferFill)) {
        *out = m_vBuffer[static_cast<size_t>(m_llPos - m_llBufferStart)];
        ++m_llPos;
        return 1;
    }
    size_t delivered = 0;
    while (delivered < count) {
        // Serve what the buffer already holds.
        if (m_llPos >= m_llBufferStart && m_llPos < m_llBufferStart + static_cast<long long>(m_nBufferFill)) {
            size_t at = static_cast<size_t>(m_llPos - m_llBufferStart);
            size_t n = std::min(m_nBufferFill - at, static_cast<size_t>(count) - delivered);
            std::memcpy(out + delivered, m_vBuffer.data() + at, n);
            delivered += n;
            m_llPos += static_cast<long long>(n);
            continue;
        }
        if (m_llPos >= m_llSize) break;
        size_t wanted = static_cast<size_t>(count) - delivered;
        // With 1000 bytes buffered at the position, a request for 100000 takes those first; the
        // remaining 99000 exceed 65536 and bypass the buffer, which keeps its old window.
        if (wanted >= kBufferSize) {
            // Large blocks go straight to the caller.
            ssize_t got = ::pread(m_nFd, out + delivered, wanted, m_llPos);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            delivered += static_cast<size_t>(got);
            m_llPos += got;
            continue;
        }
        // pread leaves the descriptor's own offset alone, so m_llPos is the only position. The
        // window fields change only after bytes arrive; the next pass then copies from them.
        ssize_t got = ::pread(m_nFd, m_vBuffer.data(), kBufferSize, m_llPos);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        m_llBufferStart = m_llPos;
        m_nBufferFill = static_cast<size_t>(got);
    }
    return static_cast<int>(delivered);
}

MemoryStream::MemoryStream(const void* data, size_t size)
    : m_pData(static_cast<const unsigned char*>(data)), m_nSize(size) {}

STREAM_READER MemoryStream::Reader() { return MakeReader(this); }

int MemoryStream::Seek(long long offset, int origin) { return SeekPosition(&m_llPos, offset, origin); }

int MemoryStream::Read(void* buffer, unsigned int count) {
    // Seek may have gone past the end; returning here keeps the unsigned subtraction below from
    // wrapping.
    if (m_llPos >= static_cast<long long>(m_nSize)) return 0;
    if (count == 1) {  // a box field read byte by byte
        *static_cast<unsigned char*>(buffer) = m_pData[m_llPos++];
        return 1;
    }
    size_t left = m_nSize - static_cast<size_t>(m_llPos);
    size_t n = std::min<size_t>({left, count, 0x7FFFFFFFu});
    // A zero count skips memcpy, which must not get a null pointer even for no bytes.
    if (n) std::memcpy(buffer, m_pData + m_llPos, n);
    m_llPos += static_cast<long long>(n);
    return static_cast<int>(n);
}

}  // namespace host
