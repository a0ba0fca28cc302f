#include "boxes/moov.h"

#include <algorithm>

#include "boxes/box_header.h"
#include "boxes/child_slot.h"
#include "boxes/cmov.h"
#include "boxes/limits.h"
#include "boxes/meta.h"
#include "boxes/mvex.h"
#include "boxes/mvhd.h"
#include "boxes/protection.h"
#include "boxes/trak.h"
#include "boxes/udta.h"

BoxMOOV::BoxMOOV() = default;
BoxMOOV::~BoxMOOV() = default;

void BoxMOOV::Clear() {
    m_pMVHD.reset();
    m_mapTracks.clear();
    m_vReplacedTracks.clear();
    m_pMVEX.reset();
    m_pUDTA.reset();
}

int BoxMOOV::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader) return 0;

    // A compressed movie header reads its inflated moov through this same object: each
    // reading keeps its own longest edit total.
    long long outerLongest = m_llLongestEdits;
    m_llLongestEdits = -1;
    int ok = ReadChildren(reader, size, context);
    // Edit lists decide the movie length: the longest edit total of the tracks replaces the
    // movie header's duration, also where it is shorter (hosts have always seen this length).
    if (m_llLongestEdits > 0 && context) context->SetDuration(m_llLongestEdits);
    m_llLongestEdits = outerLongest;

    if (ok && !m_pMVHD) ok = Report(context, ReadFailure::kMissingChild, "no mvhd");
    if (ok && m_mapTracks.empty()) ok = Report(context, ReadFailure::kNoTrack, "no track with a track ID");
    return ok;
}

BoxBase::ChildResult BoxMOOV::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    switch (type) {
        case FourCC("mvhd"): return Status(ReplaceAndRead(m_pMVHD, reader, payload, context));
        case FourCC("trak"): return ReadTrack(reader, payload, context);
        case FourCC("udta"):
            if (!m_pUDTA) m_pUDTA = std::make_unique<BoxUDTA>();
            return Status(m_pUDTA->ReadData(reader, payload, context));
        case FourCC("cmov"): return ReadCompressedMovie(reader, payload, context);
        case FourCC("meta"):
        case FourCC("pssh"): ReadMovieExtra(type, reader, payload, context); return kChildRead;
        case FourCC("mvex"):
            // Fragment defaults belong to no track: read without a context.
            if (!m_pMVEX) m_pMVEX = std::make_unique<BoxMVEX>();
            return Status(m_pMVEX->ReadData(reader, payload, nullptr));
        default: return kChildSkipped;
    }
}

BoxBase::ChildResult BoxMOOV::ReadTrack(mmStreamReader* reader, long long payload, Mp4Context* context) {
    auto track = std::make_unique<BoxTRAK>();
    int ok = track->ReadData(reader, payload, context);
    // Counted even for a track that failed or that has no ID.
    if (track->m_llEditDuration > 0 && track->m_llEditDuration > m_llLongestEdits)
        m_llLongestEdits = track->m_llEditDuration;

    // A later track with the same ID takes the entry; a track without an ID is dropped.
    int trackID = track->GetTrackID();
    if (trackID != 0) {
        std::unique_ptr<BoxTRAK>& slot = m_mapTracks[trackID];
        // An earlier track record of that ID still delivers its sound from these tables.
        if (slot) m_vReplacedTracks.push_back(std::move(slot));
        slot = std::move(track);
    }
    return Status(ok);
}

// The inflated movie header is read by this same object, into the same context; its
// own result does not count, the compressed box's does.
BoxBase::ChildResult BoxMOOV::ReadCompressedMovie(mmStreamReader* reader, long long payload, Mp4Context* context) {
    if (m_nCmovDepth >= kMaxCompressedMovieNesting) {
        Report(context, ReadFailure::kCompressedHeader, "a compressed movie header inside a compressed one");
        return kChildFailed;
    }
    BoxCMOV compressed;
    int ok = compressed.ReadData(reader, payload, context);
    if (context) context->m_bCompressedMovie = true;
    if (ok && compressed.HasMOOVDataStream()) {
        mmStreamReader* inflated = compressed.GetMOOVDataStream();
        const long long inflatedBytes = inflated->GetSize();
        BoxHeader inner;
        // The inflated bytes are a movie box; anything else holds no movie to read.
        if (!ReadBoxHeader(inflated, inflatedBytes, &inner) || inner.type != FourCC("moov")) {
            // Noted: the movie box fails next for want of the header's mvhd and tracks.
            Report(context, ReadFailure::kCompressedHeader, "the inflated movie header is no moov box");
            return Status(ok);
        }
        const long long innerPayload = std::min(inner.size, inflatedBytes) - inner.headerSize;
        ++m_nCmovDepth;
        if (context) ++context->m_nInflatedDepth;
        ReadData(inflated, innerPayload, context);
        if (context) --context->m_nInflatedDepth;
        --m_nCmovDepth;
    }
    return Status(ok);
}

// The movie's own meta (QuickTime's keyed items) and protection system headers: listed
// for the facts, never in the text slots.
void BoxMOOV::ReadMovieExtra(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context) {
    if (!context || payload < 0) return;
    const bool inflated = context->m_nInflatedDepth > 0;
    if (type == FourCC("meta")) {
        BoxMeta meta;
        meta.m_bFillSlots = false;
        meta.ReadData(reader, payload, context);
        return;
    }
    BoxPayload box(reader, payload);
    const long long start = inflated ? -1 : box.Start();
    if (type == FourCC("pssh")) {
        ProtectionSystem system;
        if (context->m_vProtectionSystems.size() < kMaxProtectionSystems &&
            ReadProtectionSystem(box.BlockUpTo(std::min(payload, 4096LL)), &system)) {
            system.dwPlace = FourCC("moov");
            system.llOffset = start >= 0 ? start - 8 : -1;
            context->m_vProtectionSystems.push_back(std::move(system));
        }
    }
}
