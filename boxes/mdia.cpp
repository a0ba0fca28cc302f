/*
 * Reads a track's media container by handing each known child to its own box object. ReadData has
 * the payload walked, ReadChild picks the object by type, and once the walk succeeds the media
 * header, handler and media information must all be there. An extended language tag is optional
 * and is copied out of a temporary box.
 */
#include "boxes/mdia.h"

#include "boxes/child_slot.h"
#include "boxes/elng.h"
#include "boxes/hdlr.h"
#include "boxes/mdhd.h"
#include "boxes/minf.h"

// Defined here, not in the header, because destroying the unique_ptr members needs the complete
// child types.
BoxMDIA::BoxMDIA() = default;
BoxMDIA::~BoxMDIA() = default;

void BoxMDIA::Clear() {
    m_pMDHD.reset();
    m_pHDLR.reset();
    m_pMINF.reset();
}

// The fallback of 1 can be divided by, but a media header that stores 0 still yields 0.
int BoxMDIA::GetTimescale() const { return m_pMDHD ? m_pMDHD->GetTimescale() : 1; }

int BoxMDIA::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || !context) return 0;
    if (size < 4) return Report(context, ReadFailure::kTooShort, "too short for a media box");
    int ok = ReadChildren(reader, size, context);
    // Checked only after a successful walk, so a child's own failure is not replaced by a
    // missing-child report.
    if (ok && !m_pMDHD) return Report(context, ReadFailure::kMissingChild, "no mdhd");
    if (ok && !m_pHDLR) return Report(context, ReadFailure::kMissingChild, "no hdlr");
    if (ok && !m_pMINF) return Report(context, ReadFailure::kMissingChild, "no minf");
    return ok;
}

BoxBase::ChildResult BoxMDIA::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    switch (type) {
        case FourCC("mdhd"): return Status(ReplaceAndRead(m_pMDHD, reader, payload, context));
        case FourCC("hdlr"): return Status(ReplaceAndRead(m_pHDLR, reader, payload, context));
        case FourCC("minf"): return Status(ReplaceAndRead(m_pMINF, reader, payload, context));
        case FourCC("elng"): {
            BoxELNG language;
            // The result is ignored on purpose of control flow: an elng without a tag neither
            // fails the container nor clears an earlier tag.
            language.ReadData(reader, payload, context);
            if (language.m_bHasTag) {
                m_bHasExtendedLanguage = true;
                m_szExtendedLanguage = language.m_szLanguage;
            }
            return kChildRead;
        }
        default: return kChildSkipped;
    }
}
