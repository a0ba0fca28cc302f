// A box reader over bytes built in a test: the host's memory stream behind the same
// stream reader the plug-in uses for files.
#pragma once

#include <cstdint>
#include <vector>

#include "host/streams.h"
#include "io/mm_stream_reader.h"

namespace boxtest {

class MemoryInput {
public:
    explicit MemoryInput(std::vector<uint8_t> bytes)
        : bytes_(std::move(bytes)), stream_(bytes_.data(), bytes_.size()), reader_(stream_.Reader()) {}
    mmStreamReader* reader() { return &reader_; }
    STREAM_READER record() { return stream_.Reader(); }
    long long size() const { return static_cast<long long>(bytes_.size()); }

private:
    std::vector<uint8_t> bytes_;
    host::MemoryStream stream_;
    Mp4StreamReader reader_;
};

}  // namespace boxtest
