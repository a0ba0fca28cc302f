#include "tools/report_data.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/streams.h"
#include "tools/facts.h"
#include "tools/input.h"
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

// Every sample's place, size, time and key flag; missing in a plug-in without the
// facts extension.
using GetSamplesFn = decltype(&Mp4GetSamples);

// Converts ticks to 100-ns units: 90000 ticks at timescale 30000 are 3 seconds, or 30,000,000. The
// product is formed in floating point and clamped before the cast, so huge tick counts cannot
// overflow; a timescale of 0 gives 0.
long long ToUnits(long long ticks, long long timescale) {
    if (timescale <= 0) return 0;
    long double units = static_cast<long double>(ticks) * kUnitsPerSecond / static_cast<long double>(timescale);
    return static_cast<long long>(std::clamp(units, -4.0e18L, 4.0e18L));
}

// The span of the common time axis a time falls in.
size_t ColumnOf(long long time, const ReportData& data) {
    long double share =
        static_cast<long double>(std::clamp(time, 0LL, data.llLength - 1)) / static_cast<long double>(data.llLength);
    return std::min(static_cast<size_t>(share * kTimeSpans), kTimeSpans - 1);
}

// Adds one sample to the track's pictures.
void AddSample(const MP4_SAMPLE_FACTS& sample, const ReportData& data, ReportTrack* track) {
    const long long timescale = track->Facts().nMediaTimescale;
    long long time = ToUnits(sample.llDecodeTime, timescale);
    long long duration = ToUnits(sample.nDuration, timescale);
    ReportColumn& column = track->vColumns[ColumnOf(time, data)];
    column.nSmallest = column.nCount ? std::min(column.nSmallest, sample.nSize) : sample.nSize;
    column.nLargest = std::max(column.nLargest, sample.nSize);
    ++column.nCount;
    if (sample.bKeyFrame) ++column.nKeys;
    ++track->llSamples;
    track->llBytes += sample.nSize;
    if (sample.bMissing) ++track->llMissing;
    if (track->llStart < 0 || time < track->llStart) track->llStart = std::max(time, 0LL);
    // Both are at most 4e18 in size, so their sum stays inside 64 bits.
    track->llEnd = std::max(track->llEnd, time + duration);

    if (track->vFirstSamples.size() < kMaxFirstSamples)
        track->vFirstSamples.push_back({sample.llOffset, sample.nSize, sample.bKeyFrame != 0, time, duration});
    if (sample.bKeyFrame) ++track->llKeyFrames;

    long long bin = std::clamp(time, 0LL, data.llLength - 1) / data.llBinLength;
    track->vBinBytes[static_cast<size_t>(
        std::min<long long>(bin, static_cast<long long>(track->vBinBytes.size()) - 1))] += sample.nSize;

    const double fileSize = static_cast<double>(std::max(data.FileSize(), 1LL));
    const double spans = static_cast<double>(kFileSpans);
    double start = static_cast<double>(sample.llOffset) / fileSize * spans;
    double end = (static_cast<double>(sample.llOffset) + sample.nSize) / fileSize * spans;
    size_t first = static_cast<size_t>(std::clamp(start, 0.0, spans));
    size_t last = static_cast<size_t>(std::clamp(end, 0.0, spans - 1));
    for (size_t span = first; span <= last && span < kFileSpans; ++span) track->vFileSpans[span] = true;
}

// The movie fragment holding a sample: the last moof before its bytes, -1 before the first.
long long FragmentOf(long long offset, const std::vector<long long>& fragments) {
    return static_cast<long long>(std::upper_bound(fragments.begin(), fragments.end(), offset) - fragments.begin()) - 1;
}

void ReadSamples(GetSamplesFn getSamples, void* handle, const std::vector<long long>& fragments, ReportData* data,
                 ReportTrack* track, long long* budget) {
    track->vBinBytes.assign(static_cast<size_t>((data->llLength + data->llBinLength - 1) / data->llBinLength), 0.0);
    track->vFileSpans.assign(kFileSpans, false);
    track->vColumns.assign(kTimeSpans, ReportColumn());
    long long fragment = -1;
    std::vector<MP4_SAMPLE_FACTS> page(kSamplePage);
    unsigned long long lastKey = 0;
    unsigned int first = 0;
    while (true) {
        int want = static_cast<int>(std::min<long long>(kSamplePage, *budget));
        if (want <= 0) {
            track->bCut = getSamples(handle, track->Facts().nTrackID, first, page.data(), 1) > 0;
            return;
        }
        int got = getSamples(handle, track->Facts().nTrackID, first, page.data(), want);
        if (got <= 0) return;
        got = std::min(got, want);
        for (int i = 0; i < got; ++i) {
            AddSample(page[static_cast<size_t>(i)], *data, track);
            long long holder = FragmentOf(page[static_cast<size_t>(i)].llOffset, fragments);
            if (holder >= 0 && holder != fragment)
                track->vFragmentStarts.push_back(
                    ToUnits(page[static_cast<size_t>(i)].llDecodeTime, track->Facts().nMediaTimescale));
            fragment = holder;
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
    auto getSamples = reinterpret_cast<GetSamplesFn>(plugin.Symbol("Mp4GetSamples"));
    if (!data->HasFacts() || !getSamples) return;
    for (const TrackFactsAndEdits& listed : data->report.facts.vTracks) {
        ReportTrack track;
        track.pTrack = &listed;
        data->vTracks.push_back(std::move(track));
    }

    // One time axis for every track: the longest of the file's and the tracks' lengths.
    // The probe's length comes from the file: kept to what 64 bits of 100-ns units hold.
    const double probed = data->report.dbLength;
    double seconds = std::isfinite(probed) ? std::clamp(probed, 0.0, 9.0e11) : 0.0;
    long long length = static_cast<long long>(seconds * kUnitsPerSecond);
    for (const ReportTrack& track : data->vTracks)
        length = std::max(
            length,
            ToUnits(static_cast<long long>(std::min<unsigned long long>(track.Facts().llMediaDuration, 1ULL << 62)),
                    track.Facts().nMediaTimescale));
    // Headers may claim less than the samples take (a fragmented file's mdhd says 0):
    // the axis reaches the end of each track's last sample.
    for (const ReportTrack& track : data->vTracks) {
        MP4_SAMPLE_FACTS last = {};
        if (track.Facts().nSampleCount == 0 ||
            getSamples(file.Handle(), track.Facts().nTrackID, track.Facts().nSampleCount - 1, &last, 1) != 1)
            continue;
        long long start = ToUnits(last.llDecodeTime, track.Facts().nMediaTimescale);
        length = std::max(length, start + ToUnits(last.nDuration, track.Facts().nMediaTimescale));
    }
    // The edit lists and chapters share the axis: it reaches the last of them too.
    const long long movieTimescale = data->File().nMovieTimescale;
    for (const ReportTrack& track : data->vTracks) {
        long long edited = 0;
        // Each term and the sum so far stay below 2^62, so the sum fits 64 bits.
        for (const MP4_EDIT& edit : track.Edits())
            edited = std::min(edited + ToUnits(static_cast<long long>(
                                                   std::min<unsigned long long>(edit.llSegmentDuration, 1ULL << 58)),
                                               movieTimescale),
                              1LL << 62);
        length = std::max(length, edited);
    }
    for (const MP4_CHAPTER& chapter : data->Chapters()) length = std::max(length, chapter.llStart);
    data->llLength = std::clamp(length, 1LL, 1LL << 62);
    data->llBinLength = std::max(kMinBin, (data->llLength + kBins - 1) / kBins);
    std::vector<long long> fragments;
    for (const MP4_BOX& box : data->vBoxes)
        if (box.nDepth == 0 && FourCCText(box.dwType) == "moof") fragments.push_back(box.llOffset);
    long long budget = std::max(data->FileSize(), kMinSampleBound);
    for (ReportTrack& track : data->vTracks) ReadSamples(getSamples, file.Handle(), fragments, data, &track, &budget);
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

// The first cover picture: the data box inside ilst's covr, its payload after the
// type indicator and locale. Embedded only when its first bytes say JPEG or PNG.
void ReadCover(host::FileStream* stream, ReportData* data) {
    const size_t boxes = data->vBoxes.size();
    for (size_t i = 0; i + 1 < boxes; ++i) {
        if (FourCCText(data->vBoxes[i].dwType) != "covr") continue;
        const MP4_BOX& box = data->vBoxes[i + 1];
        if (box.nParent != static_cast<int>(i) || FourCCText(box.dwType) != "data") return;
        const long long start = box.llOffset + box.nHeaderSize + 8;
        const long long end = std::min(box.llOffset + box.llSize, data->FileSize());
        if (box.llSize <= 0 || start >= end) return;
        data->llCoverSize = end - start;
        if (data->llCoverSize > static_cast<long long>(kMaxCoverBytes)) return;
        std::vector<unsigned char> bytes(static_cast<size_t>(data->llCoverSize));
        if (stream->Seek(start, 0) < 0 ||
            stream->Read(bytes.data(), static_cast<unsigned int>(bytes.size())) != static_cast<int>(bytes.size()))
            return;
        static const unsigned char kJpeg[] = {0xFF, 0xD8, 0xFF};
        static const unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (bytes.size() > sizeof(kPng) && std::equal(kJpeg, kJpeg + sizeof(kJpeg), bytes.begin()))
            data->szCoverType = "image/jpeg";
        else if (bytes.size() > sizeof(kPng) && std::equal(kPng, kPng + sizeof(kPng), bytes.begin()))
            data->szCoverType = "image/png";
        else
            return;
        data->vCover = std::move(bytes);
        return;
    }
}

}  // namespace

// One stream for everything: the box tree, the probe, and the demux handle.
bool GatherReport(const Plugin& plugin, const std::string& path, ReportData* data, std::string* error) {
    const FactsApi api = FactsApi::Find(plugin);
    const bool described = GatherFileReport(plugin, path, &data->report, [&](host::FileStream& stream) {
        ReadBoxTree(api, &stream, data);
        ReadCover(&stream, data);
    });
    if (!described) {
        // Not read at all: nothing to show. Refused by the plug-in: its boxes still are.
        if (!data->report.bRefused) {
            *error = data->report.szError;
            return false;
        }
        data->szOpenError = data->report.szError;
        return true;
    }
    if (!data->report.pFile) {
        data->szOpenError = data->report.szDemuxError;
        return true;
    }
    ReadTracks(plugin, *data->report.pFile, data);
    return true;
}

}  // namespace tool
