#include "boxes/esds.h"

#include "boxes/audio_specific_config.h"
#include "boxes/extra_data.h"
#include "codecs/codec_tags.h"

namespace {

const int kTagESDescriptor = 3;
const int kTagDecoderConfig = 4;
const int kTagDecoderSpecificInfo = 5;

// Object type indications whose decoder-specific information is an AudioSpecificConfig:
// MPEG-4 audio, and the three MPEG-2 AAC profiles.
const unsigned int kObjectTypeAac = 0x40;
const unsigned int kObjectTypeMpeg2AacFirst = 0x66;
const unsigned int kObjectTypeMpeg2AacLast = 0x68;

// Object type, stream type, buffer size (24 bits), maximum and average bit rate.
const long long kDecoderConfigFields = 1 + 1 + 3 + 4 + 4;

}  // namespace

bool IsAacObjectType(unsigned int objectType) {
    return objectType == kObjectTypeAac ||
           (objectType >= kObjectTypeMpeg2AacFirst && objectType <= kObjectTypeMpeg2AacLast);
}

int MPEG4ReadDescr(mmStreamReader* reader, int* tag, int* headerLength, long long maxHeaderBytes) {
    *tag = 0;
    *headerLength = 0;
    if (maxHeaderBytes < 1) return 0;
    *tag = static_cast<int>(reader->GetByte());
    *headerLength = 1;
    int length = 0;
    for (int i = 0; i < 4 && *headerLength < maxHeaderBytes; ++i) {
        unsigned int b = reader->GetByte();
        length = (length << 7) | static_cast<int>(b & 0x7F);
        ++*headerLength;
        if (!(b & 0x80)) break;
    }
    return length;
}

int BoxESDS::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0) return 0;
    BoxPayload payload(reader, size);
    ReadDescriptors(payload, context);
    return 1;
}

// Reads the descriptors in their usual fixed order (ES, decoder configuration,
// decoder-specific information). Every field is read only when it lies inside the box;
// reading stops at the first one that does not.
void BoxESDS::ReadDescriptors(BoxPayload& payload, Mp4Context* context) {
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    auto fits = [&](long long bytes) { return bytes <= payload.Left(); };

    if (!fits(4)) return;
    payload.Skip(4);  // version and flags

    int tag = 0;
    int header = 0;
    MPEG4ReadDescr(&payload, &tag, &header, payload.Left());
    // The ES descriptor: ES id and flags. Anything else is passed over by 2 bytes.
    long long esFields = tag == kTagESDescriptor ? 3 : 2;
    if (!fits(esFields)) return;
    payload.Skip(esFields);

    MPEG4ReadDescr(&payload, &tag, &header, payload.Left());
    if (tag != kTagDecoderConfig || !fits(kDecoderConfigFields)) return;
    unsigned int objectType = payload.GetByte();
    payload.Skip(kDecoderConfigFields - 1);

    if (track) {
        track->m_nObjectType = objectType;
        switch (codec_get_id(ff_mp4_obj_type, objectType)) {
            case CODEC_ID_MP3: track->m_dwCodec = FourCC("MP3 "); break;
            case CODEC_ID_MPEG2VIDEO: track->m_dwCodec = FourCC("MP2V"); break;
            case CODEC_ID_MPEG1VIDEO: track->m_dwCodec = FourCC("MP1V"); break;
            default: break;
        }
    }

    int length = MPEG4ReadDescr(&payload, &tag, &header, payload.Left());
    // A length beyond the box is a damaged descriptor: no configuration rather than
    // a truncated one. The SL configuration after it is left to the payload.
    if (tag == kTagDecoderSpecificInfo && track && fits(length)) {
        long long stored = StoreExtraData(track, payload, context->KeepBytes(length));
        // AAC writers for MP4 put 2 in the sample entry whatever the stream holds; the
        // AudioSpecificConfig names the real layout. Only what arrived is looked at.
        if (IsAacObjectType(objectType) && stored == length && track->m_pExtraData[0]) {
            AacConfigFacts facts =
                ReadAacConfig(track->m_pExtraData[0].get(), static_cast<size_t>(track->m_nExtraDataSize[0]));
            track->m_nAudioObjectType = facts.objectType;
            if (facts.channels > 0) track->m_nConfigChannels = facts.channels;
            if (facts.bitsPerSample > 0) track->m_nConfigBitsPerSample = facts.bitsPerSample;
            // Signalled SBR doubles the output rate. Without signalling a decoder may
            // still find SBR in the stream (implicit SBR): an entry that says twice the
            // core rate is then right, and the configuration names no rate of its own.
            if (facts.extensionRate > 0)
                track->m_nConfigSampleRate = facts.extensionRate;
            else if (facts.bitsPerSample > 0)  // ALS: its own configuration's rate
                track->m_nConfigSampleRate = facts.sampleRate;
            else if (facts.sampleRate > 0 && track->m_nSampleRate != 2 * facts.sampleRate)
                track->m_nConfigSampleRate = facts.sampleRate;
        }
    }
}
