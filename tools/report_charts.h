// The report's pictures, each an inline SVG element drawn from the sample map.
#pragma once

#include <string>
#include <vector>

#include "tools/report_data.h"

namespace tool {

// Colours the page and its test agree on: each track's, the key frames', the movie
// header's.
std::string TrackColour(size_t index);
extern const char* const kKeyFrameColour;
extern const char* const kMovieHeaderColour;
extern const char* const kFragmentColour;

// Bits per second over the track's decode time, in the report's bins, on the time axis
// common to all tracks.
std::string BitRateChart(const ReportTrack& track, const ReportData& data, const std::string& colour);

// The size of each sample in decode order (the first kMaxFrameBars of them), key frames
// in the key-frame colour: the GOP structure at a glance.
std::string FrameSizeChart(const ReportTrack& track, const std::string& colour);

// A span of the file to mark in the layout: a top-level box such as the movie header.
struct FileSpan {
    long long llOffset = 0;
    long long llSize = 0;
    std::string szLabel;
    std::string szColour;
};

// One lane per track across the whole file showing where its samples' bytes lie, and a
// lane of the given spans (movie header, fragments, media data).
std::string FileLayoutChart(const ReportData& data, const std::vector<FileSpan>& spans);

}  // namespace tool
