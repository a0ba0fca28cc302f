// The file probe: opens a file with a demux instance of its own and describes it in a
// file-information record, one program with a stream per video and sound track.
#include "info/file_probe.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>
#include <utility>

#include "boxes/esds.h"
#include "boxes/stream_facts.h"
#include "codecs/codec_tags.h"
#include "demux/host_codes.h"
#include "demux/kept_open.h"
#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "io/fourcc.h"
#include "io/text.h"

namespace {

const double kFrameRateCeiling = 100.0;
const double kFrameRateReplacement = 15.0;
const unsigned int kAudioObjectTypeAls = 36;
// The byte rate of sound without a depth of its own (AAC, MP3 ...) is that of 16-bit
// decoded samples, as hosts have always been told.
const int kDecodedBitsPerSample = 16;

struct DisplayName {
    unsigned int fourcc;
    const wchar_t* name;
};

const DisplayName kDisplayNames[] = {
    {FourCC("QDMC"), L"QDesign Music 2"},
    {FourCC("qdm2"), L"QDesign Music 2"},
    {FourCC("QDM2"), L"QDesign Music 2"},
    {FourCC("SVQ1"), L"Sorenson Video v1"},
    {FourCC("svq1"), L"Sorenson Video v1"},
    {FourCC("SVQ3"), L"Sorenson Video v3"},
    {FourCC("svq3"), L"Sorenson Video v3"},
    {FourCC("MP3 "), L"MPEG-1 Audio Layer 3"},
    {FourCCBytes('m', 's', 0x00, 0x55), L"MPEG-1 Audio Layer 3"},
    {FourCC("AAC "), L"AAC"},
    {FourCC("mp4a"), L"AAC"},
    {FourCCBytes('m', 's', 0x00, 0x11), L"ADPCM_IMA_WAV AUDIO Decoder"},
    {FourCC("avc1"), L"H.264"},
    {FourCC("H264"), L"H.264"},
    {FourCC("H263"), L"H.263"},
    {FourCC("s263"), L"H.263"},
    {FourCC("ac-3"), L"AC3"},
    {FourCC("IMA4"), L"IMA-4 ADPCM"},
    {FourCC("ima4"), L"IMA-4 ADPCM"},
    {FourCC("cvid"), L"Cinepak"},
    {FourCC("CVID"), L"Cinepak"},
    {FourCC("MP2V"), L"MP2V"},
    {FourCC("XVID"), L"mpeg4"},
    {FourCC("Xvid"), L"mpeg4"},
    {FourCC("xvid"), L"mpeg4"},
    {FourCC("mp4v"), L"mpeg4"},
    {FourCC("ULAW"), L"u-law"},
    {FourCC("ulaw"), L"u-law"},
    {FourCC("alac"), L"Apple Lossless Audio Coding"},
    {FourCC("samr"), L"amr-nb"},
    {FourCC("damr"), L"amr-nb"},
    {FourCC("drmi"), L"DRM Protected Video"},
    {FourCC("drms"), L"DRM Protected Audio"},
    {FourCC("sowt"), L"PCM"},
    {FourCC("in24"), L"PCM 24-bit"},
    {FourCC("42ni"), L"PCM 24-bit"},
    {FourCC("in32"), L"PCM 32-bit"},
    {FourCC("23ni"), L"PCM 32-bit"},
    {FourCC("fl32"), L"PCM 32-bit float"},
    {FourCC("fl64"), L"PCM 64-bit float"},
    {FourCC("alaw"), L"A-law"},
    {FourCC("hvc1"), L"HEVC"},
    {FourCC("hev1"), L"HEVC"},
    {FourCC("av01"), L"AV1"},
    {FourCC("vp09"), L"VP9"},
    {FourCC("Opus"), L"Opus"},
    {FourCC("fLaC"), L"FLAC"},
    {FourCC("ec-3"), L"E-AC-3"},
    {FourCC("ac-4"), L"AC-4"},
    {FourCC("mha1"), L"MPEG-H 3D Audio"},
    {FourCC("mha2"), L"MPEG-H 3D Audio"},
    {FourCC("mhm1"), L"MPEG-H 3D Audio"},
    {FourCC("mhm2"), L"MPEG-H 3D Audio"},
};

// Looks in the table above first, then maps the code to a codec id through the video or sound tag
// table and names a few ids. The result is never null: a code that neither step knows gives
// "Unknown", so callers can copy it unchecked.
const wchar_t* DisplayNameOf(unsigned int fourcc, bool video) {
    for (const DisplayName& row : kDisplayNames)
        if (row.fourcc == fourcc) return row.name;
    switch (codec_get_id(video ? codec_movvideo_tags : codec_movaudio_tags, fourcc)) {
        case CODEC_ID_DVVIDEO: return L"DV (Digital Video)";
        case CODEC_ID_MP3: return L"MPEG-1 Audio Layer 3";
        case CODEC_ID_PCM_U8: return L"PCM U8";
        case CODEC_ID_PCM_S16BE: return L"PCM 16 Big Ending";
        default: return L"Unknown";
    }
}

// Codecs an mp4a entry's esds names other than AAC and MPEG audio (whose entries change
// codec when read).
const wchar_t* ObjectTypeName(unsigned int objectType) {
    switch (objectType) {
        case 0xA5: return L"AC3";
        case 0xA6: return L"E-AC-3";
        case 0xA9: return L"DTS";
        case 0xAA: return L"DTS-HD High Resolution";
        case 0xAB: return L"DTS-HD Master Audio";
        case 0xAC: return L"DTS Express";
        case 0xAD: return L"Opus";
        case 0xDD: return L"Vorbis";
        case 0xE1: return L"QCELP";
        default: return L"Unknown";
    }
}

// The name of the codec as its configuration and frames say, where one sample-entry
// format serves several: an mp4a entry may hold AAC, ALS or another codec altogether,
// an MPEG audio entry any of the three layers.
const wchar_t* CodecNameOf(const Mp4Context::TRACK* track, bool video) {
    unsigned int format = StreamFormat(*track);
    if (!video && format == FourCC("mp4a") && track->m_nObjectType != 0) {
        if (!IsAacObjectType(track->m_nObjectType)) return ObjectTypeName(track->m_nObjectType);
        if (track->m_nAudioObjectType == kAudioObjectTypeAls) return L"MPEG-4 ALS";
    }
    if (!video && track->m_nMpegAudioLayer == 1) return L"MPEG-1 Audio Layer 1";
    if (!video && track->m_nMpegAudioLayer == 2) return L"MPEG-1 Audio Layer 2";
    return DisplayNameOf(format, video);
}

// Cuts text that does not fit: with N = 4, "HEVC" becomes "HEV". wcsncpy writes no terminator when
// the source fills the room it was given, hence the explicit zero in the last place. The text must
// not be null.
template <size_t N>
void CopyText(wchar_t (&target)[N], const wchar_t* text) {
    std::wcsncpy(target, text, N - 1);
    target[N - 1] = L'\0';
}

// An encrypted stream keeps its codec's code and name; its description says that the
// blocks are encrypted, and by which scheme ("cenc", "cbcs" ...) when the file names one.
void DescribeProtection(StreamInfo* stream, const Mp4Context::TRACK* track) {
    wchar_t text[128];
    unsigned int scheme = track->m_dwProtectionScheme;
    if (scheme != 0) {
        wchar_t name[5] = {};
        // The scheme's first character sits in the lowest byte, so for "cenc" the shifts 0, 8, 16
        // and 24 give c, e, n, c. The fifth element stays zero and ends the string.
        for (int i = 0; i < 4; ++i) name[i] = static_cast<wchar_t>((scheme >> (8 * i)) & 0xFF);
        std::swprintf(text, 128, L"%ls, encrypted (%ls)", stream->szName, name);
    } else {
        std::swprintf(text, 128, L"%ls, encrypted", stream->szName);
    }
    CopyText(stream->szDescription, text);
}

// The compressor name (UTF-8, at most 32 bytes, up to its first zero), or the display
// name of the codec when it is empty.
void NameStream(StreamInfo* stream, const Mp4Context::TRACK* track, bool video) {
    wchar_t work[2048] = {};
    size_t length = 0;
    while (length < sizeof(track->m_szCompressor) && track->m_szCompressor[length]) ++length;
    UTF8toW(reinterpret_cast<const char*>(track->m_szCompressor), static_cast<int>(length), work, 2047, false);
    CopyText(stream->szName, work);
    if (stream->szName[0] == L'\0') CopyText(stream->szName, CodecNameOf(track, video));
    CopyText(stream->szDescription, stream->szName);
    if (IsEncrypted(*track)) DescribeProtection(stream, track);
}

// Length in seconds, from a duration counted in timescale units: 450000 units at a timescale of
// 90000 give 5.0.
double TrackLength(const Mp4Context::TRACK* track) {
    if (track->m_nTimescale == 0) return 0.0;  // no timescale: no length
    return static_cast<double>(track->m_llDuration) / static_cast<double>(track->m_nTimescale);
}

// Lets the caller pass on the result of GetExtraData without testing it for null first.
void ReleaseExtraData(MEDIA_EXTRA_DATA* record) {
    if (record) FreeExtraData(record);
}

}  // namespace

// Tries each start from 0 to size - 4, so the read at i + 3 stays inside the buffer; a buffer of 4
// bytes gets exactly one try. Null or shorter input gives 0. The comparison is case sensitive.
int bSearchQCEL(const unsigned char* data, int size) {
    if (!data || size <= 3) return 0;
    for (int i = 0; i < size - 3; ++i) {
        if (data[i] != 0x51) continue;
        if ((data[i + 1] == 0x63 && data[i + 2] == 0x65 && data[i + 3] == 0x6C) ||
            (data[i + 1] == 0x4C && data[i + 2] == 0x43 && data[i + 3] == 0x4D))
            return 1;
    }
    return 0;
}

MEDIA_FILE_INFO* GetFileInfo(STREAM_READER reader) {
    // A file probed before is not opened after this probe.
    DropKeptOpen();
    auto opened = std::make_unique<Mp4Demux>();
    Mp4Demux& demux = *opened;
    if (!demux.Init(reader, DEMUX_STYLE_DEFAULT) || !demux.GetContext()) {
        demux.Destroy();
        return nullptr;
    }
    Mp4Context* context = demux.GetContext();
    demux.ReadFactsFromFirstSamples();
    MEDIA_FILE_INFO* info = MFICreate();
    if (!info) {
        demux.Destroy();
        return nullptr;
    }

    if (const Mp4FileModeInfo* mode = GetFileModeInfo(context->GetFileMode())) {
        info->dwFourCC = mode->dwFourCC;
        CopyText(info->szFileName, mode->szFormatName);
        CopyText(info->szDescription, mode->szDescription);
    }
    info->dbMediaLength = context->GetTimescale() == 0 ? 0.0
                                                       : static_cast<double>(context->GetDuration()) /
                                                             static_cast<double>(context->GetTimescale());

    ProgramInfo* program = MFIAddProgram(info, 1, 0);
    if (!program) {  // the host ran out of memory: a record without streams
        demux.Destroy();
        return info;
    }
    for (int i = 0; i < context->GetTrackCount(); ++i) {
        Mp4Context::TRACK* track = context->GetTrackByIndex(i);
        bool video = track->m_dwHandler == FourCC("vide");
        if (!video && track->m_dwHandler != FourCC("soun")) continue;

        unsigned int code = HostCodecCode(StreamFormat(*track), video);
        StreamInfo* stream =
            MFIAddStream(program, video ? AV_STREAM_TYPE_VIDEO : AV_STREAM_TYPE_AUDIO, track->m_nTrackID, code);
        if (!stream) break;
        stream->dbLength = TrackLength(track);
        if (stream->dbLength > info->dbMediaLength) info->dbMediaLength = stream->dbLength;

        if (video) {
            stream->dwBitRate = static_cast<unsigned int>(track->m_nBitRate);
            // A track without samples has no frame rate.
            double rate = track->m_nRateDen == 0 ? (track->m_nRateNum == 0 ? 0.0 : INFINITY)
                                                 : static_cast<double>(track->m_nRateNum) / track->m_nRateDen;
            if (rate > kFrameRateCeiling) rate = kFrameRateReplacement;
            stream->stVideo.dbFrameRate = rate;
            stream->stVideo.nFrameCount = track->m_nSampleCount;
            stream->stVideo.nWidth = track->m_nWidth;
            stream->stVideo.nHeight = track->m_nHeight;
            stream->stVideo.nDepth = track->m_nDepth;
            stream->llStartPTS = 0;
            stream->llPTSOffset = 0;
            NameStream(stream, track, true);
            continue;
        }

        if (stream->dbLength == 0.0) {
            MFIEraseStream(program, AV_STREAM_TYPE_AUDIO, track->m_nTrackID);
            continue;
        }
        stream->dwBitRate = static_cast<unsigned int>(track->m_nBitRate);
        stream->stAudio.dbLength = stream->dbLength;
        stream->stAudio.nSampleRate = StreamSampleRate(*track, context->GetFileMode());
        stream->stAudio.nChannels = StreamChannels(*track, context->GetFileMode());
        stream->stAudio.nBitsPerSample = StreamBitsPerSample(*track);
        stream->llStartPTS = 0;
        stream->llPTSOffset = 0;
        program->dwTimeStampRefStreamID = stream->dwID;
        // Wraps like the host's 32-bit arithmetic instead of overflowing: unsigned 64-bit
        // products keep every low 32 bits a signed product would have.
        unsigned long long bytes =
            static_cast<unsigned long long>(stream->stAudio.nChannels) *
            static_cast<unsigned long long>(stream->stAudio.nSampleRate) *
            static_cast<unsigned long long>(stream->stAudio.nBitsPerSample > 0 ? stream->stAudio.nBitsPerSample
                                                                               : kDecodedBitsPerSample) /
            8;
        stream->stAudio.nAvgBytesPerSec = static_cast<int>(static_cast<unsigned int>(bytes));
        NameStream(stream, track, false);

        if (stream->dwFourCC == FourCC("AAC ")) {
            MEDIA_EXTRA_DATA* extra = demux.GetExtraData(stream->dwID);
            if (extra && extra->nDataSize[0] > 0 &&
                bSearchQCEL(extra->pData[0], static_cast<int>(extra->nDataSize[0]))) {
                stream->dwFourCC = FourCC("CELP");
                CopyText(stream->szName, L"QCELP AUDIO");
                CopyText(stream->szDescription, stream->szName);
                stream->stAudio.nChannels = 1;
            }
            ReleaseExtraData(extra);
        }
    }

    std::memcpy(info->szMeta, context->m_szMeta, sizeof(info->szMeta));
    if (reader.pfnGetSize) {
        // The size the open asked for: the stream's size is asked once per open.
        long long size = demux.GetFileSize();
        // A size whose bit count overflows 64 bits is held at the limit.
        long long bits = size > LLONG_MAX / 8 ? LLONG_MAX : size < LLONG_MIN / 8 ? LLONG_MIN : size * 8;
        double rate = static_cast<double>(bits) / info->dbMediaLength + 0.5;
        // Without a finite length there is no bit rate.
        info->dwBitrate = std::isfinite(rate) && rate >= -2147483648.0 && rate < 2147483648.0
                              ? static_cast<unsigned int>(static_cast<int>(rate))
                              : 0;
    }
    program->dbMediaLength = info->dbMediaLength;
    program->dwBitrate = info->dwBitrate;
    // Hosts open the file they probed right after: it is parsed once for both.
    demux.PrepareHandOver();
    KeepOpenForCreate(std::move(opened));
    return info;
}
