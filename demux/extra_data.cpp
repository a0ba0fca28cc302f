// Codec configuration handed to the host: the blobs the sample descriptions stored, or
// a two-byte AAC configuration built from the sound parameters.
#include <cstdlib>
#include <cstring>

#include "boxes/esds.h"
#include "codecs/codec_tags.h"
#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "io/fourcc.h"

namespace {

// Maps a rate to an index by descending lower bounds, so that odd rates land on a neighbour: 44100
// is below 46009 but not below 37566, which gives 4. Anything under 9391, zero and negative rates
// included, gives 11.
int SamplingFrequencyIndex(int rate) {
    static const int kLowestRate[] = {92017, 75132, 55426, 46009, 37566, 27713, 23004, 18783, 13856, 11502, 9391};
    for (int index = 0; index < 11; ++index)
        if (rate >= kLowestRate[index]) return index;
    return 11;
}

// Sound codecs that carry no configuration of their own.
bool HasNoConfiguration(unsigned int codec) {
    static const unsigned int kCodecs[] = {FourCC("h263"),
                                           FourCC("d263"),
                                           FourCC("s263"),
                                           FourCC("svq3"),
                                           FourCC("qdm2"),
                                           FourCC("ac-3"),
                                           FourCC("ima4"),
                                           FourCC("in24"),
                                           FourCC("in32"),
                                           FourCC("42ni"),
                                           FourCC("23ni"),
                                           FourCC("cvid"),
                                           FourCC("jpeg"),
                                           FourCC("mjpa"),
                                           FourCC("mjpb"),
                                           FourCC("twos"),
                                           FourCC("sowt"),
                                           FourCC("damr"),
                                           FourCC("samr"),
                                           FourCC("ulaw"),
                                           FourCCBytes('m', 's', 0x00, 0x11),
                                           FourCCBytes('m', 's', 0x00, 0x55)};
    for (unsigned int c : kCodecs)
        if (c == codec) return true;
    return false;
}

// The record is cleared first, so a failed allocation leaves it empty instead of half filled. Five
// bytes are the most MakeAACExtraData writes; object type 0, passed here, uses two.
void StoreSynthesisedAAC(MEDIA_EXTRA_DATA* record, const Mp4Context::TRACK* track) {
    std::memset(record, 0, sizeof(*record));
    unsigned char* buffer = static_cast<unsigned char*>(ZorMalloc(5));
    if (!buffer) return;
    record->pData[0] = buffer;
    record->nDataSize[0] = MakeAACExtraData(buffer, 0, track->m_nSampleRate, track->m_nChannels);
}

}  // namespace

// The sign of objectType picks the form: zero or above writes two bytes, a negative one five, so
// `out` must have room for those. The stored type is the absolute value plus one. Type 0 at 44100
// Hz with 2 channels has index 4 and gives 0x0A 0x10.
int MakeAACExtraData(unsigned char* out, int objectType, int sampleRate, int channels) {
    int index = SamplingFrequencyIndex(sampleRate);
    // abs() of the most negative int is undefined; such an object type is not one anyway.
    unsigned int objectBits = objectType == -2147483647 - 1 ? 0u : static_cast<unsigned int>(std::abs(objectType)) + 1;
    // The four-bit index straddles two bytes: its upper three bits end this one, its lowest bit
    // starts the next.
    out[0] = static_cast<unsigned char>((objectBits << 3) | (static_cast<unsigned int>(index) >> 1));
    out[1] = static_cast<unsigned char>(((index & 1) << 7) | (static_cast<unsigned int>(channels) << 3));
    if (objectType >= 0) return 2;
    // The extension carries the index of twice the rate: 22050 doubles to 44100, index 4, and the
    // last byte becomes 0xA0. Doubling in 64 bits and clamping keeps a huge rate from overflowing
    // int.
    long long doubled = 2LL * sampleRate;
    int extensionIndex = SamplingFrequencyIndex(doubled > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(doubled));
    out[2] = 0x56;
    out[3] = 0xE5;
    out[4] = static_cast<unsigned char>(0x80 | (extensionIndex << 3));
    return 5;
}

// Returns null only without a context, a track or memory for the record; a track that has no
// configuration still gets a record. Stored blobs take precedence, and a configuration is built
// only for sound tracks without one in the first slot.
MEDIA_EXTRA_DATA* Mp4Demux::GetExtraData(unsigned int trackID) {
    if (!m_pContext) return nullptr;
    Mp4Context::TRACK* track = m_pContext->GetTrack(static_cast<int>(trackID));
    if (!track) return nullptr;
    MEDIA_EXTRA_DATA* record = MallocExtraData();
    if (!record) return nullptr;

    if (track->m_pExtraData[0]) {
        std::memset(record, 0, sizeof(*record));
        // Copying stops at the first empty slot, so the filled entries are contiguous from 0. Each
        // blob is duplicated, which keeps the record independent of the track's own buffers. If an
        // allocation fails, the blobs copied so far are still returned.
        for (int slot = 0; slot < 4 && track->m_pExtraData[slot] && track->m_nExtraDataSize[slot] > 0; ++slot) {
            int size = track->m_nExtraDataSize[slot];
            void* copy = ZorMalloc(static_cast<unsigned int>(size));
            if (!copy) break;
            std::memcpy(copy, track->m_pExtraData[slot].get(), static_cast<size_t>(size));
            record->pData[slot] = static_cast<unsigned char*>(copy);
            record->nDataSize[slot] = static_cast<unsigned int>(size);
        }
        return record;
    }
    if (track->m_dwHandler != FourCC("soun")) return record;
    // An esds that names another codec (AC-3, DTS ...) is no AAC stream to configure.
    if (track->m_nObjectType != 0 && !IsAacObjectType(track->m_nObjectType)) return record;
    // Object type 0 passes the check above, so an mp4a track that recorded none is treated as AAC.
    if (track->m_dwCodec == FourCC("mp4a")) {
        StoreSynthesisedAAC(record, track);
        return record;
    }
    if (HasNoConfiguration(track->m_dwCodec)) return record;
    // The lookup falls back to comparing letters without case, so codes that differ from a table
    // row only in case are recognised here too.
    switch (codec_get_id(codec_movaudio_tags, track->m_dwCodec)) {
        case CODEC_ID_MP3:
        case CODEC_ID_DVVIDEO:
        case CODEC_ID_PCM_U8:
        case CODEC_ID_MPEG2VIDEO: return record;
        default: break;
    }
    // Of the remaining codes only the AAC code itself gets a built configuration.
    if (track->m_dwCodec == FourCC("AAC ")) StoreSynthesisedAAC(record, track);
    return record;
}
