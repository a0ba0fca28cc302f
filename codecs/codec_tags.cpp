/*
 * Maps container tags to codec identifiers and back through constant tables that end with a row of
 * id CODEC_ID_NONE. Both lookups take a table from the caller and scan it linearly until that end
 * row, so a table without one would be read past its end. A tag found in the file becomes an
 * identifier through codec_get_id, and that identifier can then be given to av_get_bits_per_sample
 * for a sample width. Nothing here is modified at run time, so the functions share no changing
 * state.
 */
#include "codecs/codec_tags.h"

#include "io/fourcc.h"

// Rows are searched from the top and the first match wins, so their order matters:
// keep each table exactly in this order.

extern "C" MP4_CODEC_EXPORT const AVCodecTag codec_movvideo_tags[] = {
    {CODEC_ID_RAWVIDEO, FourCC("raw ")},
    {CODEC_ID_RAWVIDEO, FourCC("AVUI")},
    {CODEC_ID_RAWVIDEO, FourCC("2vuy")},
    {CODEC_ID_MJPEG, FourCC("jpeg")},
    {CODEC_ID_MJPEG, FourCC("mjpa")},
    {CODEC_ID_MJPEG, FourCC("AVDJ")},
    {CODEC_ID_MJPEG, FourCC("dmb1")},
    {CODEC_ID_MJPEGB, FourCC("mjpb")},
    {CODEC_ID_SVQ1, FourCC("SVQ1")},
    {CODEC_ID_SVQ1, FourCC("svq1")},
    {CODEC_ID_SVQ1, FourCC("svqi")},
    {CODEC_ID_SVQ3, FourCC("SVQ3")},
    {CODEC_ID_MPEG4, FourCC("mp4v")},
    {CODEC_ID_MPEG4, FourCC("DIVX")},
    {CODEC_ID_MPEG4, FourCC("XVID")},
    {CODEC_ID_MPEG4, FourCC("3IV2")},
    {CODEC_ID_H263, FourCC("h263")},
    {CODEC_ID_H263, FourCC("s263")},
    {CODEC_ID_DVVIDEO, FourCC("dvcp")},
    {CODEC_ID_DVVIDEO, FourCC("dvc ")},
    {CODEC_ID_DVVIDEO, FourCC("dvpp")},
    {CODEC_ID_DVVIDEO, FourCC("dv5p")},
    {CODEC_ID_DVVIDEO, FourCC("dv5n")},
    {CODEC_ID_DVVIDEO, FourCC("AVdv")},
    {48, FourCC("VP31")},
    {64, FourCC("rpza")},
    {CODEC_ID_CINEPAK, FourCC("cvid")},
    {60, FourCC("8BPS")},
    {50003, FourCC("smc ")},
    {63, FourCC("rle ")},
    {52, FourCC("WRLE")},
    {50009, FourCC("qdrw")},
    {CODEC_ID_H264, FourCC("avc1")},
    {CODEC_ID_MPEG1VIDEO, FourCC("mpeg")},
    {CODEC_ID_MPEG2VIDEO, FourCC("hdv1")},
    {CODEC_ID_MPEG2VIDEO, FourCC("hdv2")},
    {CODEC_ID_MPEG2VIDEO, FourCC("hdv3")},
    {CODEC_ID_MPEG2VIDEO, FourCC("mx5n")},
    {CODEC_ID_MPEG2VIDEO, FourCC("mx5p")},
    {CODEC_ID_MPEG2VIDEO, FourCC("mx3n")},
    {CODEC_ID_MPEG2VIDEO, FourCC("mx3p")},
    {CODEC_ID_MPEG2VIDEO, FourCC("xdv2")},
    {CODEC_ID_MPEG2VIDEO, FourCC("AVmp")},
    {50033, FourCC("tga ")},
    {50041, FourCC("tiff")},
    {50042, FourCC("gif ")},
    {81, FourCC("png ")},
    {50015, FourCC("vc-1")},
    {50043, FourCC("AVdn")},
    {50044, FourCC("sgi ")},
    // Added after the original rows, so every earlier tag still finds its old row first.
    {CODEC_ID_HEVC, FourCC("hvc1")},
    {CODEC_ID_HEVC, FourCC("hev1")},
    {CODEC_ID_AV1, FourCC("av01")},
    {CODEC_ID_VP9, FourCC("vp09")},
    {CODEC_ID_NONE, 0},
};

// Rows 2, 4 and 8 repeat an earlier tag: a lookup by tag never reaches them, only a
// lookup by identifier does.
extern "C" MP4_CODEC_EXPORT const AVCodecTag codec_movaudio_tags[] = {
    {CODEC_ID_PCM_S32BE, FourCC("in32")},
    {CODEC_ID_PCM_S32LE, FourCC("in32")},
    {CODEC_ID_PCM_S24BE, FourCC("in24")},
    {CODEC_ID_PCM_S24LE, FourCC("in24")},
    {CODEC_ID_PCM_S16BE, FourCC("twos")},
    {CODEC_ID_PCM_S16LE, FourCC("sowt")},
    {CODEC_ID_PCM_S16LE, FourCC("lpcm")},
    {CODEC_ID_PCM_S8, FourCC("sowt")},
    {CODEC_ID_PCM_U8, FourCC("raw ")},
    {CODEC_ID_PCM_U8, FourCC("NONE")},
    {CODEC_ID_PCM_MULAW, FourCC("ulaw")},
    {CODEC_ID_PCM_ALAW, FourCC("alaw")},
    {CODEC_ID_ADPCM_IMA_QT, FourCC("ima4")},
    {CODEC_ID_ADPCM_MS, FourCCBytes('m', 's', 0x00, 0x02)},
    {CODEC_ID_MACE3, FourCC("MAC3")},
    {CODEC_ID_MACE6, FourCC("MAC6")},
    {CODEC_ID_MP3, FourCC(".mp3")},
    {CODEC_ID_MP3, FourCCBytes('U', 0x00, 's', 'm')},
    {CODEC_ID_MP3, FourCCBytes('m', 's', 0x00, 'U')},
    {CODEC_ID_AAC, FourCC("mp4a")},
    {CODEC_ID_AMR_NB, FourCC("samr")},
    {CODEC_ID_AMR_WB, FourCC("sawb")},
    {CODEC_ID_AC3, FourCCBytes('m', 's', 0x20, 0x00)},
    {CODEC_ID_AC3, FourCC("ac-3")},
    {CODEC_ID_ALAC, FourCC("alac")},
    {CODEC_ID_QDM2, FourCC("QDM2")},
    {CODEC_ID_DVAUDIO, FourCC("vdva")},
    {CODEC_ID_DVAUDIO, FourCC("dvca")},
    // Added after the original rows, so every earlier tag still finds its old row first.
    {CODEC_ID_OPUS, FourCC("Opus")},
    {CODEC_ID_FLAC, FourCC("fLaC")},
    {CODEC_ID_EAC3, FourCC("ec-3")},
    {CODEC_ID_AC4, FourCC("ac-4")},
    {CODEC_ID_MPEGH_3D_AUDIO, FourCC("mha1")},
    {CODEC_ID_MPEGH_3D_AUDIO, FourCC("mha2")},
    {CODEC_ID_MPEGH_3D_AUDIO, FourCC("mhm1")},
    {CODEC_ID_MPEGH_3D_AUDIO, FourCC("mhm2")},
    {CODEC_ID_NONE, 0},
};

// Not consulted by the library itself; the host reads it.
extern "C" MP4_CODEC_EXPORT const AVCodecTag codec_wav_tags[] = {
    {4, 0x0050},
    {CODEC_ID_MP3, 0x0055},
    {CODEC_ID_AC3, 0x2000},
    {90, 0x2001},
    {CODEC_ID_PCM_S16LE, 0x0001},
    {CODEC_ID_PCM_U8, 0x0001},
    {CODEC_ID_PCM_S24LE, 0x0001},
    {CODEC_ID_PCM_S32LE, 0x0001},
    {CODEC_ID_PCM_ALAW, 0x0006},
    {CODEC_ID_PCM_MULAW, 0x0007},
    {CODEC_ID_ADPCM_MS, 0x0002},
    {CODEC_ID_ADPCM_IMA_WAV, 0x0011},
    {89, 0x0020},
    {67, 0x0045},
    {69, 0x0061},
    {68, 0x0062},
    {22, 0x0160},
    {23, 0x0161},
    {CODEC_ID_AAC, 0x706D},
    {CODEC_ID_AAC, 0x00FF},
    {CODEC_ID_VORBIS, 0x566F},
    {10003, 0x2048},
    {10004, 0x2048},
    {80, 0x0200},
    {85, 0x5346},
    {99, 0x0022},
    {76, 0xF1AC},
    {50034, 0x0401},
    {79, 0x0031},
    {50035, 0x0270},
    {50036, 0x0075},
    {CODEC_ID_PCM_S16LE, FourCC("RAWA")},
    {CODEC_ID_MP3, FourCC("LAME")},
    {CODEC_ID_MP3, FourCC("MP3 ")},
    {CODEC_ID_NONE, 0},
};

// Several object types share one codec, so a trip through both lookups can change the number: 0x67
// gives CODEC_ID_AAC, but CODEC_ID_AAC gives back 0x40, its first row. In the same way 0x60 to
// 0x65 all give CODEC_ID_MPEG2VIDEO, which maps back to 0x60.
extern "C" MP4_CODEC_EXPORT const AVCodecTag ff_mp4_obj_type[] = {
    {CODEC_ID_MPEG4, 0x20},
    {CODEC_ID_H264, 0x21},
    {CODEC_ID_AAC, 0x40},
    {CODEC_ID_MPEG2VIDEO, 0x60},
    {CODEC_ID_MPEG2VIDEO, 0x61},
    {CODEC_ID_MPEG2VIDEO, 0x62},
    {CODEC_ID_MPEG2VIDEO, 0x63},
    {CODEC_ID_MPEG2VIDEO, 0x64},
    {CODEC_ID_MPEG2VIDEO, 0x65},
    {CODEC_ID_AAC, 0x66},
    {CODEC_ID_AAC, 0x67},
    {CODEC_ID_AAC, 0x68},
    {CODEC_ID_MP3, 0x69},
    {CODEC_ID_MPEG1VIDEO, 0x6A},
    {CODEC_ID_MP3, 0x6B},
    {CODEC_ID_MJPEG, 0x6C},
    {81, 0x6D},
    {50031, 0x6E},
    {50015, 0xA3},
    {CODEC_ID_VORBIS, 0xDD},
    {CODEC_ID_PCM_S16LE, 0xE0},
    {50040, 0xE1},
    {CODEC_ID_AC3, 0xE2},
    {CODEC_ID_PCM_ALAW, 0xE3},
    {CODEC_ID_PCM_MULAW, 0xE4},
    {CODEC_ID_PCM_S16BE, 0xE6},
    {CODEC_ID_H263, 0xF2},
    {62, 0xF3},
    {CODEC_ID_NONE, 0},
};

// The row counts are fixed at compile time, so adding or dropping a row stops the build until the
// number here is changed too. The final 1 in each sum is the end row: 50 + 4 + 1 = 55 rows here.
static_assert(sizeof(codec_movvideo_tags) / sizeof(AVCodecTag) == 50 + 4 + 1,
              "video rows: the original 50, then HEVC (2), AV1, VP9");
static_assert(sizeof(codec_movaudio_tags) / sizeof(AVCodecTag) == 28 + 8 + 1,
              "audio rows: the original 28, then Opus, FLAC, E-AC-3, AC-4, MPEG-H (4)");
// These rows hold both plain numbers and FourCCs; the count makes no difference between them.
static_assert(sizeof(codec_wav_tags) / sizeof(AVCodecTag) == 34 + 1, "wave rows");
static_assert(sizeof(ff_mp4_obj_type) / sizeof(AVCodecTag) == 28 + 1, "object type rows");

namespace {

// ASCII only: other byte values, the C library's locale included, stay as they are.
unsigned int UpperByte(unsigned int byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

// Compares two tags byte by byte, folding ASCII letters to upper case. 'avc1' equals 'AVC1'
// because the digit passes through UpperByte unchanged, while 'avc1' and 'avc2' differ in their
// last byte.
bool SameIgnoringCase(unsigned int a, unsigned int b) {
    // Shifts of 0, 8, 16 and 24 visit all four bytes, starting with the lowest, which holds a
    // FourCC's first character.
    for (int shift = 0; shift < 32; shift += 8)
        if (UpperByte((a >> shift) & 0xFF) != UpperByte((b >> shift) & 0xFF)) return false;
    return true;
}

}  // namespace

// Makes two complete passes, so an exact match further down beats a case-insensitive one higher
// up. This matters for plain numbers as well, since their bytes are folded like letters: in
// codec_wav_tags, 0x0075 folds to 0x0055, and a single folding pass would stop at the CODEC_ID_MP3
// row instead of reaching 50036.
extern "C" MP4_CODEC_EXPORT CodecID codec_get_id(const AVCodecTag* tags, unsigned int tag) {
    if (!tags) return CODEC_ID_NONE;
    // The loop tests the id and not the tag, so the end row is never compared and a tag of 0
    // cannot match it.
    for (const AVCodecTag* row = tags; row->id != CODEC_ID_NONE; ++row)
        if (row->tag == tag) return row->id;
    // Reached only when no tag is identical; 'AVC1' in the video table, for example, finds the
    // 'avc1' row here.
    for (const AVCodecTag* row = tags; row->id != CODEC_ID_NONE; ++row)
        if (SameIgnoringCase(row->tag, tag)) return row->id;
    // Also the result for a null table, so a caller cannot tell a missing table from an unknown
    // tag.
    return CODEC_ID_NONE;
}

// Row order decides which tag stands for a codec that has several: in the sound table
// CODEC_ID_PCM_S16LE gives 'sowt' and not 'lpcm', and in the video table CODEC_ID_HEVC gives
// 'hvc1' and not 'hev1'. Moving rows therefore changes this result even where codec_get_id would
// still return the same identifiers.
extern "C" MP4_CODEC_EXPORT unsigned int codec_get_tag(const AVCodecTag* tags, int id) {
    if (!tags) return 0;
    // An id of 0 ends up at the return below, because the loop stops at the end row before
    // comparing it.
    for (const AVCodecTag* row = tags; row->id != CODEC_ID_NONE; ++row)
        if (row->id == id) return row->tag;
    return 0;
}

// Works from the identifier alone and consults no table, so a codec added to the tables reports 0
// until it gets a case here. Byte order does not affect the width: the LE and BE forms of a format
// share a result.
extern "C" MP4_CODEC_EXPORT int av_get_bits_per_sample(CodecID id) {
    switch (id) {
        case 29:
        case 30:
        case CODEC_ID_PCM_S16LE:
        case CODEC_ID_PCM_S16BE: return 16;
        case CODEC_ID_PCM_S8:
        case CODEC_ID_PCM_U8:
        // Mu-law and A-law count as 8 bits, the size of the stored companded sample, not of the
        // wider sample it decodes to.
        case CODEC_ID_PCM_MULAW:
        case CODEC_ID_PCM_ALAW: return 8;
        // Some bare identifiers have widths below one byte, so dividing the result by 8 to get
        // bytes per sample would give 0 for them.
        case 21:
        case 80: return 4;
        case 53: return 2;
        case 56: return 3;
        case CODEC_ID_PCM_S24LE:
        case CODEC_ID_PCM_S24BE:
        case 50046:
        case 50047:
        case 50048: return 24;
        case CODEC_ID_PCM_S32LE:
        case CODEC_ID_PCM_S32BE:
        case 50049:
        case 50050: return 32;
        // Covers CODEC_ID_NONE too, so the result of a failed codec_get_id can be passed in
        // directly. Named ADPCM identifiers such as CODEC_ID_ADPCM_MS also end here, so a caller
        // must check for 0 before dividing by the width.
        default: return 0;
    }
}
