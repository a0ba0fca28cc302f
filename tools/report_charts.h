// The report's pictures, each an inline SVG element drawn from the sample map. The
// report's data is in seconds, samples and bytes; pixels are worked out here.
#pragma once

#include <string>
#include <vector>

#include "tools/report_data.h"

namespace tool {

// Colours the page and its test agree on: each track's, the key frames', the movie
// header's, the fragments' (boxes and where their samples begin), the part of the time axis past the end of the file.
std::string TrackColour(size_t index);
extern const char* const kKeyFrameColour;
extern const char* const kMovieHeaderColour;
extern const char* const kFragmentColour;
extern const char* const kMissingColour;
extern const char* const kChapterColour;
extern const char* const kFragmentMarkColour;
extern const char* const kMediaDataColour;
extern const char* const kOtherBoxColour;

// True for tracks drawn by bit rate and frame sizes (video and sound); other tracks
// (subtitles, timecode, data) are drawn as cues.
bool IsMediaTrack(const ReportTrack& track);

// Bits per second over the track's decode time, in the report's bins, on the time axis
// common to all tracks.
std::string BitRateChart(const ReportTrack& track, const ReportData& data, const std::string& colour);

// The samples of a subtitle, timecode or data track as marks on the common time axis,
// with their count.
std::string CueChart(const ReportTrack& track, const ReportData& data, const std::string& colour);

// The whole track on the common time axis, the smallest to the largest sample of each
// span, with its key frames in a strip below; then, for a longer track, the size of
// each of its first kMaxFirstSamples samples over their decode time, key frames in the
// key-frame colour: the GOP structure at a glance.
std::string FrameSizeChart(const ReportTrack& track, const ReportData& data, const std::string& colour);

// The edit list of each track, the chapters and the fragments on the common time axis.
std::string TimelineChart(const ReportData& data);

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
