#include "boxes/stream_facts.h"

#include "io/fourcc.h"

unsigned int StreamFormat(const Mp4Context::TRACK& track) {
    // With no original format recorded (0), an encrypted track reports encv or enca itself.
    if (IsEncrypted(track) && track.m_dwOriginalFormat != 0) return track.m_dwOriginalFormat;
    return track.m_dwCodec;
}

bool IsEncrypted(const Mp4Context::TRACK& track) {
    return track.m_dwCodec == FourCC("encv") || track.m_dwCodec == FourCC("enca");
}

int StreamChannels(const Mp4Context::TRACK& track, MP4_FILE_MODE fileMode) {
    if (fileMode == MP4_FILE_MODE_MOV) return track.m_nChannels;
    if (track.m_dwCodec == FourCC("samr")) return track.m_nChannels;  // made mono when read
    // AMR wide-band is mono by definition; its entry's count is a placeholder.
    if (track.m_dwCodec == FourCC("sawb")) return 1;
    // An entry count of 2 with a configured 1 gives 1; a configured 0 leaves the 2.
    return track.m_nConfigChannels > 0 ? track.m_nConfigChannels : track.m_nChannels;
}

int StreamBitsPerSample(const Mp4Context::TRACK& track) {
    if (track.m_nConfigBitsPerSample > 0) return track.m_nConfigBitsPerSample;
    unsigned int format = StreamFormat(track);
    if (format == FourCC("fl32")) return 32;
    if (format == FourCC("fl64")) return 64;
    if (format == FourCC("ima4")) return 4;
    // AMR's 16 is what the sound path sizes by, not a depth of the stream.
    if (format == FourCC("samr")) return 0;
    // The entry reader gave the PCM formats their width and every other codec 0.
    return track.m_nBitsPerSample;
}

int StreamSampleRate(const Mp4Context::TRACK& track, MP4_FILE_MODE fileMode) {
    // A MOV entry with rate 0 falls through to the choices below.
    if (track.m_nSampleRate > 0 && fileMode == MP4_FILE_MODE_MOV) return track.m_nSampleRate;
    if (track.m_nConfigSampleRate > 0) return track.m_nConfigSampleRate;
    if (track.m_nSampleRate > 0) return track.m_nSampleRate;
    return track.m_nTimescale > 0 ? track.m_nTimescale : track.m_nSampleRate;
}
