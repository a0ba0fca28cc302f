#include "boxes/stsd.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "boxes/alac.h"
#include "boxes/av1c.h"
#include "boxes/btrt.h"
#include "boxes/chan.h"
#include "boxes/chnl.h"
#include "boxes/clap.h"
#include "boxes/clli.h"
#include "boxes/colr.h"
#include "boxes/dac3.h"
#include "boxes/dec3.h"
#include "boxes/dfla.h"
#include "boxes/dops.h"
#include "boxes/dvcc.h"
#include "boxes/extra_data.h"
#include "boxes/fiel.h"
#include "boxes/hvcc.h"
#include "boxes/limits.h"
#include "boxes/mdcv.h"
#include "boxes/pasp.h"
#include "boxes/sample_descriptions.h"
#include "boxes/sinf.h"
#include "boxes/st3d.h"
#include "boxes/timed_entry.h"
#include "boxes/tmcd.h"
#include "boxes/vpcc.h"
#include "codecs/codec_tags.h"
#include "io/big_endian.h"
#include "io/text.h"

namespace {

// Version, flags and entry count, then the first entry's size field.
const long long kStsdHeaderBytes = 4 + 4 + 4;

// Sound descriptions, measured from the format field.
const long long kSoundV0Bytes = 32;
const long long kSoundV1Bytes = 48;
const long long kSoundV2Bytes = 68;

// The fixed part of a visual entry, measured from the format field.
const long long kVisualBytes = 82;

// Sorenson Video 3 configuration: the SMI payload goes behind a 90-byte image
// description head whose first four bytes name the codec.
const long long kSmiReadAhead = 1000;
const int kSvq3HeadBytes = 90;

// Bytes per frame of one IMA ADPCM channel in QuickTime: 64 samples in 34 bytes.
const int kIma4SamplesPerPacket = 64;
const int kIma4BytesPerChannel = 34;

// The boxes that describe a stream (colr, pasp, chan ...) are small; what lies past this
// is not read (an ICC profile's size is known from its box).
const long long kMaxDescriptionBox = 4096;

// Subtitle and metadata entries hold texts and key tables: what lies past this is not read.
const long long kMaxTimedEntry = 64 * 1024;
// Bytes of each sample description kept for its configuration: parameter sets of real
// files take a few hundred bytes, ICC profiles and the like a few KiB.
const long long kMaxDescriptionKept = 64 * 1024;

std::vector<unsigned char> DescriptionBytes(mmStreamReader* reader, long long payload) {
    BoxPayload box(reader, payload);
    return box.BlockUpTo(std::min(payload, kMaxDescriptionBox));
}

// An entry too short for its description: the track plays without what it would say.
// `size` counts from the format field, which is part of the entry's header.
int ShortEntry(Mp4Context* context, long long size, const std::string& description) {
    if (!context) return 1;
    context->m_Problems.Report(
        ReadFailure::kEntryTooShort,
        size <= 0 ? "holds no sample entry"
                  : "its first sample entry holds " + GroupedNumber(size + 4) + " bytes, too few for " + description);
    return 1;
}

bool HasCodePoints(const ColourDescription& colour) {
    return colour.dwType == FourCC("nclx") || colour.dwType == FourCC("nclc");
}

// The parts of a sample entry's description its boxes wrote.
enum : unsigned int {
    kDescribesColour = 1u << 0,
    kDescribesMastering = 1u << 1,
    kDescribesLight = 1u << 2,
    kDescribesAspect = 1u << 3,
    kDescribesAperture = 1u << 4,
    kDescribesFields = 1u << 5,
    kDescribesDolbyVision = 1u << 6,
    kDescribesSpherical = 1u << 7,
    kDescribesBitRate = 1u << 8,
    kDescribesLayout = 1u << 9,
};

bool IsFloatPcm(unsigned int format) { return format == FourCC("fl32") || format == FourCC("fl64"); }

}  // namespace

int BoxSTSD::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    if (size <= 0) return ReportNoFields(context, size, "a sample-description table");
    BoxPayload payload(reader, size);
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track) return 1;
    m_dwHandler = track->m_dwHandler;
    if (m_dwHandler == FourCC("MPEG"))
        return Report(context, ReadFailure::kUnreadHandler,
                      "describes the samples of an 'MPEG' track (an MPEG-1 system stream), which are not read");
    if (size < kStsdHeaderBytes) return 1;

    payload.Skip(4);    // version and flags
    payload.GetBe32();  // entry count: only the first entry is read
    long long entrySize = payload.GetBe32();
    if (entrySize == 0) entrySize = size - 8;
    // The entry reader is given the rest of the entry after its size field, never
    // more than the box holds.
    long long entryPayload = std::clamp(entrySize - 4, 0LL, payload.Left());
    if (entrySize - 4 > payload.Left())
        Report(context, ReadFailure::kTableClaimsMore,
               "its first sample entry claims " + GroupedNumber(entrySize) + " bytes, the box holds " +
                   GroupedNumber(payload.Left() + 4));

    if (m_dwHandler == FourCC("vide"))
        m_pEntry = std::make_unique<VisualSampleEntry>();
    else if (m_dwHandler == FourCC("soun"))
        m_pEntry = std::make_unique<AudioSampleEntry>();
    else if (m_dwHandler == FourCC("hint"))
        m_pEntry = std::make_unique<HintSampleEntry>();
    else if (m_dwHandler == FourCC("tmcd"))
        m_pEntry = std::make_unique<TimecodeSampleEntry>();
    else
        m_pEntry.reset();

    if (entryPayload >= 4) {
        // The format is known for every handler, also those without an entry reader;
        // the entry readers read it again.
        track->m_dwEntryFormat = payload.GetLe32();
        payload.Skip(-4);
    }
    if (m_pEntry) {
        m_pEntry->ReadData(&payload, entryPayload, context);
    } else if (TimedKindOf(track->m_dwEntryFormat) != TimedKind::kNone) {
        BoxPayload entry(&payload, entryPayload);
        ReadTimedEntry(entry.BlockUpTo(std::min(entryPayload, kMaxTimedEntry)), &track->m_stTimedEntry);
    }
    ReadDescriptions(payload, context);
    return 1;
}

// Every entry's format and configuration, the first one's again: the entry readers keep
// only what the track record needs of it.
void BoxSTSD::ReadDescriptions(BoxPayload& payload, Mp4Context* context) {
    m_vDescriptions.clear();
    payload.SetPos(payload.Start() + 4);
    unsigned int entries = RowsThatFit(payload.GetBe32(), payload.Left(), 8);
    if (context) entries = context->RowsTheFileHolds(entries);
    for (unsigned int i = 0; i < entries && payload.Left() >= 8; ++i) {
        long long entrySize = payload.GetBe32();
        if (entrySize == 0) entrySize = payload.Left() + 4;  // runs to the end of the box
        if (entrySize < 8) break;
        BoxPayload entry(&payload, entrySize - 4);
        long long kept = std::min(entry.Left(), kMaxDescriptionKept);
        if (context) kept = context->KeepBytes(kept);
        const std::vector<unsigned char> bytes = entry.BlockUpTo(kept);
        SampleDescription description = ParseSampleDescription(m_dwHandler, bytes.data(), bytes.size());
        // A configuration past the bytes kept is not found.
        description.bConfigCut = entry.Left() > 0 && description.dwConfig == 0;
        m_vDescriptions.push_back(std::move(description));
    }
    if (context) context->KeepRows(m_vDescriptions.size());
}

int BoxSTSD::AudioSampleEntry::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    BoxPayload payload(reader, size);
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track) return 1;
    if (size < kSoundV0Bytes) return ShortEntry(context, size, "a sound description");
    bool movMode = context->GetFileMode() == MP4_FILE_MODE_MOV;

    unsigned int format = payload.GetLe32();
    payload.Skip(6 + 2);  // reserved, data reference index
    unsigned int version = payload.GetBe16();
    payload.Skip(2 + 4);  // revision level, vendor
    int channels = static_cast<int>(payload.GetBe16());
    int sampleSize = static_cast<int>(payload.GetBe16());

    // PCM entries name the sample width by their size field as often as by their
    // format: move them to the format that matches the width.
    CodecID id = codec_get_id(codec_movaudio_tags, format);
    if (id == CODEC_ID_PCM_S16LE || id == CODEC_ID_PCM_S16BE) {
        if (sampleSize == 8) {
            id = CODEC_ID_PCM_S8;
            format = FourCC("sowt");
        } else if (sampleSize == 24) {
            id = CODEC_ID_PCM_S24BE;
            format = FourCC("in24");
        }
    } else if ((id == CODEC_ID_PCM_S8 || id == CODEC_ID_PCM_U8) && sampleSize == 16) {
        id = CODEC_ID_PCM_S16BE;
        format = FourCC("twos");
    }
    int bits = av_get_bits_per_sample(id);

    int compressionID = static_cast<short>(payload.GetBe16());
    payload.GetBe16();  // packet size, not used
    int sampleRate = static_cast<int>(payload.GetBe32() >> 16);
    if (format == FourCC("samr")) {
        channels = 1;
        bits = 16;
        sampleRate = 8000;
    }

    int samplesPerPacket = 0;
    int bytesPerFrame = 0;
    int bitsPerChannel = 0;  // version 2 only: the depth of uncompressed sound, else 0
    // A version whose fields do not fit the entry is read as version 0.
    if (version == 1 && size >= kSoundV1Bytes) {
        samplesPerPacket = static_cast<int>(payload.GetBe32());
        payload.GetBe32();  // bytes per packet, not used
        bytesPerFrame = static_cast<int>(payload.GetBe32());
        payload.Skip(4);  // bytes per sample
    } else if (version == 2 && size >= kSoundV2Bytes) {
        payload.Skip(4);  // size of the structure
        double rate = int2double(payload.GetBe64()) + 0.5;
        // A rate an int cannot hold is no rate at all.
        sampleRate = rate < 2147483647.0 ? static_cast<int>(rate) : 0;
        channels = static_cast<int>(payload.GetBe32());
        payload.Skip(4);  // constant
        unsigned int depth = payload.GetBe32();
        bitsPerChannel = depth <= 64 ? static_cast<int>(depth) : 0;
        payload.Skip(12);  // format flags, bytes and frames per packet
    }

    track->m_dwCodec = format;
    track->m_nChannels = m_nChannels = channels;
    track->m_nBitsPerSample = bits;
    track->m_nSampleRate = sampleRate;
    // The depth of uncompressed sound; compressed formats may put anything there.
    if (bitsPerChannel > 0 && (bits > 0 || IsFloatPcm(format))) track->m_nConfigBitsPerSample = bitsPerChannel;

    ReadExtension(payload, context);
    // The boxes after the first one: an esds or wave behind a chan atom, the protection
    // information of an encrypted entry.
    ReadChildren(&payload, payload.Left(), context);

    if (movMode) {
        if (format == FourCC("ima4")) {
            if (samplesPerPacket == 0) samplesPerPacket = kIma4SamplesPerPacket;
            if (bytesPerFrame == 0) {
                long long frame = static_cast<long long>(track->m_nChannels) * kIma4BytesPerChannel;
                bytesPerFrame = frame > 0 && frame <= 0x7FFFFFFF ? static_cast<int>(frame) : 0;
            }
        }
        track->m_nCompressionID = compressionID;
        track->m_nSamplesPerPacket = samplesPerPacket;
        track->m_nBytesPerFrame = bytesPerFrame;
    }
    return 1;
}

// The one extension box after the sound description. In QuickTime movies the wave (or
// chan) box need not start where the description ends, so the bytes are scanned for it
// in 4-byte steps.
void BoxSTSD::AudioSampleEntry::ReadExtension(BoxPayload& entry, Mp4Context* context) {
    const long long fromHeader = entry.Left();
    if (fromHeader < 8) return;
    long long childSize = entry.GetBe32();
    if (childSize == 0) childSize = fromHeader;
    unsigned int type = entry.GetLe32();

    if (context->GetFileMode() == MP4_FILE_MODE_MOV) {
        // The scan stops at the limit: an entry may claim gigabytes past the file's end.
        for (long long scanned = 0; entry.Left() > 4 && scanned + 4 < kMaxSoundExtensionScan &&
                                    type != FourCC("wave") && type != FourCC("chan");
             scanned += 4) {
            childSize = Be32OfType(type);  // the four bytes just read as a type were a size
            type = entry.GetLe32();
        }
        if (childSize == 0) childSize = entry.Left();
    }
    if (childSize < 8) return;  // no payload: nothing to read

    // The child never reaches past the entry, whatever it claims.
    const long long childPayload = std::min(childSize - 8, entry.Left());
    BoxPayload child(&entry, childPayload);
    ReadChild(type, &child, childPayload, context);
}

// The sound entry's extension boxes: the configuration, the QuickTime wave atom, the
// protection information. Their results are not examined.
BoxBase::ChildResult BoxSTSD::AudioSampleEntry::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                                          Mp4Context* context) {
    if (payload < 0) return kChildSkipped;
    if (type == FourCC("wave")) {
        m_pWAVE = std::make_unique<BoxWAVE>();
        m_pWAVE->ReadData(reader, payload, context);
    } else if (type == FourCC("esds")) {
        m_pESDS = std::make_unique<BoxESDS>();
        m_pESDS->ReadData(reader, payload, context);
    } else if (type == FourCC("alac")) {
        BoxALAC().ReadData(reader, payload, context);
    } else if (type == FourCC("dac3")) {
        BoxDAC3().ReadData(reader, payload, context);
    } else if (type == FourCC("dec3")) {
        BoxDEC3().ReadData(reader, payload, context);
    } else if (type == FourCC("dOps")) {
        BoxDOPS().ReadData(reader, payload, context);
    } else if (type == FourCC("dfLa")) {
        BoxDFLA().ReadData(reader, payload, context);
    } else if (type == FourCC("sinf")) {
        ReadProtection(reader, payload, context);
    } else if (type == FourCC("chan") || type == FourCC("chnl") || type == FourCC("btrt")) {
        ReadDescription(type, reader, payload);
    } else {
        return kChildSkipped;
    }
    return kChildRead;
}

int BoxSTSD::VisualSampleEntry::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    BoxPayload payload(reader, size);
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track) return 1;
    if (size < kVisualBytes) return ShortEntry(context, size, "a visual description");

    unsigned int format = payload.GetLe32();
    payload.Skip(8 + 16);  // reserved, data reference index, version, revision, vendor, quality
    int width = static_cast<int>(payload.GetBe16());
    int height = static_cast<int>(payload.GetBe16());
    payload.Skip(12);   // resolutions, data size
    payload.GetBe16();  // frame count, not used

    // The name is a Pascal string in 32 bytes, but some writers leave out the count
    // byte. The count itself is not applied: the padding is zeros in practice.
    unsigned char name[32] = {};
    unsigned int first = payload.GetByte();
    if (first < 32) {
        payload.GetData(name, 31);
    } else {
        name[0] = static_cast<unsigned char>(first);
        payload.GetData(name + 1, 31);
    }
    int depth = static_cast<int>(payload.GetBe16());
    payload.Skip(2);  // colour table id

    track->m_nWidth = width;
    track->m_nHeight = height;
    track->m_nDepth = depth;
    if (track->m_dwCodec == 0) track->m_dwCodec = format;
    std::memcpy(track->m_szCompressor, name, sizeof(name));

    ReadChildren(&payload, payload.Left(), context);
    return 1;
}

// SMI payload: four bytes, a 32-bit length n, then n bytes of sequence header. The
// decoder is handed "SVQ3", an image-description head left zero, and from byte 90 the
// payload from its start. Only what the box holds, and at most the 1000 bytes read
// ahead, is copied.
BoxBase::ChildResult BoxSTSD::VisualSampleEntry::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                                           Mp4Context* context) {
    if (payload < 0) return kChildSkipped;
    if (type == FourCC("avcC")) {
        m_pAVCC = std::make_unique<BoxAVCC>();
        m_pAVCC->ReadData(reader, payload, context);
    } else if (type == FourCC("hvcC")) {
        BoxHVCC().ReadData(reader, payload, context);
    } else if (type == FourCC("av1C")) {
        BoxAV1C().ReadData(reader, payload, context);
    } else if (type == FourCC("vpcC")) {
        BoxVPCC().ReadData(reader, payload, context);
    } else if (type == FourCC("sinf")) {
        ReadProtection(reader, payload, context);
    } else if (type == FourCC("esds")) {
        m_pESDS = std::make_unique<BoxESDS>();
        m_pESDS->ReadData(reader, payload, context);
    } else if (type == FourCC("SMI ")) {
        Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
        if (!track) return kChildSkipped;
        ReadSorensonConfig(reader, payload, track);
    } else if (!ReadPictureBox(type, reader, payload)) {
        return kChildSkipped;
    }
    return kChildRead;
}

void BoxSTSD::VisualSampleEntry::ReadSorensonConfig(mmStreamReader* reader, long long size, Mp4Context::TRACK* track) {
    long long wanted = std::min(size, kSmiReadAhead);
    std::vector<unsigned char> ahead(static_cast<size_t>(wanted));
    long long got = wanted > 0 ? reader->GetData(ahead.data(), static_cast<unsigned int>(wanted)) : 0;
    if (got > wanted) got = 0;  // a host error count, not bytes

    if (got >= 8) {
        unsigned long long n = Be32At(ahead.data() + 4);
        if (n > 0) {
            long long copied = std::min(static_cast<long long>(n) + 8, got);
            unsigned char* blob = track->MalocExtraData(0, kSvq3HeadBytes + static_cast<int>(copied));
            if (blob) {
                std::memcpy(blob, "SVQ3", 4);
                std::memcpy(blob + kSvq3HeadBytes, ahead.data(), static_cast<size_t>(copied));
                track->m_nExtraDataSize[0] = kSvq3HeadBytes + static_cast<int>(copied);
            }
        }
    }
}

// The boxes that describe the picture; false for other types.
bool BoxSTSD::VisualSampleEntry::ReadPictureBox(unsigned int type, mmStreamReader* reader, long long payload) {
    static const unsigned int kTypes[] = {
        FourCC("colr"), FourCC("mdcv"), FourCC("clli"), FourCC("SmDm"), FourCC("CoLL"), FourCC("pasp"), FourCC("clap"),
        FourCC("fiel"), FourCC("btrt"), FourCC("dvcC"), FourCC("dvvC"), FourCC("dvwC"), FourCC("st3d"), FourCC("sv3d")};
    if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) return false;
    ReadDescription(type, reader, payload);
    return true;
}

void BoxSTSD::BaseSampleEntry::ReadDescription(unsigned int type, mmStreamReader* reader, long long payload) {
    std::vector<unsigned char> bytes = DescriptionBytes(reader, payload);
    PictureFacts& picture = m_stPicture;
    if (type == FourCC("colr")) {
        // Writers may add a second colr (an ICC profile beside nclx): the code points win.
        if (!HasCodePoints(picture.stColour)) ReadColr(bytes, payload, &picture.stColour);
        m_nDescribed |= kDescribesColour;
    } else if (type == FourCC("mdcv")) {
        ReadMdcv(bytes, &picture.stMastering);
        m_nDescribed |= kDescribesMastering;
    } else if (type == FourCC("clli")) {
        ReadClli(bytes, &picture.stLight);
        m_nDescribed |= kDescribesLight;
    } else if (type == FourCC("SmDm") || type == FourCC("CoLL")) {
        // The ISO boxes win where an entry holds both forms.
        if (type == FourCC("SmDm") && !picture.stMastering.bPresent) ReadSmdm(bytes, &picture.stMastering);
        if (type == FourCC("CoLL") && !picture.stLight.bPresent) ReadColl(bytes, &picture.stLight);
        m_nDescribed |= type == FourCC("SmDm") ? kDescribesMastering : kDescribesLight;
    } else if (type == FourCC("pasp")) {
        ReadPasp(bytes, &picture.stAspect);
        m_nDescribed |= kDescribesAspect;
    } else if (type == FourCC("clap")) {
        ReadClap(bytes, &picture.stAperture);
        m_nDescribed |= kDescribesAperture;
    } else if (type == FourCC("fiel")) {
        ReadFiel(bytes, &picture.stFields);
        m_nDescribed |= kDescribesFields;
    } else if (type == FourCC("btrt")) {
        ReadBtrt(bytes, &m_stBitRateBox);
        m_nDescribed |= kDescribesBitRate;
    } else if (type == FourCC("st3d")) {
        ReadSt3d(bytes, &picture.stSpherical);
        m_nDescribed |= kDescribesSpherical;
    } else if (type == FourCC("sv3d")) {
        ReadSv3d(bytes, &picture.stSpherical);
        m_nDescribed |= kDescribesSpherical;
    } else if (type == FourCC("chan")) {
        ReadChan(bytes, &m_stBoxLayout);
        m_nDescribed |= kDescribesLayout;
    } else if (type == FourCC("chnl")) {
        ReadChnl(bytes, m_nChannels, &m_stBoxLayout);
        m_nDescribed |= kDescribesLayout;
    } else {
        ReadDolbyVision(type, bytes, &picture.stDolbyVision);
        m_nDescribed |= kDescribesDolbyVision;
    }
}

void BoxSTSD::BaseSampleEntry::ReadProtection(mmStreamReader* reader, long long payload, Mp4Context* context) {
    BoxSINF protection;
    protection.ReadData(reader, payload, context);
    if (protection.m_bHasOriginalFormat) {
        m_bHasOriginalFormat = true;
        m_dwOriginalFormat = protection.m_dwOriginalFormat;
    }
    if (protection.m_bHasScheme) {
        m_bHasProtectionScheme = true;
        m_dwProtectionScheme = protection.m_dwScheme;
        m_nSchemeVersion = protection.m_nSchemeVersion;
    }
    if (protection.m_stEncryption.bPresent) m_stEncryption = protection.m_stEncryption;
}

// What the entry's boxes wrote replaces the record's; a record keeps what an earlier
// track of its ID gave it where this entry says nothing, and colour code points it has.
void BoxSTSD::BaseSampleEntry::Describe(Mp4Context::TRACK* track) const {
    if (!track) return;
    PictureFacts& picture = track->m_stPicture;
    if ((m_nDescribed & kDescribesColour) && !HasCodePoints(picture.stColour)) picture.stColour = m_stPicture.stColour;
    if (m_nDescribed & kDescribesMastering) picture.stMastering = m_stPicture.stMastering;
    if (m_nDescribed & kDescribesLight) picture.stLight = m_stPicture.stLight;
    if (m_nDescribed & kDescribesAspect) picture.stAspect = m_stPicture.stAspect;
    if (m_nDescribed & kDescribesAperture) picture.stAperture = m_stPicture.stAperture;
    if (m_nDescribed & kDescribesFields) picture.stFields = m_stPicture.stFields;
    if (m_nDescribed & kDescribesDolbyVision) picture.stDolbyVision = m_stPicture.stDolbyVision;
    if (m_nDescribed & kDescribesSpherical) picture.stSpherical = m_stPicture.stSpherical;
    if (m_nDescribed & kDescribesBitRate) track->m_stBitRateBox = m_stBitRateBox;
    if (m_nDescribed & kDescribesLayout) track->m_stBoxLayout = m_stBoxLayout;
    if (m_bHasOriginalFormat) track->m_dwOriginalFormat = m_dwOriginalFormat;
    if (m_bHasProtectionScheme) {
        track->m_dwProtectionScheme = m_dwProtectionScheme;
        track->m_nSchemeVersion = m_nSchemeVersion;
    }
    if (m_stEncryption.bPresent) track->m_stEncryption = m_stEncryption;
    if (m_stTimecode.bPresent) track->m_stTimecode = m_stTimecode;
}
