// Drives one input through everything a host does with a demux handle: open, both
// delivery modes over every track (bounded), seeks including negative and past-the-end
// times, codec configuration, destroy. Shared by the fuzz targets and the regression
// test that replays every file under tests/data/corrupt/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "boxes/mp4_context.h"
#include "demux/mp4_demux.h"
#include "fuzz/drive_facts.h"
#include "host/media_info.h"
#include "host/stream_reader.h"
#include "host/streams.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"

namespace fuzzing {

// The host sequence over any stream; the stream's record must stay valid throughout.
inline void DriveDemux(const STREAM_READER& reader) {
    const int kMaxBlocks = 2000;
    DriveBoxTree(reader);
    void* handle = DemuxCreate(reader, FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!handle) return;
    Mp4Demux* demux = static_cast<Mp4Demux*>(handle);

    int maxBlock = DemuxGetMaxBlockSize(handle);
    std::vector<unsigned char> buffer(static_cast<size_t>(maxBlock > 0 ? maxBlock : 0) + 1);
    MEDIA_BLOCK block{};
    block.pData = buffer.data();
    for (int i = 0; i < kMaxBlocks && DemuxGetBlock(handle, &block, STREAM_GET_ANY); ++i) {
    }

    std::vector<std::pair<unsigned int, unsigned int>> tracks;  // id, stream type
    Mp4Context* context = demux->GetContext();
    // A file may declare thousands of tracks; the first ones exercise every path.
    const int kMaxTracks = 32;
    for (int i = 0; context && i < context->GetTrackCount() && i < kMaxTracks; ++i) {
        Mp4Context::TRACK* track = context->GetTrackByIndex(i);
        tracks.push_back({track->m_nTrackID, track->m_dwHandler == FourCC("soun") ? 3u : 2u});
    }
    const long long kTimes[] = {0, -10000000, 5000000, 1LL << 50, 10000000};
    for (auto [id, type] : tracks) {
        for (long long time : kTimes) {
            DemuxSeek(handle, time, 0, id);
            block = MEDIA_BLOCK{};
            block.pData = buffer.data();
            block.dwStreamID = id;
            block.dwStreamType = type;
            for (int i = 0; i < kMaxBlocks / 4 && DemuxGetBlock(handle, &block, STREAM_GET_BY_ID); ++i) {
                block.dwStreamID = id;
                block.dwStreamType = type;
                MP4_BLOCK_FACTS delivered = {};
                delivered.cbSize = sizeof(delivered);
                Mp4GetLastBlockFacts(handle, &delivered);
            }
        }
        if (MEDIA_EXTRA_DATA* extra = DemuxGetExtraData(handle, id)) FreeExtraData(extra);
    }
    DriveFacts(handle);
    DemuxDestroy(handle);
}

inline void DriveDemux(const uint8_t* data, size_t size) {
    host::MemoryStream stream(data, size);
    DriveDemux(stream.Reader());
}

}  // namespace fuzzing
