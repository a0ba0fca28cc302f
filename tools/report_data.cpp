#include "tools/report_data.h"

#include <algorithm>

#include "host/media_info.h"
#include "host/streams.h"
#include "tools/text.h"

namespace tool {

namespace {

// A genuine sample holds at least one byte of the file, so no file has more samples
// than bytes; the floor leaves room for tracks of empty samples. Damaged tables may
// claim billions: the report reads no more than this of all tracks together.
const long long kMinSampleBound = 1 << 20;

const char* const kTagNames[MEDIA_META_COUNT] = {"artist", "title", "track", "album", "date", "genre", "publisher"};

struct FileInfoDeleter {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};

struct SampleMapApi {
    PFN_MP4_SAMPLE_MAP_OPEN pfnOpen = nullptr;
    PFN_MP4_SAMPLE_MAP_GET_TRACK pfnGetTrack = nullptr;
    PFN_MP4_SAMPLE_MAP_NEXT pfnNext = nullptr;
    PFN_MP4_SAMPLE_MAP_CLOSE pfnClose = nullptr;

    explicit SampleMapApi(const Plugin& plugin)
        : pfnOpen(reinterpret_cast<PFN_MP4_SAMPLE_MAP_OPEN>(plugin.Symbol("Mp4SampleMapOpen"))),
          pfnGetTrack(reinterpret_cast<PFN_MP4_SAMPLE_MAP_GET_TRACK>(plugin.Symbol("Mp4SampleMapGetTrack"))),
          pfnNext(reinterpret_cast<PFN_MP4_SAMPLE_MAP_NEXT>(plugin.Symbol("Mp4SampleMapNext"))),
          pfnClose(reinterpret_cast<PFN_MP4_SAMPLE_MAP_CLOSE>(plugin.Symbol("Mp4SampleMapClose"))) {}
    bool Present() const { return pfnOpen && pfnGetTrack && pfnNext && pfnClose; }
};

ReportStream StreamOf(const StreamInfo& info) {
    ReportStream stream;
    stream.dwID = info.dwID;
    stream.dwType = info.dwType;
    stream.dwFourCC = info.dwFourCC;
    stream.szName = WideToUtf8(info.szName);
    stream.dbLength = info.dbLength;
    stream.dwBitRate = info.dwBitRate;
    stream.nWidth = info.stVideo.nWidth;
    stream.nHeight = info.stVideo.nHeight;
    stream.dbFrameRate = info.stVideo.dbFrameRate;
    stream.nFrameCount = info.stVideo.nFrameCount;
    stream.nSampleRate = info.stAudio.nSampleRate;
    stream.nChannels = info.stAudio.nChannels;
    stream.nBitsPerSample = info.stAudio.nBitsPerSample;
    return stream;
}

void ReadProbe(const MEDIA_FILE_INFO& info, const Plugin& plugin, ReportData* data) {
    data->dwFormat = info.dwFourCC;
    data->szFormatDescription = WideToUtf8(info.szDescription);
    for (const FILE_FORMAT_INFO* format : plugin.FileFormats())
        if (format->dwFourCC == info.dwFourCC) data->szFormatName = WideToUtf8(format->szDescription);
    data->dbLength = info.dbMediaLength;
    data->dwBitRate = info.dwBitrate;
    for (int i = 0; i < MEDIA_META_COUNT; ++i) {
        std::string text = WideToUtf8(info.szMeta[i]);
        if (!text.empty()) data->vTags.emplace_back(kTagNames[i], text);
    }
    for (int p = 0; info.pPrograms && p < info.nProgramCount; ++p) {
        const ProgramInfo& program = info.pPrograms[p];
        for (int i = 0; program.pVideo && i < program.nVideoCount; ++i) data->vStreams.push_back(StreamOf(program.pVideo[i]));
        for (int i = 0; program.pAudio && i < program.nAudioCount; ++i) data->vStreams.push_back(StreamOf(program.pAudio[i]));
    }
}

void ReadSampleMap(const SampleMapApi& api, STREAM_READER reader, long long fileSize, ReportData* data) {
    void* map = api.pfnOpen(reader);
    if (!map) return;
    data->bHasSampleMap = true;
    long long left = std::max(fileSize, kMinSampleBound);
    MP4_SAMPLE_MAP_TRACK info;
    for (int i = 0; api.pfnGetTrack(map, i, &info); ++i) {
        ReportTrack track;
        track.info = info;
        MP4_SAMPLE_MAP_ROW row;
        while (true) {
            if (left <= 0) {
                track.bCut = api.pfnNext(map, info.dwTrackID, &row) != 0;
                break;
            }
            if (!api.pfnNext(map, info.dwTrackID, &row)) break;
            --left;
            track.vSamples.push_back(row);
            track.llBytes += row.nSize;
            if (row.dwFlags & MP4_SAMPLE_MAP_KEY) ++track.nKeyFrames;
            track.llEnd = std::max(track.llEnd, row.llTime + row.llDuration);
        }
        data->vTracks.push_back(std::move(track));
    }
    api.pfnClose(map);
}

}  // namespace

bool GatherReport(const Plugin& plugin, const std::string& path, ReportData* data, std::string* error) {
    data->szPath = path;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, error);
    if (!stream) return false;
    data->llFileSize = stream->Size();

    PFN_GET_FILE_INFO probe = plugin.Probe();
    if (!probe) {
        *error = "the plug-in offers no file probe";
        return false;
    }
    std::unique_ptr<MEDIA_FILE_INFO, FileInfoDeleter> info(probe(stream->Reader()));
    if (!info) {
        *error = "not a file the plug-in can read (probe failed)";
        return false;
    }
    ReadProbe(*info, plugin, data);

    SampleMapApi api(plugin);
    if (api.Present()) {
        stream->Seek(0, 0);
        ReadSampleMap(api, stream->Reader(), data->llFileSize, data);
    }
    return true;
}

}  // namespace tool
