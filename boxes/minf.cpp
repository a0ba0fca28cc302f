/*
 * Reads the media information container by passing each known child to its own box object.
 * ReadData starts the walk and ReadChild picks the slot by type; other types are skipped. Only the
 * sample tables are required, so a track without media headers or data information still reads.
 */
#include "boxes/minf.h"

#include "boxes/child_slot.h"
#include "boxes/media_headers.h"
#include "boxes/stbl.h"

// The child types are complete here, as the unique_ptr members' destruction requires.
BoxMINF::BoxMINF() = default;
BoxMINF::~BoxMINF() = default;

void BoxMINF::Clear() {
    m_pVMHD.reset();
    m_pSMHD.reset();
    m_pDINF.reset();
    m_pSTBL.reset();
}

int BoxMINF::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || !context || size <= 0) return 0;
    int ok = ReadChildren(reader, size, context);
    // A walk that already failed keeps its own result.
    if (ok && !m_pSTBL) return Report(context, ReadFailure::kMissingChild, "no stbl");
    return ok;
}

BoxBase::ChildResult BoxMINF::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    switch (type) {
        case FourCC("vmhd"): return Status(ReplaceAndRead(m_pVMHD, reader, payload, context));
        case FourCC("smhd"): return Status(ReplaceAndRead(m_pSMHD, reader, payload, context));
        case FourCC("dinf"): return Status(ReplaceAndRead(m_pDINF, reader, payload, context));
        case FourCC("stbl"): return Status(ReplaceAndRead(m_pSTBL, reader, payload, context));
        default: return kChildSkipped;
    }
}
