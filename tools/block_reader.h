// Pulls blocks out of an opened file through DemuxGetBlock, either interleaved (every
// track in file order) or one stream's blocks, into a buffer of the size the plug-in
// asks for. What comes back is checked against that buffer, and the number of blocks
// is bounded, so a broken file cannot run the program past its buffer or forever.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/plugin_host.h"

namespace tool {

struct Block {
    unsigned int nTrack = 0;
    unsigned int dwStreamType = 0;
    unsigned int dwFourCC = 0;
    long long llTime = 0;  // 100-ns units
    const unsigned char* pData = nullptr;
    size_t nSize = 0;
};

class BlockReader {
public:
    // stream null: interleaved (flag 0); otherwise that stream's blocks (flag 1).
    // Null with a reason in *error when the buffer cannot be had.
    static std::unique_ptr<BlockReader> Create(const DemuxFile& file, const TrackKind* stream, std::string* error);

    // False at the end of the blocks (or when the bound is reached). The block's bytes
    // stay valid until the next call.
    bool Next(Block* block);

    // Reasons to warn after reading: the bound cut the reading short, or the plug-in
    // reported a block larger than the buffer (its bytes were cut to the buffer).
    bool StoppedAtBound() const { return m_bStoppedAtBound; }
    bool SawOversizedBlock() const { return m_bOversized; }

private:
    BlockReader(const DemuxFile& file, const TrackKind* stream) : m_File(file), m_pStream(stream) {}

    const DemuxFile& m_File;
    const TrackKind* m_pStream;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    size_t m_nBufferSize = 0;
    long long m_llBlocksLeft = 0;
    bool m_bStoppedAtBound = false;
    bool m_bOversized = false;
};

unsigned long BlockAdler32(const Block& block);

// The machine form of a block: {"schema_version": 1, "track_id": 1, "type": "video",
// "fourcc": "avc1", "time_100ns": 0, "size_bytes": 2793, "adler32": "a6881781"}; and the
// human form, one line in the columns of BlockTableHeader().
nlohmann::ordered_json BlockJson(const Block& block);
std::string BlockTableHeader();
std::string BlockTableLine(const Block& block);

// Warnings a command prints on stderr after reading with the reader.
void WarnAboutReading(const std::string& path, const BlockReader& reader);

}  // namespace tool
