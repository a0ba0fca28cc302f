/*
 * Writes an output so that its target changes only in one final step. Create picks between a
 * hidden temporary file beside the target and direct writing, the caller fills the stream, and
 * Commit closes it and renames. The temporary name is the shared state: while it is set, the
 * destructor deletes that file.
 */
#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace tool {

bool IsSameFile(const std::string& path, const std::string& input) {
    struct stat a, b;
    if (stat(path.c_str(), &a) != 0 || stat(input.c_str(), &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::unique_ptr<OutputFile> OutputFile::Create(const std::string& path, const std::string& input, std::string* error) {
    if (IsSameFile(path, input)) {
        *error = path + " is the input file; choose another output";
        return nullptr;
    }
    struct stat existing;
    const bool exists = stat(path.c_str(), &existing) == 0;
    // Renaming over a device or pipe would put a regular file in its place, so these are opened
    // directly, and the empty temporary name leaves Commit nothing to rename.
    if (exists && !S_ISREG(existing.st_mode)) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) {
            *error = "cannot create " + path;
            return nullptr;
        }
        return std::unique_ptr<OutputFile>(new OutputFile(file, "", path));
    }
    // A link is followed, as writing through it would: the file it names is replaced.
    std::string target = path;
    struct stat link;
    if (exists && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (realpath(path.c_str(), resolved)) target = resolved;
    }
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // For "out/a.mp4" this gives "out/.a.mp4.XXXXXX". Staying in the same folder matters because
    // rename cannot cross file systems.
    std::string temporary = folder + "." + name + ".XXXXXX";
    std::vector<char> pattern(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = "cannot create " + path;
        return nullptr;
    }
    temporary = pattern.data();
    // The permissions a new file would get, or those of the file it replaces.
    mode_t mode;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
        // 0644, where mkstemp alone would leave 0600.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (!file) {
        close(fd);
        unlink(temporary.c_str());
        *error = "cannot create " + path;
        return nullptr;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(file, temporary, target));
}

OutputFile::~OutputFile() {
    if (m_pFile) std::fclose(m_pFile);
    if (!m_szTemporary.empty()) unlink(m_szTemporary.c_str());
}

bool OutputFile::Commit() {
    FILE* file = m_pFile;
    // Cleared before closing so that the destructor cannot close it again; a second Commit returns
    // false.
    m_pFile = nullptr;
    if (!file) return false;
    // Closing flushes the buffer, so a full disk may show only here.
    if (std::fclose(file) != 0) return false;
    if (m_szTemporary.empty()) return true;
    if (std::rename(m_szTemporary.c_str(), m_szTarget.c_str()) != 0) return false;
    m_szTemporary.clear();
    return true;
}

}  // namespace tool
