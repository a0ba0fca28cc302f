// Runs a shell command line for the tests that compare with ffmpeg, ffprobe and the
// tool: its exit status and standard output (standard error is dropped).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace testshell {

struct Command {
    int status = -1;
    std::string out;
};

// One shell word, whatever the argument holds.
inline std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline Command Shell(const std::string& command) {
    Command run;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    char buffer[4096];
    for (size_t n; pipe && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.out.append(buffer, n);
    int status = pipe ? pclose(pipe) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace testshell
