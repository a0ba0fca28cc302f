// The files named on the command line: a path, or "-" for standard input. The plug-in
// seeks and asks for the size, and the movie header may come last, so standard input
// that is not a regular file (a pipe, a socket) is first read to its end into an
// unnamed temporary file; every later use of "-" reads that copy.
#pragma once

#include <memory>
#include <string>

#include "host/streams.h"

namespace tool {

inline bool IsStandardInput(const std::string& name) { return name == "-"; }

// Null with a one-line reason when the input cannot be read.
std::unique_ptr<host::FileStream> OpenInput(const std::string& name, std::string* error);

}  // namespace tool
