// What a host is told of a track's stream: the sample entry's values where they are
// the stream's, the codec configuration's where the entry holds a placeholder, and for
// an encrypted entry the format it protects.
#pragma once

#include "boxes/mp4_context.h"

// The sample-entry format the stream is known by: the original format (sinf/frma) of
// an encrypted entry (encv, enca), else the entry's own (as the readers adjusted it).
unsigned int StreamFormat(const Mp4Context::TRACK& track);

// Whether the track's samples are encrypted: an encv or enca entry, whose blocks the
// host gets as the file has them.
bool IsEncrypted(const Mp4Context::TRACK& track);

// The channel count. QuickTime sound entries carry the true count and keep it; MP4
// writers put 2 there whatever the stream holds, so the codec configuration's count
// wins where there is one.
int StreamChannels(const Mp4Context::TRACK& track, MP4_FILE_MODE fileMode);

// The sample rate: the codec configuration's where it names one (the AAC, ALAC or FLAC
// configuration is what the decoder follows), else the entry's, else, where the entry's
// 16.16 field holds 0 (rates above 65,535 Hz), the media timescale (which writers set to
// the rate). QuickTime sound entries keep their own rate, as they keep their count.
int StreamSampleRate(const Mp4Context::TRACK& track, MP4_FILE_MODE fileMode);

// Bits per sample as the stream has them: the width of uncompressed sound (8, 16, 24,
// 32, 64 for fl64), the coded 4 bits of IMA ADPCM, the depth a lossless codec's
// configuration names (ALAC, FLAC, ALS); 0 for codecs that have none (AAC, MP3, AC-3,
// AMR, Opus ...).
int StreamBitsPerSample(const Mp4Context::TRACK& track);
