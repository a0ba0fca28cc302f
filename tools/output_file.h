// A file the tool writes, made beside its target under a temporary name and renamed
// over it once complete: a failed or interrupted run leaves the target as it was, and
// an output that is the very file being read is refused before anything is written.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace tool {

class OutputFile {
public:
    // Null with a one-line reason when `path` names the file `input` (the same file by
    // device and inode, also through links) or cannot be created. An existing output
    // that is not a regular file (a device, a pipe) is written in place.
    static std::unique_ptr<OutputFile> Create(const std::string& path, const std::string& input, std::string* error);
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* Stream() const { return m_pFile; }
    // Closes the file and puts it in the target's place; false when writing failed.
    bool Commit();

private:
    OutputFile(FILE* file, std::string temporary, std::string target)
        : m_pFile(file), m_szTemporary(std::move(temporary)), m_szTarget(std::move(target)) {}

    FILE* m_pFile;
    std::string m_szTemporary;  // empty when the target is written in place
    std::string m_szTarget;
};

// Whether `path` and `input` name the same file; false when either does not exist.
bool IsSameFile(const std::string& path, const std::string& input);

}  // namespace tool
