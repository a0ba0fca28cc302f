// Whole files built in memory for the benchmarks: a small video track at 30 frames a
// second and an AAC-like sound track at 44.1 kHz (1024 samples a frame), laid out in
// half-second chunks like a muxer would, with the movie box after the media data.
// Variants: one time row per video frame, one-second movie fragments, or a QuickTime
// movie of 16-bit stereo PCM only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/box_writer.h"
#include "support/header_boxes.h"
#include "support/movie_builder.h"

namespace bench {

using boxtest::Bytes;

struct MovieSpec {
    int seconds = 3600;
    bool variableRate = false;  // video durations alternate 4000 and 2000 ticks of 90 kHz
    bool fragmented = false;    // empty movie box, then one fragment per second
    bool pcm = false;           // QuickTime movie holding only 16-bit stereo PCM
};

struct Movie {
    std::vector<uint8_t> bytes;
    int videoSamples = 0;
    int soundSamples = 0;
    int fragments = 0;
    int samples() const { return videoSamples + soundSamples; }
};

namespace detail {

const uint32_t kVideoID = 1;
const uint32_t kSoundID = 2;
const uint32_t kMovieTimescale = 1000;
const uint32_t kSoundRate = 44100;
const uint32_t kSoundFrame = 1024;
const uint32_t kPcmFrameBytes = 4;
const uint32_t kNotSync = 0x10000;

struct Track {
    uint32_t id;
    std::string handler;
    uint32_t timescale;
    std::vector<uint32_t> sizes;  // empty with a common size
    uint32_t commonSize = 0;
    uint32_t sampleCount = 0;
    std::vector<uint32_t> durations;  // one per sample
    std::vector<uint32_t> chunkOffsets;
    std::vector<uint32_t> chunkSamples;  // samples in each chunk
    std::vector<uint32_t> sync;          // 1-based; empty: every sample is a key frame
};

inline uint32_t VideoSize(uint32_t i) { return i % 30 == 0 ? 1500 : 150 + (i * 7) % 50; }
inline uint32_t SoundSize(uint32_t j) { return 40 + (j * 3) % 11; }
inline uint32_t VideoDuration(uint32_t i, bool variable) { return variable ? (i % 2 ? 2000 : 4000) : 512; }
inline uint32_t VideoTimescale(bool variable) { return variable ? 90000 : 15360; }

// Video frames (30 fps) and sound frames that start before `halfSeconds` half seconds.
inline uint32_t VideoFramesBefore(uint64_t halfSeconds) { return static_cast<uint32_t>(halfSeconds * 15); }
inline uint32_t SoundFramesBefore(uint64_t halfSeconds) {
    return static_cast<uint32_t>((halfSeconds * kSoundRate / 2 + kSoundFrame - 1) / kSoundFrame);
}

// stts rows with equal deltas merged, as a muxer writes them.
inline std::vector<std::array<uint32_t, 2>> TimeRows(const std::vector<uint32_t>& durations) {
    std::vector<std::array<uint32_t, 2>> rows;  // {count, delta}
    for (uint32_t d : durations) {
        if (!rows.empty() && rows.back()[1] == d) {
            ++rows.back()[0];
        } else {
            rows.push_back({1, d});
        }
    }
    return rows;
}

inline std::vector<std::array<uint32_t, 3>> ChunkRows(const std::vector<uint32_t>& chunkSamples) {
    std::vector<std::array<uint32_t, 3>> rows;  // {first chunk, samples, description}
    for (size_t c = 0; c < chunkSamples.size(); ++c)
        if (rows.empty() || rows.back()[1] != chunkSamples[c])
            rows.push_back({static_cast<uint32_t>(c + 1), chunkSamples[c], 1});
    return rows;
}

// The track in the tests' movie builder: mp4v video of 64 x 64, mono mp4a or stereo
// 16-bit PCM sound. Fragmented movies describe no sample in the movie box: every table
// is empty (the video track's sync table too).
inline void Trak(Bytes& moov, const Track& t, uint64_t mediaDuration, bool pcm, bool emptyTables) {
    boxtest::MovieTrack track;
    track.id = t.id;
    track.handler = t.handler;
    track.format = t.handler == "vide" ? "mp4v" : pcm ? "sowt" : "mp4a";
    track.timescale = t.timescale;
    track.mediaDuration = static_cast<uint32_t>(mediaDuration);
    track.language = 0x55C4;  // "und"
    track.width = track.height = 64;
    track.channels = pcm ? 2 : 1;
    track.sampleRate = kSoundRate;
    if (emptyTables) {
        track.stsc = {};
        track.withEmptySync = t.handler == "vide";
    } else {
        track.stts = pcm ? std::vector<std::array<uint32_t, 2>>{{t.sampleCount, 1}} : TimeRows(t.durations);
        track.stsc = ChunkRows(t.chunkSamples);
        track.constSize = t.commonSize;
        track.constCount = t.commonSize ? t.sampleCount : 0;
        track.sizes = t.sizes;
        track.chunks = t.chunkOffsets;
        track.sync = t.sync;
    }
    boxtest::Trak(moov, track);
}

inline void MovieHeader(Bytes& moov, uint32_t durationMs) {
    moov.Append(boxtest::MvhdBox(kMovieTimescale, durationMs, 3));
}

inline Movie Interleaved(const MovieSpec& spec) {
    Movie movie;
    Track video{kVideoID, "vide", VideoTimescale(spec.variableRate), {}, 0, 0, {}, {}, {}, {}};
    Track sound{kSoundID, "soun", kSoundRate, {}, 0, 0, {}, {}, {}, {}};

    Bytes file;
    file.Box("ftyp", [&](Bytes& b) {
        if (spec.pcm) {
            b.Type("qt  ").U32(0x200).Type("qt  ");
        } else {
            b.Type("isom").U32(0x200).Type("isom").Type("mp41");
        }
    });
    // The media data: chunk offsets are known from the layout, the bytes are zeros.
    uint64_t mdatStart = file.size();
    uint64_t at = mdatStart + 8;
    uint64_t halves = static_cast<uint64_t>(spec.seconds) * 2;
    for (uint64_t h = 0; h < halves; ++h) {
        if (!spec.pcm) {
            uint32_t end = VideoFramesBefore(h + 1);
            video.chunkOffsets.push_back(static_cast<uint32_t>(at));
            video.chunkSamples.push_back(end - video.sampleCount);
            for (uint32_t i = video.sampleCount; i < end; ++i) {
                video.sizes.push_back(VideoSize(i));
                video.durations.push_back(VideoDuration(i, spec.variableRate));
                if (i % 30 == 0) video.sync.push_back(i + 1);
                at += VideoSize(i);
            }
            video.sampleCount = end;
        }
        sound.chunkOffsets.push_back(static_cast<uint32_t>(at));
        if (spec.pcm) {
            uint32_t frames = kSoundRate / 2;
            sound.chunkSamples.push_back(frames);
            sound.sampleCount += frames;
            at += static_cast<uint64_t>(frames) * kPcmFrameBytes;
        } else {
            uint32_t end = SoundFramesBefore(h + 1);
            sound.chunkSamples.push_back(end - sound.sampleCount);
            for (uint32_t j = sound.sampleCount; j < end; ++j) {
                sound.sizes.push_back(SoundSize(j));
                sound.durations.push_back(kSoundFrame);
                at += SoundSize(j);
            }
            sound.sampleCount = end;
        }
    }
    if (spec.pcm) sound.commonSize = kPcmFrameBytes;
    file.U32(static_cast<uint32_t>(at - mdatStart)).Type("mdat");
    file.data().resize(at, 0);

    file.Box("moov", [&](Bytes& moov) {
        MovieHeader(moov, static_cast<uint32_t>(spec.seconds) * kMovieTimescale);
        if (!spec.pcm) {
            uint64_t videoDuration = 0;
            for (uint32_t d : video.durations) videoDuration += d;
            Trak(moov, video, videoDuration, false, false);
        }
        uint64_t soundDuration = spec.pcm ? sound.sampleCount : static_cast<uint64_t>(sound.sampleCount) * kSoundFrame;
        Trak(moov, sound, soundDuration, spec.pcm, false);
    });
    movie.bytes = std::move(file.data());
    movie.videoSamples = static_cast<int>(video.sampleCount);
    movie.soundSamples = static_cast<int>(sound.sampleCount);
    return movie;
}

// One track fragment whose samples lie at `base` and after.
inline void Traf(Bytes& moof, uint32_t id, uint64_t base, uint32_t first, uint32_t end, bool isVideo, bool variable) {
    moof.Box("traf", [&](Bytes& traf) {
        uint32_t duration = isVideo ? VideoDuration(0, false) : kSoundFrame;
        traf.FullBox("tfhd", 0, 0x1 | 0x8 | 0x20,
                     [&](Bytes& h) { h.U32(id).U64(base).U32(duration).U32(isVideo ? kNotSync : 0); });
        uint32_t flags = 0x1 | 0x200 | (isVideo ? 0x4 : 0) | (isVideo && variable ? 0x100 : 0);
        traf.FullBox("trun", 0, flags, [&](Bytes& r) {
            r.U32(end - first).U32(0);
            if (isVideo) r.U32(0);  // the first sample is a key frame
            for (uint32_t i = first; i < end; ++i) {
                if (isVideo && variable) r.U32(VideoDuration(i, true));
                r.U32(isVideo ? VideoSize(i) : SoundSize(i));
            }
        });
    });
}

inline Movie Fragmented(const MovieSpec& spec) {
    Movie movie;
    Track video{kVideoID, "vide", VideoTimescale(spec.variableRate), {}, 0, 0, {}, {}, {}, {}};
    Track sound{kSoundID, "soun", kSoundRate, {}, 0, 0, {}, {}, {}, {}};
    Bytes file;
    file.Box("ftyp", [](Bytes& b) { b.Type("isom").U32(0x200).Type("isom").Type("iso5"); });
    file.Box("moov", [&](Bytes& moov) {
        MovieHeader(moov, 0);
        Trak(moov, video, 0, false, true);
        Trak(moov, sound, 0, false, true);
        moov.Box("mvex", [](Bytes& mvex) {
            for (uint32_t id : {kVideoID, kSoundID})
                mvex.FullBox("trex", 0, 0, [&](Bytes& t) { t.U32(id).U32(1).U32(0).U32(0).U32(0); });
        });
    });

    uint32_t videoDone = 0;
    uint32_t soundDone = 0;
    for (int s = 0; s < spec.seconds; ++s) {
        uint32_t videoEnd = VideoFramesBefore(static_cast<uint64_t>(s + 1) * 2);
        uint32_t soundEnd = SoundFramesBefore(static_cast<uint64_t>(s + 1) * 2);
        uint64_t videoBytes = 0;
        for (uint32_t i = videoDone; i < videoEnd; ++i) videoBytes += VideoSize(i);
        uint64_t soundBytes = 0;
        for (uint32_t j = soundDone; j < soundEnd; ++j) soundBytes += SoundSize(j);

        // The fragment's size does not depend on the bases: build it once to learn it.
        auto build = [&](uint64_t mediaStart) {
            Bytes moof;
            moof.Box("moof", [&](Bytes& m) {
                m.FullBox("mfhd", 0, 0, [&](Bytes& h) { h.U32(static_cast<uint32_t>(s + 1)); });
                Traf(m, kVideoID, mediaStart, videoDone, videoEnd, true, spec.variableRate);
                Traf(m, kSoundID, mediaStart + videoBytes, soundDone, soundEnd, false, false);
            });
            return moof;
        };
        uint64_t moofSize = build(0).size();
        file.Append(build(file.size() + moofSize + 8));
        file.U32(static_cast<uint32_t>(8 + videoBytes + soundBytes)).Type("mdat");
        file.Zeros(videoBytes + soundBytes);
        videoDone = videoEnd;
        soundDone = soundEnd;
    }
    movie.bytes = std::move(file.data());
    movie.videoSamples = static_cast<int>(videoDone);
    movie.soundSamples = static_cast<int>(soundDone);
    movie.fragments = spec.seconds;
    return movie;
}

}  // namespace detail

inline Movie BuildMovie(const MovieSpec& spec) {
    return spec.fragmented ? detail::Fragmented(spec) : detail::Interleaved(spec);
}

}  // namespace bench
