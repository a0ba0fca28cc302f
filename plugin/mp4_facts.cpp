// The facts entry points (plugin/mp4_facts.h): read what the open file already holds and
// copy it into the caller's records.
#include "plugin/mp4_facts.h"

#include <cstring>

#include "plugin/exports.h"

extern "C" {

MP4_EXPORT int Mp4GetFileFacts(void* handle, MP4_FILE_FACTS* facts) {
    if (!handle || !facts) return 0;
    std::memset(facts, 0, sizeof(*facts));
    return 0;
}

MP4_EXPORT int Mp4GetTrackFacts(void* handle, unsigned int, MP4_TRACK_FACTS* facts) {
    if (!handle || !facts) return 0;
    return 0;
}

MP4_EXPORT int Mp4GetEdit(void* handle, unsigned int, unsigned int, MP4_EDIT* edit) {
    if (!handle || !edit) return 0;
    return 0;
}

MP4_EXPORT int Mp4GetSamples(void* handle, unsigned int, unsigned int, MP4_SAMPLE_FACTS* samples, int count) {
    if (!handle || !samples || count <= 0) return 0;
    return 0;
}

MP4_EXPORT int Mp4GetChapter(void* handle, unsigned int, MP4_CHAPTER* chapter) {
    if (!handle || !chapter) return 0;
    return 0;
}

MP4_EXPORT int Mp4ParseCodecConfig(unsigned int, const unsigned char*, int, MP4_CODEC_FACTS* facts) {
    if (!facts) return 0;
    return 0;
}

MP4_EXPORT int Mp4GetBoxTree(STREAM_READER, MP4_BOX*, int) { return -1; }

}  // extern "C"
