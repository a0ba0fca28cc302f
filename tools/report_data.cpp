#include "tools/report_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/media_info.h"
#include "host/streams.h"
#include "tools/facts.h"
#include "tools/text.h"

namespace tool {

namespace {

// A genuine sample holds at least one byte of the file, so no file has more samples
// than bytes; the floor leaves room for tracks of empty samples. Damaged tables may
// claim billions: the report reads no more than this of all tracks together.
const long long kMinSampleBound = 1 << 20;
// Samples asked for per call.
const int kSamplePage = 4096;
// Boxes listed on the page; more would only make it unreadable.
const int kMaxBoxes = 20000;
const long long kUnitsPerSecond = 10000000;
// Bit-rate bins: about 200 over the file, none shorter than a quarter second.
const long long kBins = 200;
const long long kMinBin = kUnitsPerSecond / 4;

const char* const kTagNames[MEDIA_META_COUNT] = {"artist", "title", "track", "album", "date", "genre", "publisher"};

struct FileInfoDeleter {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};

// Every sample's place, size, time and key flag; missing in a plug-in without the
// facts extension.
using GetSamplesFn = decltype(&Mp4GetSamples);

long long ToUnits(long long ticks, long long timescale) {
    if (timescale <= 0) return 0;
    long double units = static_cast<long double>(ticks) * kUnitsPerSecond / static_cast<long double>(timescale);
    return static_cast<long long>(std::clamp(units, -4.0e18L, 4.0e18L));
}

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
        for (int i = 0; program.pVideo && i < program.nVideoCount; ++i)
            data->vStreams.push_back(StreamOf(program.pVideo[i]));
        for (int i = 0; program.pAudio && i < program.nAudioCount; ++i)
            data->vStreams.push_back(StreamOf(program.pAudio[i]));
    }
}

// Adds one sample to the track's pictures.
void AddSample(const MP4_SAMPLE_FACTS& sample, const ReportData& data, ReportTrack* track) {
    const long long timescale = track->facts.nMediaTimescale;
    unsigned long long listed = std::max<unsigned long long>(track->facts.nSampleCount, 1);
    size_t column =
        static_cast<size_t>(std::min<unsigned long long>(track->llSamples * kPlotWidth / listed, kPlotWidth - 1));
    track->vColumnLargest[column] = std::max(track->vColumnLargest[column], sample.nSize);
    if (sample.bKeyFrame) track->vColumnKey[column] = true;
    ++track->llSamples;
    track->llBytes += sample.nSize;
    if (sample.bMissing) ++track->llMissing;
    long long time = ToUnits(sample.llDecodeTime, timescale);
    // Both are at most 4e18 in size, so their sum stays inside 64 bits.
    track->llEnd = std::max(track->llEnd, time + ToUnits(sample.nDuration, timescale));

    if (track->vFirstSamples.size() < kMaxFrameBars)
        track->vFirstSamples.push_back({sample.llOffset, sample.nSize, sample.bKeyFrame != 0});
    if (sample.bKeyFrame) ++track->llKeyFrames;

    long long bin = std::clamp(time, 0LL, data.llLength - 1) / data.llBinLength;
    track->vBinBytes[static_cast<size_t>(
        std::min<long long>(bin, static_cast<long long>(track->vBinBytes.size()) - 1))] += sample.nSize;

    double fileSize = static_cast<double>(std::max(data.llFileSize, 1LL));
    double start = static_cast<double>(sample.llOffset) / fileSize * kPlotWidth;
    double end = (static_cast<double>(sample.llOffset) + sample.nSize) / fileSize * kPlotWidth;
    int first = static_cast<int>(std::clamp(start, 0.0, static_cast<double>(kPlotWidth)));
    int last = static_cast<int>(std::clamp(end, 0.0, static_cast<double>(kPlotWidth - 1)));
    for (int x = first; x <= last && x < kPlotWidth; ++x) track->vTouched[static_cast<size_t>(x)] = true;
}

void ReadSamples(GetSamplesFn getSamples, void* handle, ReportData* data, ReportTrack* track, long long* budget) {
    track->vBinBytes.assign(static_cast<size_t>((data->llLength + data->llBinLength - 1) / data->llBinLength), 0.0);
    track->vTouched.assign(kPlotWidth, false);
    track->vColumnLargest.assign(kPlotWidth, 0);
    track->vColumnKey.assign(kPlotWidth, false);
    std::vector<MP4_SAMPLE_FACTS> page(kSamplePage);
    unsigned long long lastKey = 0;
    unsigned int first = 0;
    while (true) {
        int want = static_cast<int>(std::min<long long>(kSamplePage, *budget));
        if (want <= 0) {
            track->bCut = getSamples(handle, track->facts.nTrackID, first, page.data(), 1) > 0;
            return;
        }
        int got = getSamples(handle, track->facts.nTrackID, first, page.data(), want);
        if (got <= 0) return;
        got = std::min(got, want);
        for (int i = 0; i < got; ++i) {
            AddSample(page[static_cast<size_t>(i)], *data, track);
            if (!page[static_cast<size_t>(i)].bKeyFrame) continue;
            unsigned long long index = track->llSamples - 1;
            if (track->llKeyFrames > 1) {
                unsigned long long gap = index - lastKey;
                track->llGopMin = track->llGopCount ? std::min(track->llGopMin, gap) : gap;
                track->llGopMax = std::max(track->llGopMax, gap);
                track->llGopSum += gap;
                ++track->llGopCount;
            }
            lastKey = index;
        }
        *budget -= got;
        first += static_cast<unsigned int>(got);
        if (got < want) return;
    }
}

void ReadTracks(const Plugin& plugin, const DemuxFile& file, ReportData* data) {
    FileFacts facts = ReadFacts(FactsApi::Find(plugin), file);
    auto getSamples = reinterpret_cast<GetSamplesFn>(plugin.Symbol("Mp4GetSamples"));
    if (!facts.bValid || !getSamples) return;
    data->bHasFacts = true;
    data->file = facts.stFile;
    data->vChapters = std::move(facts.vChapters);
    for (TrackFactsAndEdits& listed : facts.vTracks) {
        ReportTrack track;
        track.facts = listed.stFacts;
        track.bHasMore = listed.bHasMore;
        track.more = listed.stMore;
        track.vEdits = std::move(listed.vEdits);
        data->vTracks.push_back(std::move(track));
    }

    // One time axis for every track: the longest of the file's and the tracks' lengths.
    // The probe's length comes from the file: kept to what 64 bits of 100-ns units hold.
    double seconds = std::isfinite(data->dbLength) ? std::clamp(data->dbLength, 0.0, 9.0e11) : 0.0;
    long long length = static_cast<long long>(seconds * kUnitsPerSecond);
    for (const ReportTrack& track : data->vTracks)
        length = std::max(
            length,
            ToUnits(static_cast<long long>(std::min<unsigned long long>(track.facts.llMediaDuration, 1ULL << 62)),
                    track.facts.nMediaTimescale));
    data->llLength = std::max(length, 1LL);
    data->llBinLength = std::max(kMinBin, (data->llLength + kBins - 1) / kBins);
    long long budget = std::max(data->llFileSize, kMinSampleBound);
    for (ReportTrack& track : data->vTracks) ReadSamples(getSamples, file.Handle(), data, &track, &budget);
}

void ReadBoxTree(const FactsApi& api, host::FileStream* stream, ReportData* data) {
    if (!api.pfnBoxTree) return;
    data->vBoxes.resize(256);
    stream->Seek(0, 0);
    int count = api.pfnBoxTree(stream->Reader(), data->vBoxes.data(), static_cast<int>(data->vBoxes.size()));
    if (count > static_cast<int>(data->vBoxes.size())) {
        data->vBoxes.resize(static_cast<size_t>(std::min(count, kMaxBoxes)));
        stream->Seek(0, 0);
        count = api.pfnBoxTree(stream->Reader(), data->vBoxes.data(), static_cast<int>(data->vBoxes.size()));
    }
    data->llBoxCount = std::max(count, 0);
    data->vBoxes.resize(static_cast<size_t>(std::clamp(count, 0, static_cast<int>(data->vBoxes.size()))));
}

}  // namespace

// One stream for everything: the box tree, the probe, and the demux handle.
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
    ReadBoxTree(FactsApi::Find(plugin), stream.get(), data);
    stream->Seek(0, 0);
    std::unique_ptr<MEDIA_FILE_INFO, FileInfoDeleter> info(probe(stream->Reader()));
    if (!info) {
        data->szOpenError = RefusalText(plugin, stream->Reader(), "not a file the plug-in can read (probe failed)");
        return true;
    }
    ReadProbe(*info, plugin, data);

    std::unique_ptr<DemuxFile> file =
        DemuxFile::FromStream(plugin, std::move(stream), info->dwFourCC, info.get(), &data->szOpenError);
    if (!file) return true;
    ReadTracks(plugin, *file, data);
    return true;
}

}  // namespace tool
