// What the HTML report shows, gathered through the plug-in's entry points: the probe's
// file-information record, the facts extension (file and track facts, edits, chapters,
// every sample's offset, size, time and key flag, the box tree). Samples are summed into
// the pictures as they are read, so memory does not grow with the number of samples.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/mp4_facts.h"
#include "tools/plugin_host.h"

namespace tool {

// Width in pixels of every picture's plot area; sample positions are summed per pixel.
const int kPlotWidth = 900;
// The common time axis is cut into this many equal spans (one per pixel of the plot),
// each summing the samples that start in it: a track of any length draws in as many.
const size_t kTimeColumns = kPlotWidth;
// Cover art embedded in the page; a larger picture is only named.
const size_t kMaxCoverBytes = 512 * 1024;
// Samples drawn one by one in the frame-size picture, from the first on.
const size_t kMaxFrameBars = 900;

struct ReportStream {
    unsigned int dwID = 0;
    unsigned int dwType = 0;    // AV_STREAM_TYPE
    unsigned int dwFourCC = 0;  // the host's codec code
    std::string szName;
    double dbLength = 0;  // seconds
    unsigned int dwBitRate = 0;
    int nWidth = 0, nHeight = 0;
    double dbFrameRate = 0;
    int nSampleRate = 0, nChannels = 0, nBitsPerSample = 0;
};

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
    MP4_TRACK_FACTS facts = {};
    bool bHasMore = false;  // the plug-in filled `more`
    MP4_TRACK_FACTS2 more = {};
    std::vector<MP4_EDIT> vEdits;
    // Read from the sample facts, in decode order.
    unsigned long long llSamples = 0;
    unsigned long long llBytes = 0;
    unsigned long long llKeyFrames = 0;
    unsigned long long llMissing = 0;         // samples reaching past the end of the file
    bool bCut = false;                        // the report stopped reading at its bound
    long long llStart = -1;                   // decode time of the first sample, 100-ns
    long long llEnd = 0;                      // end of the last sample, 100-ns
    std::vector<ReportSample> vFirstSamples;  // at most kMaxFrameBars
    // The whole track by decode time, kTimeColumns spans of ReportData::llLength.
    std::vector<ReportColumn> vColumns;
    // Decode times (100-ns) where the track's samples enter another movie fragment.
    std::vector<long long> vFragmentStarts;
    // Key-frame spacing in samples.
    unsigned long long llGopCount = 0, llGopMin = 0, llGopMax = 0, llGopSum = 0;
    // Bytes by decode time, in bins of ReportData::llBinLength.
    std::vector<double> vBinBytes;
    // Pixels of the file-layout lane that hold some of the track's bytes.
    std::vector<bool> vTouched;
};

struct ReportData {
    std::string szPath;
    // Why the plug-in could not open the file; the report then shows its boxes alone.
    std::string szOpenError;
    long long llFileSize = 0;
    unsigned int dwFormat = 0;
    std::string szFormatName;
    std::string szFormatDescription;
    double dbLength = 0;
    unsigned int dwBitRate = 0;
    std::vector<std::pair<std::string, std::string>> vTags;  // non-empty metadata texts
    std::vector<ReportStream> vStreams;

    bool bHasFacts = false;  // the plug-in offers the facts extension
    MP4_FILE_FACTS file = {};
    std::vector<ReportTrack> vTracks;
    std::vector<MP4_CHAPTER> vChapters;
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
