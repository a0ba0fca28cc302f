/*
 * Walks the children of a sinf box and keeps what they say about the entry's protection. ReadData
 * passes the payload to ReadChildren, and ReadChild stores the fields of frma and schm directly,
 * while for schi it searches a buffered copy for the encryption defaults.
 */
#include "boxes/sinf.h"

#include <algorithm>

#include "io/big_endian.h"

int BoxSINF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    return ReadChildren(reader, size, context);
}

BoxBase::ChildResult BoxSINF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context*) {
    if (type == FourCC("frma") && payload >= 4) {
        m_bHasOriginalFormat = true;
        m_dwOriginalFormat = reader->GetLe32();
        return kChildRead;
    }
    if (type == FourCC("schm") && payload >= 8) {
        reader->Skip(4);  // version and flags
        m_bHasScheme = true;
        m_dwScheme = reader->GetLe32();
        m_nSchemeVersion = reader->GetBe32();  // the URI is not used
        return kChildRead;
    }
    if (type == FourCC("schi")) {
        // Its tenc holds the defaults of the samples' encryption.
        BoxPayload info(reader, payload);
        // At most 4096 bytes are searched, so a tenc that ends beyond them is not taken.
        std::vector<unsigned char> children = info.BlockUpTo(std::min(payload, 4096LL));
        for (size_t at = 0; at + 8 <= children.size();) {
            const size_t size = Be32At(&children[at]);
            // A size below 8 would not cover the child's own header, and 0 would keep the loop in
            // place forever.
            if (size < 8 || size > children.size() - at) break;
            if (FourCCBytes(children[at + 4], children[at + 5], children[at + 6], children[at + 7]) == FourCC("tenc"))
                ReadTrackEncryption(std::vector<unsigned char>(children.begin() + static_cast<long>(at + 8),
                                                               children.begin() + static_cast<long>(at + size)),
                                    &m_stEncryption);
            at += size;
        }
        return kChildRead;
    }
    return kChildSkipped;
}
