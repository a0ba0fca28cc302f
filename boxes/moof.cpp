/*
 * Collects a movie fragment's header, track fragments and protection systems for a later merge.
 * ReadData walks the payload and ReadChild stores what it finds; the movie's sample tables are not
 * touched here.
 */
#include "boxes/moof.h"

#include <algorithm>

// The context, when given, only learns why a box fails.
int BoxMOOF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    return ReadChildren(reader, size, context);
}

BoxBase::ChildResult BoxMOOF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    if (type == FourCC("mfhd")) {
        // A repeated mfhd is read into the same object.
        if (!m_pMFHD) m_pMFHD = std::make_unique<BoxMFHD>();
        return Status(m_pMFHD->ReadData(reader, payload, context));
    }
    if (type == FourCC("traf")) {
        auto traf = std::make_unique<BoxTRAF>();
        // Stored only once it has read successfully, so a failed track fragment never enters the
        // list.
        if (!traf->ReadData(reader, payload, context)) return kChildFailed;
        m_vTRAF.push_back(std::move(traf));
        return kChildRead;
    }
    if (type == FourCC("pssh") && payload >= 0) {
        BoxPayload box(reader, payload);
        // Steps back over the 8 bytes of size and type: a payload at 1008 gives 1000.
        const long long offset = box.Start() - 8;
        ProtectionSystem system;
        // The count is tested first, so no block is read once the list is full. A pssh that is not
        // kept does not fail the fragment.
        if (m_vProtectionSystems.size() < kMaxProtectionSystems &&
            ReadProtectionSystem(box.BlockUpTo(std::min(payload, 4096LL)), &system)) {
            system.dwPlace = FourCC("moof");
            system.llOffset = offset;
            m_vProtectionSystems.push_back(std::move(system));
        }
        return kChildRead;
    }
    return kChildSkipped;
}
