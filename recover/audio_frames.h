// Audio frames found by their own syntax: ADTS, MPEG audio and AC-3 headers carry the
// frame's length; raw AAC has none, so its frames are measured by a decoder
// (libavcodec's, when the tool was built with it); PCM frames have a fixed size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "recover/recover.h"

namespace recover {

struct AudioFrame {
    uint32_t nSize = 0;      // the whole frame in the file
    uint32_t nHeader = 0;    // bytes in front that are not the sample (an ADTS header)
    bool bFollowed = false;  // raw AAC: another frame decodes after it
};

// Raw AAC frame lengths; Available() is false when the tool was built without libavcodec.
class AacFrameLengths {
public:
    static std::unique_ptr<AacFrameLengths> Open(const std::vector<unsigned char>& audioSpecificConfig);
    static bool Available();
    virtual ~AacFrameLengths() = default;
    virtual std::optional<uint32_t> LengthAt(const unsigned char* data, const unsigned char* end) = 0;
    // Whether the last length found was confirmed by another frame decoding after it.
    virtual bool LastFollowedByFrame() const = 0;
};

// The frame that starts at `data` for a track of this setup.
std::optional<AudioFrame> AudioFrameAt(const TrackSetup& setup, AacFrameLengths* aac, const unsigned char* data,
                                       const unsigned char* end);

// Whether a frame header of this track's kind starts at `data` whose frame the end of
// the data cuts short (or too few bytes are left to tell).
bool StartsCutFrame(const TrackSetup& setup, const unsigned char* data, const unsigned char* end);

// A sound track whose frames describe themselves (ADTS, MPEG audio, AC-3) from the
// frame at `data`: its setup with timescale, frame duration and sample entry.
// `confirmed` says whether a second such frame follows it; `length` gets its length.
std::optional<TrackSetup> DetectFramedAudio(const unsigned char* data, const unsigned char* end, bool* confirmed,
                                            uint32_t* length);

// PCM from a "s16le:48000:2" description; empty with a reason when it is not one.
std::optional<TrackSetup> PcmSetup(const std::string& format, std::string* error);

}  // namespace recover
