// What the HTML report shows: the file as info describes it (FileReport), and, read on
// the same handle, every sample's offset, size, time and key flag, and the box tree.
// Samples are summed per span of time and of the file as they are read, so memory does
// not grow with the number of samples; pixels are worked out only when drawing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/mp4_facts.h"
#include "tools/file_report.h"
#include "tools/plugin_host.h"

namespace tool {

// The common time axis is cut into this many equal spans, each summing the samples
// that start in it: a track of any length is summed in as many.
const size_t kTimeSpans = 1000;
// The file is cut into this many equal spans for the layout: where each track's bytes lie.
const size_t kFileSpans = 1000;
// Cover art embedded in the page; a larger picture is only named.
const size_t kMaxCoverBytes = 512 * 1024;
// Samples kept one by one for the frame-size picture, from the first on.
const size_t kMaxFirstSamples = 900;

struct ReportSample {
    long long llOffset = 0;
    unsigned int nSize = 0;
    bool bKey = false;
    long long llTime = 0;      // decode time, 100-ns
    long long llDuration = 0;  // 100-ns
};

// The samples starting in one span of the common time axis.
struct ReportColumn {
    unsigned int nCount = 0;
    unsigned int nKeys = 0;
    unsigned int nSmallest = 0;
    unsigned int nLargest = 0;
};

struct ReportTrack {
    const TrackFactsAndEdits* pTrack = nullptr;  // in the report's facts
    const MP4_TRACK_FACTS& Facts() const { return pTrack->stFacts; }
    const std::vector<MP4_EDIT>& Edits() const { return pTrack->vEdits; }
    // Read from the sample facts, in decode order.
    unsigned long long llSamples = 0;
    unsigned long long llBytes = 0;
    unsigned long long llKeyFrames = 0;       // among the samples read
    unsigned long long llMissing = 0;         // samples reaching past the end of the file
    bool bCut = false;                        // the report stopped reading at its bound
    long long llStart = -1;                   // decode time of the first sample, 100-ns
    long long llEnd = 0;                      // end of the last sample, 100-ns
    std::vector<ReportSample> vFirstSamples;  // at most kMaxFirstSamples
    // The whole track by decode time, kTimeSpans spans of ReportData::llLength.
    std::vector<ReportColumn> vColumns;
    // Decode times (100-ns) where the track's samples enter another movie fragment.
    std::vector<long long> vFragmentStarts;
    // Key-frame spacing in samples.
    unsigned long long llGopCount = 0, llGopMin = 0, llGopMax = 0, llGopSum = 0;
    // Bytes by decode time, in bins of ReportData::llBinLength.
    std::vector<double> vBinBytes;
    // The spans of the file (kFileSpans) that hold some of the track's bytes.
    std::vector<bool> vFileSpans;
};

struct ReportData {
    // What info shows too: the probe, the facts, why the file did not open.
    FileReport report;
    const std::string& Path() const { return report.szPath; }
    long long FileSize() const { return report.llFileSize; }
    const MP4_FILE_FACTS& File() const { return report.facts.stFile; }
    const std::vector<MP4_CHAPTER>& Chapters() const { return report.facts.vChapters; }
    bool HasFacts() const { return report.facts.bValid; }
    // Why the plug-in could not open the file; the report then shows its boxes alone.
    std::string szOpenError;

    std::vector<ReportTrack> vTracks;
    long long llLength = 0;     // the time axis common to every picture over time, 100-ns
    long long llBinLength = 1;  // 100-ns

    // Cover art (ilst covr) when it is a JPEG or PNG picture no larger than kMaxCoverBytes.
    std::string szCoverType;  // "image/jpeg", "image/png"; empty when none is embedded
    std::vector<unsigned char> vCover;
    long long llCoverSize = 0;  // bytes of the first picture, embedded or not

    std::vector<MP4_BOX> vBoxes;
    long long llBoxCount = 0;  // boxes in the file; more than vBoxes when cut to the bound
};

// False with a one-line reason when the file cannot be read at all. A file the plug-in
// cannot open is still gathered as far as its boxes go, with the reason in szOpenError.
bool GatherReport(const Plugin& plugin, const std::string& path, ReportData* data, std::string* error);

}  // namespace tool
