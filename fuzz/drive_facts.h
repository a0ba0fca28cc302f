// Drives the facts extension the way an inspection host does: the box tree of any
// stream, and on an open handle every file, track, edit, sample (with its times),
// description, fragment, chapter, timed-track, metadata-key, event-message, tag, cover
// and protection record (bounded, as a host shows only so many).
#pragma once

#include <vector>

#include "host/stream_reader.h"
#include "plugin/mp4_facts.h"
#include "plugin/mp4_timeline.h"

namespace fuzzing {

// Needs only a reader, not an open handle, so DriveDemux can run it before DemuxCreate and the box
// walk happens even for input that DemuxCreate refuses.
inline void DriveBoxTree(const STREAM_READER& reader) {
    const int kMaxBoxes = 4096;
    std::vector<MP4_BOX> boxes(kMaxBoxes);
    Mp4GetBoxTree(reader, boxes.data(), kMaxBoxes);
}

// Tags, cover pictures (their bytes too, a bounded part) and protection records.
inline void DriveTagsAndProtection(void* handle, unsigned int trackCount, unsigned int maxItems) {
    // The counts in this record bound the three loops that follow. If it cannot be had, the
    // function returns before the per-track protection too.
    MP4_METADATA_FACTS metadata = {};
    metadata.cbSize = sizeof(metadata);
    if (!Mp4GetMetadataFacts(handle, &metadata)) return;
    std::vector<MP4_TAG> tag(1);  // some 5 KiB: kept off the stack
    // The count comes from the input, so maxItems caps the work: 1000 tags with a cap of 64 make
    // 64 calls.
    for (unsigned int i = 0; i < metadata.nTagCount && i < maxItems; ++i) {
        tag[0].cbSize = sizeof(MP4_TAG);
        Mp4GetTag(handle, i, tag.data());
    }
    std::vector<unsigned char> picture(4096);
    for (unsigned int i = 0; i < metadata.nCoverCount && i < maxItems; ++i) {
        MP4_COVER_ART cover = {};
        cover.cbSize = sizeof(cover);
        // The picture bytes are read only after the record was obtained, and no more than the 4096
        // the buffer holds.
        if (Mp4GetCoverArt(handle, i, &cover)) Mp4ReadCoverArt(handle, i, picture.data(), picture.size());
    }
    for (unsigned int i = 0; i < metadata.nProtectionSystemCount && i < maxItems; ++i) {
        MP4_PROTECTION_SYSTEM system = {};
        system.cbSize = sizeof(system);
        Mp4GetProtectionSystem(handle, i, &system);
    }
    for (unsigned int t = 0; t < trackCount && t < maxItems; ++t) {
        MP4_TRACK_FACTS track;
        if (!Mp4GetTrackFacts(handle, t, &track)) continue;
        MP4_TRACK_PROTECTION protection = {};
        protection.cbSize = sizeof(protection);
        Mp4GetTrackProtection(handle, track.nTrackID, &protection);
    }
}

// File and track counts gathered here steer all the calls below; without the file facts nothing
// else is tried. The handle stays open and belongs to the caller.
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
        // Starts at the last sample but still asks for 64, so the request runs past the end: with
        // 10 samples it starts at 9, where one is left. The test for zero keeps the unsigned
        // subtraction from wrapping to 4294967295.
        Mp4GetSamples(handle, track.nTrackID, track.nSampleCount > 0 ? track.nSampleCount - 1 : 0, samples, kMaxItems);
        std::vector<MP4_SAMPLE_FACTS2> samplesEx(kMaxItems);
        // Only the first record carries the size; the others stay zeroed by the vector.
        samplesEx[0].cbSize = sizeof(MP4_SAMPLE_FACTS2);
        Mp4GetSamplesEx(handle, track.nTrackID, 0, samplesEx.data(), kMaxItems);
        MP4_SAMPLE_DESCRIPTION description = {};
        unsigned char config[64];
        // Numbered from 1, hence the <= to allow 64 tries. The 64-byte buffer also brings in
        // configurations larger than the space offered.
        for (unsigned int d = 1; d <= kMaxItems; ++d) {
            description.cbSize = sizeof(description);
            if (!Mp4GetSampleDescription(handle, track.nTrackID, d, &description, config, sizeof(config))) break;
        }
        MP4_TRACK_FRAGMENT fragment = {};
        for (unsigned int f = 0; f < kMaxItems; ++f) {
            fragment.cbSize = sizeof(fragment);
            if (!Mp4GetTrackFragment(handle, track.nTrackID, f, &fragment)) break;
        }
        MP4_TIMED_TRACK_FACTS timed = {};
        timed.cbSize = sizeof(timed);
        // nKeyCount is used only when the call succeeded, so tracks it refuses get no key queries.
        if (Mp4GetTimedTrackFacts(handle, track.nTrackID, &timed)) {
            MP4_METADATA_KEY key = {};
            key.cbSize = sizeof(key);
            for (unsigned int k = 0; k < timed.nKeyCount && k < kMaxItems; ++k)
                Mp4GetMetadataKey(handle, track.nTrackID, k, &key);
        }
    }
    MP4_EVENT_MESSAGE message = {};
    message.cbSize = sizeof(message);
    // The call in the condition is the whole work. No count is used for messages, so the first
    // refusal or the cap ends the loop.
    for (unsigned int m = 0; m < kMaxItems && Mp4GetEventMessage(handle, m, &message); ++m) {
    }
    MP4_CHAPTER chapter;
    for (unsigned int c = 0; c < file.nChapterCount && c < kMaxItems; ++c) Mp4GetChapter(handle, c, &chapter);
    // Passes the file's track count on, because that function walks the tracks again for their
    // protection records.
    DriveTagsAndProtection(handle, file.nTrackCount, kMaxItems);
}

}  // namespace fuzzing
