#include "boxes/wave.h"

#include "boxes/extra_data.h"
#include "boxes/limits.h"

int BoxWAVE::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size <= 0 || !context) return 0;
    Mp4Context::TRACK* track = context->GetCurrentTrack();
    if (!track) {
        reader->Skip(size);
        return 1;
    }
    if (track->m_dwCodec == FourCC("QDM2")) {
        // The decoder wants the box as it stands in the file, header included.
        reader->Skip(-8);
        long long stored = StoreExtraData(track, reader, size + 8);
        reader->Skip(size + 8 - stored);
        return 1;
    }
    if (size <= 8) {
        reader->Skip(size);
        return 1;
    }

    long long consumed = 0;
    // Bounded like the entry scan: a wave may claim far more than the file holds.
    while (consumed + 8 < size && consumed < kMaxSoundExtensionScan && !reader->IsEnd()) {
        reader->GetBe32();  // atom size: the atoms are walked in fixed steps instead
        unsigned int type = reader->GetLe32();
        if (type == FourCC("frma")) {
            reader->Skip(4);  // the original format, already known from the entry
            consumed += 12;
        } else if (type == FourCC("enda")) {
            consumed += 8;
            if (consumed + 2 <= size) {
                bool littleEndian = reader->GetBe16() != 0;
                consumed += 2;
                if (littleEndian && track->m_dwCodec == FourCC("in32")) track->m_dwCodec = FourCC("23ni");
                if (littleEndian && track->m_dwCodec == FourCC("in24")) track->m_dwCodec = FourCC("42ni");
            }
            break;
        } else {
            consumed += 8;
        }
    }
    reader->Skip(size - consumed);
    return 1;
}
