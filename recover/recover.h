// Rebuilds a playable movie from media data whose movie header was never written (a
// recording cut by a power loss or a crash). The media data is found among the file's
// boxes, split into samples by the syntax of each codec (length-prefixed NAL units,
// audio frame headers, a decoder's frame lengths for raw AAC, fixed-size PCM frames),
// and described by a new movie header that this library writes itself. The tracks are
// described by a reference file from the same device when one is given, else by what
// the stream carries (in-band parameter sets, ADTS, frame headers, a PCM format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recover {

enum class Codec { kUnknown, kAvc, kHevc, kAac, kAdts, kPcm, kMp3, kAc3 };
const char* CodecName(Codec codec);

// A stretch of the input holding media bytes.
struct ByteRange {
    uint64_t llStart = 0;
    uint64_t llEnd = 0;
};

// Where the media data is, and what was noticed on the way (an mdat without a size, a
// movie header that describes nothing that is there, ...).
struct MediaData {
    std::vector<ByteRange> vRanges;
    std::vector<std::string> vNotes;
};
MediaData FindMediaData(const unsigned char* file, uint64_t size);

// What a track is: from the reference, or learnt from the stream.
struct TrackSetup {
    Codec eCodec = Codec::kUnknown;
    bool bVideo = false;
    uint32_t nTimescale = 0;
    uint32_t nSampleDuration = 0;             // 0 until known
    uint32_t nHandler = 0;                    // 'vide', 'soun' as big-endian numbers
    std::vector<unsigned char> vSampleEntry;  // the whole stsd entry box; empty until built
    std::vector<unsigned char> vConfig;       // avcC/hvcC payload, or the AAC AudioSpecificConfig
    uint32_t nWidth = 0, nHeight = 0;
    uint32_t nChannels = 0, nSampleRate = 0;
    uint32_t nPcmFrameBytes = 0;  // PCM: bytes of one frame of all channels
    uint16_t nLanguage = 0x55C4;  // "und"
    bool bDurationAssumed = false;
    int64_t llEditMediaTime = 0;  // the reference's single edit: where its presentation starts (encoder delay)
};

// One sample inside the input; consecutive samples of one track with no other bytes
// between them make one chunk.
struct Sample {
    uint64_t llOffset = 0;
    uint32_t nSize = 0;
    bool bKey = true;
    int32_t nOrder = 0;  // picture order count (video), to derive composition offsets
    bool bPocReset = false;
    bool bNewChunk = true;  // other bytes (or nothing) come before it
};

struct Track {
    TrackSetup stSetup;
    std::vector<Sample> vSamples;
    // PCM is kept as runs: one sample per run of frames, split into frames when written.
    int32_t nCompositionDelay = 0;             // in sample durations
    std::vector<int32_t> vCompositionOffsets;  // in sample durations; empty when none are reordered
    uint64_t llBytes = 0;
    std::string szDurationSource;  // "reference", "stream timing", "audio clock", "assumed 25 fps", ...
};

struct Gap {
    uint64_t llStart = 0;
    uint64_t llEnd = 0;
    bool bZeros = false;
};

struct Options {
    // PCM without a reference: "s16le:48000:2" style, empty when there is none.
    std::string szPcm;
};

struct Recovery {
    std::vector<Track> vTracks;
    std::vector<Gap> vUnassigned;
    MediaData stMedia;
    std::vector<std::string> vNotes;
    std::vector<unsigned char> vFileType;  // the reference's ftyp box, or empty
    uint64_t llMediaBytes = 0;
    uint64_t llUnassignedBytes = 0;
};

// Reads a reference file's tracks; false with a reason when it has no usable movie header.
bool ReadReference(const unsigned char* file, uint64_t size, std::vector<TrackSetup>* tracks,
                   std::vector<unsigned char>* fileType, std::string* error);

// Splits the media data. `tracks` comes from the reference; empty means learn them.
Recovery Recover(const unsigned char* file, uint64_t size, const std::vector<TrackSetup>& tracks,
                 const Options& options);

// The new file: ftyp, then moov and mdat in the order asked. `write` receives the bytes
// in file order; false from it stops writing.
struct ByteSink {
    virtual ~ByteSink() = default;
    virtual bool Write(const unsigned char* data, size_t size) = 0;
};
bool WriteMovie(const unsigned char* file, const Recovery& recovery, bool faststart, ByteSink* sink);

// A per-track confidence from 0 to 1: how much of what was found fits the syntax and
// the timing without assumptions.
double TrackConfidence(const Recovery& recovery, const Track& track);

}  // namespace recover
