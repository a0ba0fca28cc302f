// Subtitle, caption and timed-metadata facts of an open file: what each such track's
// entry says and how many cues it holds, the captions found in the first pictures of
// H.264 and HEVC tracks, and the file's event messages (emsg). They read samples and
// boxes, so they are built when first asked for, once, and kept with the file's facts.
#pragma once

#include <string>
#include <vector>

#include "boxes/timed_entry.h"
#include "info/sei_captions.h"

class Mp4Demux;

struct TimedTrackFacts {
    unsigned int nTrackID = 0;
    TimedKind eKind = TimedKind::kNone;
    TimedEntry stEntry;
    unsigned int nCues = 0;     // subtitles: samples that show text; others: samples
    bool bCuesCounted = false;  // every sample was looked at
    bool bChapterTrack = false;  // another track's tref/chap names it
    // Video (avc1, avc3, hvc1, hev1): what the first pictures carry.
    unsigned int nCaptionScanned = 0;  // samples looked at
    unsigned int nCaptionSamples = 0;  // of them, those with cc_data
    SeiCaptions stCaptions;
};

// emsg, versions 0 and 1 (ISO/IEC 23009-1).
struct EventMessage {
    long long llOffset = 0;  // of the box
    int nVersion = 0;
    std::string szScheme, szValue;
    unsigned int nTimescale = 0;
    unsigned long long llTime = 0;  // version 0: presentation_time_delta; 1: presentation_time
    unsigned int nDuration = 0;     // 0xFFFFFFFF: unknown
    unsigned int nId = 0;
    unsigned long long llMessageBytes = 0;
};

struct TimedFileFacts {
    std::vector<TimedTrackFacts> vTracks;  // in the order of the file's facts
    std::vector<EventMessage> vEvents;     // in file order
};

// Built on the first call and kept with the file's facts; null when nothing is open.
const TimedFileFacts* TimedFactsOf(Mp4Demux* demux);

// "3GPP Timed Text", "WebVTT", "TTML", "CEA-608", "GoPro metadata"...; empty for others.
const char* TimedFormatName(unsigned int format);
