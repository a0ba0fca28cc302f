// Drives one input through everything a host does with a demux handle: open, both
// delivery modes over every track (bounded), seeks including negative and past-the-end
// times, codec configuration, destroy. Shared by the fuzz target and the regression
// test that replays every file under tests/data/corrupt/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "boxes/mp4_context.h"
#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"

namespace fuzzing {

inline void DriveDemux(const uint8_t* data, size_t size) {
    const int kMaxBlocks = 2000;
    host::MemoryStream stream(data, size);
    void* handle = DemuxCreate(stream.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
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
    for (int i = 0; context && i < context->GetTrackCount(); ++i) {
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
            }
        }
        if (MEDIA_EXTRA_DATA* extra = DemuxGetExtraData(handle, id)) FreeExtraData(extra);
    }
    DemuxDestroy(handle);
}

}  // namespace fuzzing
