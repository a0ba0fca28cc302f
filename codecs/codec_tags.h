/// @file
/// Codec tag tables: sample-entry FourCCs, WAVE format tags and MPEG-4 object type
/// indications mapped to one set of codec identifiers. The tables and the three lookups
/// are exported from the plug-in under these plain names (find them with dlsym). Usable
/// from C and C++.
#pragma once

#define MP4_CODEC_EXPORT __attribute__((visibility("default")))

/// A codec identifier. The named ones are those the library's own logic turns on or
/// whose codec the tables name; the rest travel as bare numbers.
typedef int CodecID;

enum {
    CODEC_ID_NONE = 0,
    CODEC_ID_MPEG1VIDEO = 1,
    CODEC_ID_H263 = 2,
    CODEC_ID_MP3 = 5,
    CODEC_ID_VORBIS = 6,
    CODEC_ID_AC3 = 7,
    CODEC_ID_MJPEG = 8,
    CODEC_ID_MJPEGB = 9,
    CODEC_ID_MPEG4 = 10,
    CODEC_ID_SVQ1 = 19,
    CODEC_ID_DVVIDEO = 20,
    CODEC_ID_MACE3 = 27,
    CODEC_ID_MACE6 = 28,
    CODEC_ID_PCM_S8 = 31,
    CODEC_ID_PCM_U8 = 32,
    CODEC_ID_PCM_MULAW = 33,
    CODEC_ID_PCM_ALAW = 34,
    CODEC_ID_ADPCM_IMA_QT = 35,
    CODEC_ID_ADPCM_IMA_WAV = 36,
    CODEC_ID_ADPCM_MS = 37,
    CODEC_ID_H264 = 38,
    CODEC_ID_SVQ3 = 39,
    CODEC_ID_CINEPAK = 47,
    CODEC_ID_MPEG2VIDEO = 49,
    CODEC_ID_AMR_NB = 59,
    CODEC_ID_AAC = 91,
    CODEC_ID_QDM2 = 94,
    CODEC_ID_RAWVIDEO = 2000,
    CODEC_ID_PCM_S16LE = 10000,
    CODEC_ID_PCM_S24LE = 10001,
    CODEC_ID_PCM_S32LE = 10002,
    CODEC_ID_PCM_S16BE = 50000,
    CODEC_ID_PCM_S32BE = 50004,
    CODEC_ID_PCM_S24BE = 50005,
    CODEC_ID_AMR_WB = 50006,
    CODEC_ID_ALAC = 50007,
    CODEC_ID_DVAUDIO = 50045,
    // Codecs of today's writers, numbered apart from the older identifiers.
    CODEC_ID_HEVC = 60001,
    CODEC_ID_AV1 = 60002,
    CODEC_ID_VP9 = 60003,
    CODEC_ID_OPUS = 60101,
    CODEC_ID_FLAC = 60102,
    CODEC_ID_EAC3 = 60103,
    CODEC_ID_AC4 = 60104,
    CODEC_ID_MPEGH_3D_AUDIO = 60105,
};

/// One table row. Tables end with an all-zero row; no real row has id 0.
/// \headerfile codec_tags.h <info/codec_tags.h>
typedef struct AVCodecTag {
    CodecID id;        ///< the codec (CODEC_ID_*)
    unsigned int tag;  ///< a FourCC (first character in the lowest byte) or a plain number
} AVCodecTag;

#ifdef __cplusplus
extern "C" {
#endif

/// Sample-entry FourCCs of video tracks.
MP4_CODEC_EXPORT extern const AVCodecTag codec_movvideo_tags[];
/// Sample-entry FourCCs of sound tracks.
MP4_CODEC_EXPORT extern const AVCodecTag codec_movaudio_tags[];
/// WAVE format tags (a number, not a FourCC).
MP4_CODEC_EXPORT extern const AVCodecTag codec_wav_tags[];
/// MPEG-4 object type indications of the decoder configuration.
MP4_CODEC_EXPORT extern const AVCodecTag ff_mp4_obj_type[];

/// The id of the first row whose tag equals `tag`; failing that, of the first row whose
/// tag agrees byte for byte when ASCII letters are compared without case; else 0.
MP4_CODEC_EXPORT CodecID codec_get_id(const AVCodecTag* tags, unsigned int tag);

/// The tag of the first row with identifier `id`; 0 when none has it (always for id 0).
MP4_CODEC_EXPORT unsigned int codec_get_tag(const AVCodecTag* tags, int id);

/// Sample width of the PCM identifiers, 0 for every other codec.
MP4_CODEC_EXPORT int av_get_bits_per_sample(CodecID id);

#ifdef __cplusplus
}  // extern "C"
#endif
