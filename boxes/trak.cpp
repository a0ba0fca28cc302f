#include "boxes/trak.h"

#include "boxes/tref.h"
#include "boxes/udta.h"

#include <algorithm>
#include <cstring>

#include "boxes/box_header.h"
#include "boxes/build_track.h"
#include "boxes/child_slot.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/st3d.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stts.h"
#include "boxes/time_units.h"
#include "boxes/tkhd.h"
#include "host/zor_log.h"
#include "io/big_endian.h"

namespace {

const long long kEditListHeader = 16;    // elst size, type, version and flags, entry count
const unsigned int kEditBytes = 12;      // version 0: segment duration, media time, media rate
const unsigned int kWideEditBytes = 20;  // version 1: 64-bit duration and media time, media rate

}  // namespace

BoxTRAK::BoxTRAK() = default;
BoxTRAK::~BoxTRAK() = default;

void BoxTRAK::Clear() {
    m_pTKHD.reset();
    m_pMDIA.reset();
}

int BoxTRAK::GetTrackID() const { return m_pTKHD ? m_pTKHD->GetTrackID() : 0; }

int BoxTRAK::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;
    if (size < 4) return Report(context, ReadFailure::kTooShort, "too short for a track");
    Clear();
    m_vListedEdits.clear();
    m_bHasChapterTrack = false;
    m_nChapterTrackID = 0;

    int ok = ReadChildren(reader, size, context);
    if (ok && !m_pMDIA) ok = Report(context, ReadFailure::kMissingChild, "no mdia");

    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track) {
        ZorLogEx(L"BoxTRAK LINE: 173: pTrack = context->GetCurrentTrack() !;pTrack == NULL");
        return ok;
    }
    BuildTrack(*this, track);
    m_dwCodec = track->m_dwCodec;
    if (m_vListedEdits.empty()) return ok;

    // The edits still decide the track's length. Segment durations are summed as signed values.
    m_llEditDuration = 0;
    for (const tagElstItem& edit : m_vListedEdits)
        m_llEditDuration = AddTicks(m_llEditDuration, edit.m_llSegmentDuration);
    const bool lastRunsToEnd = LastRunsToEnd(m_vListedEdits);
    // A single edit that starts the media at 0 changes nothing and is no edit list. The
    // walk plays the list from this box, which then holds it instead of the listed copy.
    if (m_vListedEdits.size() > 1 || m_vListedEdits[0].m_llMediaTime != 0) {
        m_bHasEdits = 1;
        track->m_bHasEdits = 1;
        track->m_vEdits = m_vListedEdits;
        m_vEdits = std::move(m_vListedEdits);
        m_vListedEdits.clear();
        // Edits that replay media deliver no more samples than the file could hold.
        m_llReplayBudget = track->m_llReplayBudget = context->m_llFileSampleBudget;
    }
    track->m_nMovieTimescale = context->GetTimescale();
    // Without a movie timescale the edit total cannot be converted: the media duration stays.
    if (track->m_nMovieTimescale <= 0) return ok;
    const long long editTotal = ConvertTicks(m_llEditDuration, track->m_nMovieTimescale, track->m_nTimescale);
    // A last edit of duration 0 plays the media to its end: the track lasts the edits
    // before it and then the whole media (a composition delay the edit skips shifts the
    // pictures, it does not shorten them).
    track->m_llDuration = lastRunsToEnd ? AddTicks(editTotal, track->m_llDuration) : editTotal;
    return ok;
}

BoxBase::ChildResult BoxTRAK::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    switch (type) {
        case FourCC("tkhd"):
            if (!m_pTKHD) m_pTKHD = std::make_unique<BoxTKHD>();
            return Status(m_pTKHD->ReadData(reader, payload, context));
        case FourCC("mdia"): return Status(ReplaceAndRead(m_pMDIA, reader, payload, context));
        case FourCC("edts"): return ReadEdits(reader, payload, context);
        case FourCC("udta"): {
            // Listed only: the text slots are the movie's.
            BoxUDTA tags;
            tags.m_pTags = &m_stTags;
            tags.m_bFillSlots = false;
            tags.ReadData(reader, payload, context);
            return kChildRead;
        }
        case FourCC("tref"): {
            // Only the chapter reference is kept, for the facts; playback uses none.
            BoxTREF references;
            references.ReadData(reader, payload, context);
            if (!references.m_vChapterTracks.empty()) {
                m_bHasChapterTrack = true;
                m_nChapterTrackID = references.m_vChapterTracks.front();
            }
            return kChildRead;
        }
        case FourCC("uuid"): {
            // The V1 XML is a few hundred bytes; a larger box is not read.
            const long long kMaxSphericalXml = 64 * 1024;
            if (!ChildUuid() || std::memcmp(ChildUuid(), kSphericalXmlUuid, 16) != 0 || payload <= 0 ||
                payload > kMaxSphericalXml)
                return kChildSkipped;
            BoxPayload box(reader, payload);
            ReadSphericalXml(box.BlockUpTo(payload), &m_stSphericalXml);
            return kChildRead;
        }
        default: return kChildSkipped;
    }
}

// The edit list is the elst child of edts; its version says whether its entries hold
// 32-bit or 64-bit durations and media times.
BoxBase::ChildResult BoxTRAK::ReadEdits(mmStreamReader* reader, long long payload, Mp4Context* context) {
    if (payload <= 0) return kChildSkipped;

    BoxPayload edts(reader, payload);
    BoxHeader header;
    // Other children of edts are stepped over; the first edit list is read.
    while (ReadBoxHeader(&edts, edts.Left(), &header) && !header.Has(kHeaderTooSmall)) {
        BoxPayload child(&edts, std::min(header.DeclaredPayload(), edts.Left()));
        if (header.type == FourCC("elst")) {
            ReadEditList(child, context);
            break;
        }
    }
    if (context) m_nMovieTimescale = context->GetTimescale();
    return kChildRead;
}

void BoxTRAK::ReadEditList(BoxPayload& elst, Mp4Context* context) {
    if (elst.Left() < kEditListHeader - 8) return;
    const bool wide = elst.GetByte() == 1;
    elst.Skip(3);                                     // flags
    int declared = static_cast<int>(elst.GetBe32());  // top bit set: no entries
    const unsigned int entryBytes = wide ? kWideEditBytes : kEditBytes;

    // The count is the file's claim: read only the entries that lie inside the box and
    // inside the stream.
    unsigned int entries =
        declared > 0 ? RowsThatFit(static_cast<unsigned int>(declared), elst.BytesLeft(), entryBytes) : 0;
    if (context) entries = context->RowsTheFileHolds(entries);

    // Read as bytes first: only entries that actually arrive are kept.
    std::vector<unsigned char> rows = elst.BlockUpTo(static_cast<long long>(entries) * entryBytes);
    entries = static_cast<unsigned int>(rows.size() / entryBytes);
    if (context) context->KeepRows(entries);
    // No reserve: a track may hold thousands of edts boxes, and reserving each one's
    // entries on top of the list would copy the whole list again for every box.
    for (unsigned int i = 0; i < entries; ++i) {
        const unsigned char* row = rows.data() + static_cast<size_t>(i) * entryBytes;
        tagElstItem edit;
        if (wide) {
            edit.m_llSegmentDuration = static_cast<long long>(Be64At(row));
            edit.m_llMediaTime = static_cast<long long>(Be64At(row + 8));
            edit.m_nMediaRate = Be32At(row + 16);
        } else {
            edit.m_llSegmentDuration = static_cast<int>(Be32At(row));
            edit.m_llMediaTime = static_cast<int>(Be32At(row + 4));
            edit.m_nMediaRate = Be32At(row + 8);
        }
        m_vListedEdits.push_back(edit);
    }
}

BoxSTBL* BoxTRAK::Tables() const {
    if (!m_pMDIA || !m_pMDIA->m_pMINF) return nullptr;
    return m_pMDIA->m_pMINF->m_pSTBL.get();
}

int BoxTRAK::GetTimescale() const { return m_pMDIA ? m_pMDIA->GetTimescale() : 1; }
