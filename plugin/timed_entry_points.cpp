// The subtitle, caption and timed-metadata entry points (plugin/mp4_facts.h): copy the
// open file's timed facts (plugin/timed_facts.h) into the caller's versioned records.
#include <algorithm>
#include <cstring>
#include <string>

#include "demux/mp4_demux.h"
#include "io/fourcc.h"
#include "plugin/exports.h"
#include "plugin/mp4_facts.h"
#include "plugin/timed_facts.h"
#include "plugin/versioned_record.h"

namespace {

// UTF-8 cut to the array without splitting a character, always terminated.
template <size_t N>
void CopyUtf8(const std::string& text, char (&out)[N]) {
    std::memset(out, 0, N);
    // One byte stays free for the terminator the memset left. When the text is cut, the loop backs
    // off continuation bytes: six ASCII letters and a three-byte character into an array of 8
    // start at length 7, step back to 6 and lose the whole character.
    size_t length = std::min(text.size(), N - 1);
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    std::copy(text.begin(), text.begin() + static_cast<long>(length), out);
    // A zero inside the text would end it early; it cannot be shown anyway.
    std::replace(out, out + length, '\0', '?');
}

// When the file facts hold no timed facts yet, this call builds them for the whole file, which
// reads and moves the stream. The pointer returned points into that stored list, so it is not the
// caller's to free.
const TimedTrackFacts* TimedTrackOf(void* handle, unsigned int trackID) {
    const TimedFileFacts* facts = TimedFactsOf(static_cast<Mp4Demux*>(handle));
    if (!facts) return nullptr;
    auto track = std::find_if(facts->vTracks.begin(), facts->vTracks.end(),
                              [trackID](const TimedTrackFacts& t) { return t.nTrackID == trackID; });
    return track == facts->vTracks.end() ? nullptr : &*track;
}

int KindCode(TimedKind kind) {
    switch (kind) {
        case TimedKind::kSubtitles: return MP4_TIMED_SUBTITLES;
        case TimedKind::kCaptions: return MP4_TIMED_CAPTIONS;
        case TimedKind::kMetadata: return MP4_TIMED_METADATA;
        default: return MP4_TIMED_NONE;
    }
}

}  // namespace

extern "C" {

MP4_EXPORT int Mp4GetTimedTrackFacts(void* handle, unsigned int trackID, MP4_TIMED_TRACK_FACTS* facts) {
    // The caller sets cbSize beforehand; a record too small is refused before any facts are built.
    if (!handle || !facts || facts->cbSize < sizeof(MP4_TIMED_TRACK_FACTS)) return 0;
    const TimedTrackFacts* track = TimedTrackOf(handle, trackID);
    if (!track || !TakeVersioned(facts)) return 0;
    const TimedEntry& entry = track->stEntry;
    facts->nTrackID = trackID;
    facts->nKind = KindCode(track->eKind);
    if (track->eKind != TimedKind::kNone) {
        facts->dwFormat = entry.dwFormat;
        CopyUtf8(TimedFormatName(entry.dwFormat), facts->szFormatName);
        facts->nCueCount = track->nCues;
        // False when the track has more samples than the counting limit: of 70000 samples only the
        // first 65536 are looked at, and nCueCount covers just those.
        facts->bCuesCounted = track->bCuesCounted;
        CopyUtf8(entry.szNamespace, facts->szNamespace);
        CopyUtf8(entry.szSchemaLocation, facts->szSchemaLocation);
        CopyUtf8(entry.szMimeTypes, facts->szMimeTypes);
        CopyUtf8(entry.szContentEncoding, facts->szContentEncoding);
        CopyUtf8(entry.szConfig, facts->szWebVttConfig);
        CopyUtf8(entry.szLabel, facts->szWebVttLabel);
        CopyUtf8(entry.szFontName, facts->szFontName);
        facts->nKeyCount = static_cast<unsigned int>(entry.vKeys.size());
        facts->bChapterTrack = track->bChapterTrack;
    }
    // Filled for tracks of kind none too, since these counts come from SEI inside video samples.
    // Zero scanned samples means no picture was looked at, which differs from pictures scanned
    // without finding captions.
    facts->nCaptionScannedSamples = track->nCaptionScanned;
    facts->nCaptionSamples = track->nCaptionSamples;
    facts->nCea608Pairs = track->stCaptions.nCea608Pairs;
    facts->nCea708Pairs = track->stCaptions.nCea708Pairs;
    return 1;
}

MP4_EXPORT int Mp4GetMetadataKey(void* handle, unsigned int trackID, unsigned int index, MP4_METADATA_KEY* key) {
    if (!handle || !key || key->cbSize < sizeof(MP4_METADATA_KEY)) return 0;
    const TimedTrackFacts* track = TimedTrackOf(handle, trackID);
    // The bounds test precedes TakeVersioned, so a host can count index up from 0 until the call
    // returns 0.
    if (!track || index >= track->stEntry.vKeys.size() || !TakeVersioned(key)) return 0;
    const MetadataKey& listed = track->stEntry.vKeys[index];
    key->nLocalId = listed.nLocalId;
    key->dwNamespace = listed.dwNamespace;
    key->nDataType = listed.dwDataType;
    CopyUtf8(listed.szValue, key->szKey);
    return 1;
}

MP4_EXPORT int Mp4GetEventMessage(void* handle, unsigned int index, MP4_EVENT_MESSAGE* message) {
    if (!handle || !message || message->cbSize < sizeof(MP4_EVENT_MESSAGE)) return 0;
    const TimedFileFacts* facts = TimedFactsOf(static_cast<Mp4Demux*>(handle));
    // Events belong to the file, not to a track, and are indexed in file order.
    if (!facts || index >= facts->vEvents.size() || !TakeVersioned(message)) return 0;
    const EventMessage& listed = facts->vEvents[index];
    message->nVersion = listed.nVersion;
    message->llOffset = listed.llOffset;
    CopyUtf8(listed.szScheme, message->szSchemeIdUri);
    CopyUtf8(listed.szValue, message->szValue);
    message->nTimescale = listed.nTimescale;
    // In nTimescale units; nVersion decides the reading: version 0 stores a 32-bit delta, version
    // 1 a 64-bit time.
    message->llTime = listed.llTime;
    message->nEventDuration = listed.nDuration;
    message->nId = listed.nId;
    // Derived from the box size, not from bytes read: a 100-byte payload whose fields and strings
    // take 27 gives 73.
    message->llMessageBytes = listed.llMessageBytes;
    return 1;
}

}  // extern "C"
