// Drives the facts extension the way an inspection host does: the box tree of any
// stream, and on an open handle every file, track, edit, sample (with its times),
// description, fragment and chapter record
// (bounded, as a host shows only so many).
#pragma once

#include <vector>

#include "host/stream_reader.h"
#include "plugin/mp4_facts.h"
#include "plugin/mp4_timeline.h"

namespace fuzzing {

inline void DriveBoxTree(const STREAM_READER& reader) {
    const int kMaxBoxes = 4096;
    std::vector<MP4_BOX> boxes(kMaxBoxes);
    Mp4GetBoxTree(reader, boxes.data(), kMaxBoxes);
}

inline void DriveFacts(void* handle) {
    const unsigned int kMaxItems = 64;
    MP4_FILE_FACTS file;
    if (!Mp4GetFileFacts(handle, &file)) return;
    for (unsigned int t = 0; t < file.nTrackCount && t < kMaxItems; ++t) {
        MP4_TRACK_FACTS track;
        if (!Mp4GetTrackFacts(handle, t, &track)) continue;
        MP4_EDIT edit;
        for (unsigned int e = 0; e < track.nEditCount && e < kMaxItems; ++e)
            Mp4GetEdit(handle, track.nTrackID, e, &edit);
        MP4_SAMPLE_FACTS samples[kMaxItems];
        Mp4GetSamples(handle, track.nTrackID, 0, samples, kMaxItems);
        Mp4GetSamples(handle, track.nTrackID, track.nSampleCount > 0 ? track.nSampleCount - 1 : 0, samples, kMaxItems);
        std::vector<MP4_SAMPLE_FACTS2> timed(kMaxItems);
        timed[0].cbSize = sizeof(MP4_SAMPLE_FACTS2);
        Mp4GetSamplesEx(handle, track.nTrackID, 0, timed.data(), kMaxItems);
        MP4_SAMPLE_DESCRIPTION description = {};
        unsigned char config[64];
        for (unsigned int d = 1; d <= kMaxItems; ++d) {
            description.cbSize = sizeof(description);
            if (!Mp4GetSampleDescription(handle, track.nTrackID, d, &description, config, sizeof(config))) break;
        }
        MP4_TRACK_FRAGMENT fragment = {};
        for (unsigned int f = 0; f < kMaxItems; ++f) {
            fragment.cbSize = sizeof(fragment);
            if (!Mp4GetTrackFragment(handle, track.nTrackID, f, &fragment)) break;
        }
    }
    MP4_CHAPTER chapter;
    for (unsigned int c = 0; c < file.nChapterCount && c < kMaxItems; ++c) Mp4GetChapter(handle, c, &chapter);
}

}  // namespace fuzzing
