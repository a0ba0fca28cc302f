#include "boxes/wave.h"

#include <algorithm>

#include "boxes/alac.h"
#include "boxes/extra_data.h"

int BoxWAVE::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0 || !context) return 0;
    BoxPayload payload(reader, size);
    Mp4Context::TRACK* track = context->GetCurrentTrack();
    if (!track) return 1;
    if (track->m_dwCodec == FourCC("QDM2")) {
        // The decoder wants the whole box, header included: the header of the payload read.
        unsigned char header[8];
        WriteBoxHeader(header, static_cast<unsigned int>(std::min<long long>(size + 8, 0xFFFFFFFF)), "wave");
        StoreExtraData(track, payload, context->KeepBytes(payload.Left()), header, sizeof(header));
        return 1;
    }
    // The atoms end with an 8-byte terminator (size 8, type 0), which the loop passes over.
    ReadChildren(&payload, size, context);
    return 1;
}

BoxBase::ChildResult BoxWAVE::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (payload < 0) return kChildSkipped;
    Mp4Context::TRACK* track = context->GetCurrentTrack();
    if (type == FourCC("enda")) {
        // frma names the format the entry already has; enda says whether the samples
        // of a 24- or 32-bit PCM track are little-endian.
        if (payload < 2) return kChildSkipped;
        bool littleEndian = reader->GetBe16() != 0;
        if (littleEndian && track->m_dwCodec == FourCC("in32")) track->m_dwCodec = FourCC("23ni");
        if (littleEndian && track->m_dwCodec == FourCC("in24")) track->m_dwCodec = FourCC("42ni");
        return kChildRead;
    }
    if (type == FourCC("esds")) {
        m_pESDS = std::make_unique<BoxESDS>();
        m_pESDS->ReadData(reader, payload, context);
        return kChildRead;
    }
    if (type == FourCC("alac")) {
        BoxALAC().ReadData(reader, payload, context);
        return kChildRead;
    }
    return kChildSkipped;
}
