/*
 * Turns an input name into a stream that can be read from its start as often as needed. A plain
 * path goes straight to the host's file stream, while "-" is resolved once per process to a path
 * that stands for standard input. That path is either the device name of a redirected file or a
 * descriptor of the temporary copy, so both cases end in the same open call.
 */
#include "tools/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "tools/commands.h"

namespace tool {

namespace {

// Where standard input can be read again from its start: itself when it is a regular
// file, else the copy; empty with a reason when it cannot be had.
struct StandardInputCopy {
    std::string szPath;
    std::string szError;
};

// One write may take only part of the data, so the loop moves on by what was taken. An interrupted
// call is retried, and a return of 0 counts as failure so that the loop cannot spin.
bool WriteWhole(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

StandardInputCopy CopyStandardInput() {
    struct stat st;
    if (::fstat(STDIN_FILENO, &st) != 0) return {"", std::string("standard input: ") + std::strerror(errno)};
    if (S_ISREG(st.st_mode)) return {"/dev/stdin", ""};
    if (isatty(STDIN_FILENO)) return {"", "standard input is a terminal; give a file or a pipe"};

    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/mp4demux-stdin-XXXXXX";
    // mkstemp writes the chosen letters over the X's, so it needs a writable buffer ending in a
    // null byte.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return {"", fmt::format("cannot make a temporary file for standard input in {}: {}", pattern,
                                std::strerror(errno))};
    // Gone from the folder at once: the copy lives as long as the program holds it open.
    ::unlink(name.data());
    std::vector<unsigned char> buffer(1 << 20);
    long long total = 0;
    for (;;) {
        ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {"", std::string("cannot read standard input: ") + std::strerror(errno)};
        if (got == 0) break;
        if (!WriteWhole(fd, buffer.data(), static_cast<size_t>(got)))
            return {"", std::string("cannot keep standard input in a temporary file: ") + std::strerror(errno)};
        total += got;
    }
    if (Verbose()) fmt::print(stderr, "mp4demux: -: {} bytes of standard input kept in a temporary file\n", total);
    // The descriptor stays open on purpose: with the name gone, closing it would free the copy,
    // and this path leads to it only while it is open.
    return {fmt::format("/proc/self/fd/{}", fd), ""};
}

}  // namespace

std::unique_ptr<host::FileStream> OpenInput(const std::string& name, std::string* error) {
    if (!IsStandardInput(name)) return host::FileStream::Open(name, error);
    // A pipe can be drained only once, so the result is kept for the whole run, a failure
    // included: each later "-" gets the same path or the same reason.
    static const StandardInputCopy copy = CopyStandardInput();
    if (copy.szPath.empty()) {
        *error = copy.szError;
        return nullptr;
    }
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(copy.szPath, error);
    if (!stream) *error = "standard input: " + *error;
    return stream;
}

}  // namespace tool
