#include "tools/block_reader.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "tools/commands.h"
#include "tools/text.h"

namespace tool {

namespace {

// A genuine block holds at least one byte of the file, so a file cannot deliver more
// blocks than it has bytes; the floor leaves room for tracks of empty samples.
const long long kMinBlockBound = 1 << 20;

}  // namespace

std::unique_ptr<BlockReader> BlockReader::Create(const DemuxFile& file, const TrackKind* stream, std::string* error) {
    std::unique_ptr<BlockReader> reader(new BlockReader(file, stream));
    long long wanted = file.Demux().pfnGetMaxBlockSize(file.Handle());
    // No block can carry more bytes than the file has: reads stop at its end. So a
    // maximum claimed by a damaged sample table never needs more memory than that.
    long long size = std::clamp(wanted, 1LL, std::max(file.FileSize(), 1LL));
    reader->m_pBuffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!reader->m_pBuffer) {
        *error = fmt::format("cannot allocate a block buffer of {} bytes", size);
        return nullptr;
    }
    reader->m_nBufferSize = static_cast<size_t>(size);
    reader->m_llBlocksLeft = std::max(file.FileSize(), kMinBlockBound);
    return reader;
}

bool BlockReader::Next(Block* block) {
    if (m_llBlocksLeft <= 0) {
        m_bStoppedAtBound = true;
        return false;
    }
    --m_llBlocksLeft;

    MEDIA_BLOCK request = {};
    request.pData = m_pBuffer.get();
    STREAM_GET_FLAG flag = STREAM_GET_ANY;
    if (m_pStream) {
        flag = STREAM_GET_BY_ID;
        request.dwStreamType = m_pStream->dwType == AV_STREAM_TYPE_AUDIO ? AV_STREAM_TYPE_AUDIO : AV_STREAM_TYPE_VIDEO;
        request.dwStreamID = m_pStream->dwID;
        // Sound blocks of one stream come back without a codec code; the probe's stands in.
        request.dwFourCC = m_pStream->dwFourCC;
    }
    if (!m_File.Demux().pfnGetBlock(m_File.Handle(), &request, flag)) return false;

    // The bytes run from nDataOffset to nDataSize; never past the buffer.
    long long end = request.nDataSize;
    if (end > static_cast<long long>(m_nBufferSize)) {
        m_bOversized = true;
        end = static_cast<long long>(m_nBufferSize);
    }
    end = std::max(end, 0LL);
    long long start = std::clamp(static_cast<long long>(request.nDataOffset), 0LL, end);

    block->nTrack = request.dwStreamID;
    block->dwStreamType = request.dwStreamType;
    block->dwFourCC = request.dwFourCC;
    block->llTime = request.llTimeStamp;
    block->pData = m_pBuffer.get() + start;
    block->nSize = static_cast<size_t>(end - start);
    return true;
}

unsigned long BlockAdler32(const Block& block) { return adler32_z(adler32_z(0, nullptr, 0), block.pData, block.nSize); }

nlohmann::ordered_json BlockJson(const Block& block) {
    return {{"schema_version", kJsonSchemaVersion},
            {"track_id", block.nTrack},
            {"type", StreamTypeName(block.dwStreamType)},
            {"fourcc", FourCCJson(block.dwFourCC)},
            {"time_100ns", block.llTime},
            {"size_bytes", block.nSize},
            {"adler32", Hex32(BlockAdler32(block))}};
}

std::string BlockTableHeader() {
    return fmt::format("{:>5}  {:<5}  {:<6}  {:>14}  {:>14}  {:>9}  {}", "track", "type", "fourcc", "time (100ns)",
                       "seconds", "size", "adler32");
}

std::string BlockTableLine(const Block& block) {
    return fmt::format("{:>5}  {:<5}  {:<6}  {:>14}  {:>14.6f}  {:>9}  {}", block.nTrack,
                       StreamTypeName(block.dwStreamType), FourCCText(block.dwFourCC), block.llTime,
                       static_cast<double>(block.llTime) / 1e7, block.nSize, Hex32(BlockAdler32(block)));
}

void WarnAboutReading(const std::string& path, const BlockReader& reader) {
    if (Quiet()) return;
    if (reader.SawOversizedBlock())
        fmt::print(stderr,
                   "mp4demux: {}: warning: a block was larger than the plug-in's maximum block size; "
                   "it was cut to the buffer\n",
                   path);
    if (reader.StoppedAtBound())
        fmt::print(stderr, "mp4demux: {}: warning: stopped after more blocks than the file has bytes\n", path);
}

}  // namespace tool
