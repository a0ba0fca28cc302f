/*
 * Translates a sample-entry FourCC into the host's code in two stages: a fixed table is searched
 * first, then the shared codec tag tables catch further tags of four known codecs. A code that
 * neither stage knows comes back unchanged, so there is no failure value to test for. The result
 * depends on the two arguments alone, which lets Mp4Demux cache the last answer for sound and for
 * video.
 */
#include "demux/host_codes.h"

#include "codecs/codec_tags.h"
#include "io/fourcc.h"

namespace {

struct CodeRow {
    unsigned int fourcc;
    unsigned int host;
};

// Several codes may share one host code, but each source code needs a single row, since the search
// stops at the first match.
const CodeRow kHostCodes[] = {
    {FourCCBytes('m', 's', 0x00, 0x11), FourCC("PMIW")},
    {FourCCBytes('m', 's', 0x00, 0x55), FourCC("MP3 ")},
    {FourCC("in32"), FourCC("IN32")},
    {FourCC("in24"), FourCC("IN24")},
    {FourCC("23ni"), FourCC("23NI")},
    {FourCC("42ni"), FourCC("42NI")},
    {FourCC("qdm2"), FourCC("QDM2")},
    {FourCC("ac-3"), FourCC("AC3 ")},
    {FourCC("d263"), FourCC("H263")},
    {FourCC("h263"), FourCC("H263")},
    {FourCC("s263"), FourCC("H263")},
    {FourCC("svq3"), FourCC("SVQ3")},
    {FourCC("ima4"), FourCC("IMA4")},
    {FourCC("mp4a"), FourCC("AAC ")},
    {FourCC("mjpa"), FourCC("MJPG")},
    {FourCC("mjpb"), FourCC("MJPB")},
    {FourCC("cvid"), FourCC("CVID")},
    {FourCC("jpeg"), FourCC("JPEG")},
    {FourCC("damr"), FourCC("samr")},
    {FourCC("samr"), FourCC("samr")},
    {FourCC("twos"), FourCC("TWOS")},
    {FourCC("sowt"), FourCC("PCM ")},
    {FourCC("ulaw"), FourCC("ULAW")},
    // Codecs of today's writers; both HEVC entry forms are one codec to a decoder.
    {FourCC("hvc1"), FourCC("HEVC")},
    {FourCC("hev1"), FourCC("HEVC")},
    {FourCC("av01"), FourCC("AV01")},
    {FourCC("vp09"), FourCC("VP90")},
    {FourCC("Opus"), FourCC("OPUS")},
    {FourCC("fLaC"), FourCC("FLAC")},
    {FourCC("ec-3"), FourCC("EAC3")},
    {FourCC("ac-4"), FourCC("AC4 ")},
    {FourCC("mha1"), FourCC("MPGH")},
    {FourCC("mha2"), FourCC("MPGH")},
    {FourCC("mhm1"), FourCC("MPGH")},
    {FourCC("mhm2"), FourCC("MPGH")},
};

}  // namespace

// `video` does not affect the rows above: "jpeg" gives "JPEG" either way.
unsigned int HostCodecCode(unsigned int fourcc, bool video) {
    for (const CodeRow& row : kHostCodes)
        if (row.fourcc == fourcc) return row.host;
    switch (codec_get_id(video ? codec_movvideo_tags : codec_movaudio_tags, fourcc)) {
        case CODEC_ID_MP3: return FourCC("MP3 ");
        case CODEC_ID_DVVIDEO: return FourCC("DVSD");
        case CODEC_ID_PCM_U8: return FourCC("PCM8");
        case CODEC_ID_MPEG2VIDEO: return FourCC("MP2V");
        default: return fourcc;
    }
}
