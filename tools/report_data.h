// What the HTML report shows, gathered through the plug-in's entry points: the probe's
// file-information record, and the sample map extension (every sample's offset, size,
// time and key flag). Nothing here reads the file itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/sample_map_api.h"
#include "tools/plugin_host.h"

namespace tool {

struct ReportStream {
    unsigned int dwID = 0;
    unsigned int dwType = 0;    // AV_STREAM_TYPE
    unsigned int dwFourCC = 0;  // the host's codec code
    std::string szName;
    double dbLength = 0;  // seconds
    unsigned int dwBitRate = 0;
    int nWidth = 0, nHeight = 0;
    double dbFrameRate = 0;
    int nFrameCount = 0;
    int nSampleRate = 0, nChannels = 0, nBitsPerSample = 0;
};

struct ReportTrack {
    MP4_SAMPLE_MAP_TRACK info = {};
    std::vector<MP4_SAMPLE_MAP_ROW> vSamples;
    bool bCut = false;  // more samples than the report reads (the bound)
    long long llEnd = 0;  // end of the last sample's decode time, 100-ns
    unsigned long long llBytes = 0;
    unsigned int nKeyFrames = 0;
};

struct ReportData {
    std::string szPath;
    long long llFileSize = 0;
    unsigned int dwFormat = 0;
    std::string szFormatName;
    std::string szFormatDescription;
    double dbLength = 0;
    unsigned int dwBitRate = 0;
    std::vector<std::pair<std::string, std::string>> vTags;  // non-empty metadata texts
    std::vector<ReportStream> vStreams;
    bool bHasSampleMap = false;  // the plug-in offers the extension and opened the file
    std::vector<ReportTrack> vTracks;
};

// False with a one-line reason when the file cannot be read or the probe refuses it.
bool GatherReport(const Plugin& plugin, const std::string& path, ReportData* data, std::string* error);

}  // namespace tool
