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
    m_vReadyTracks.clear();
    m_vWalk.clear();
    m_vWalkSamples.clear();
    m_bWalkValid = false;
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
    m_bEnd = 0;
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

BoxTRAK* BoxMOOV::ReadyTrack(int trackID) const {
    // Ready tracks are listed in the map's order, ascending IDs.
    if (!std::binary_search(m_vReadyTracks.begin(), m_vReadyTracks.end(), trackID)) return nullptr;
    auto found = m_mapTracks.find(trackID);
    return found == m_mapTracks.end() ? nullptr : found->second.get();
}

BoxTRAK* BoxMOOV::SeekableTrack(int trackID) {
    BoxTRAK* ready = ReadyTrack(trackID);
    if (ready) return ready;
    auto found = m_mapTracks.find(trackID);
    if (found == m_mapTracks.end()) return nullptr;
    // Text, hint and timecode tracks are never delivered, yet their tables answer a
    // seek like any other's.
    return found->second->ReadyToSeek() ? found->second.get() : nullptr;
}

int BoxMOOV::ReadyToDemux() {
    m_bWalkValid = false;
    if (!m_pMVHD || m_mapTracks.empty()) return 0;
    m_vReadyTracks.clear();
    for (auto& entry : m_mapTracks) {
        if (entry.second->ReadyToDemux()) m_vReadyTracks.push_back(entry.first);
    }
    return m_vReadyTracks.empty() ? 0 : 1;
}

bool BoxMOOV::ComesLater(const WalkEntry& a, const WalkEntry& b) {
    // Only a strictly smaller offset comes first: equal offsets go to the lower ID.
    return a.offset != b.offset ? a.offset > b.offset : a.place > b.place;
}

// Every ready track is asked for its current sample once; a track without one has
// none until a seek, which rebuilds the walk.
void BoxMOOV::RebuildWalk(const SAMPLE& record) {
    m_vWalk.clear();
    m_vWalkSamples.assign(m_vReadyTracks.size(), record);
    for (size_t place = 0; place < m_vReadyTracks.size(); ++place) {
        auto found = m_mapTracks.find(m_vReadyTracks[place]);
        if (found == m_mapTracks.end()) continue;
        WalkEntry entry{0, place, found->second.get(), 0};
        entry.result = entry.track->GetSampleInfo(&m_vWalkSamples[place]);
        if (entry.result == 0) continue;
        entry.offset = m_vWalkSamples[place].m_llOffset;
        m_vWalk.push_back(entry);
    }
    std::make_heap(m_vWalk.begin(), m_vWalk.end(), ComesLater);
    m_bWalkValid = true;
}

// Restores the heap after its first entry changed: the entry moves down past every
// child that comes before it.
void BoxMOOV::SiftDownFirst() {
    const size_t count = m_vWalk.size();
    const WalkEntry moving = m_vWalk[0];
    size_t at = 0;
    for (;;) {
        size_t child = 2 * at + 1;
        if (child >= count) break;
        if (child + 1 < count && ComesLater(m_vWalk[child], m_vWalk[child + 1])) ++child;
        if (!ComesLater(moving, m_vWalk[child])) break;
        m_vWalk[at] = m_vWalk[child];
        at = child;
    }
    m_vWalk[at] = moving;
}

int BoxMOOV::GetNextSampleInfo(SAMPLE* s) {
    if (m_bEnd || !s) return 0;
    if (!m_bWalkValid) RebuildWalk(*s);
    if (m_vWalk.empty()) return 0;

    // The first entry of the heap is the sample that lies first in the file.
    WalkEntry& chosen = m_vWalk.front();
    SAMPLE& sample = m_vWalkSamples[chosen.place];
    const int result = chosen.result;
    *s = sample;  // the caller's record keeps its own buffer

    if (!chosen.track->Next()) {
        m_bEnd = 1;
        return result;
    }
    chosen.result = chosen.track->GetSampleInfo(&sample);
    if (chosen.result != 0) {
        chosen.offset = sample.m_llOffset;
        SiftDownFirst();
    } else {
        std::pop_heap(m_vWalk.begin(), m_vWalk.end(), ComesLater);
        m_vWalk.pop_back();
    }
    return result;
}

int BoxMOOV::GetNextSampleInfo(SAMPLE* s, int trackID) {
    BoxTRAK* track = ReadyTrack(trackID);
    if (!s || !track) return 0;
    if (m_bEnd) return 0;
    int r = track->GetSampleInfo(s);
    m_bWalkValid = false;  // the track moves on without the walk
    if (!track->Next()) m_bEnd = 1;
    return r;
}

long long BoxMOOV::Seek(long long time, int trackID, int /*mode*/) {
    m_bWalkValid = false;
    if (time == 0) {
        // Time 0 restarts every track, not only the one named.
        ReadyToDemux();
        m_bEnd = 0;
        // A track whose tables are incomplete cannot be seeked.
        BoxTRAK* track = SeekableTrack(trackID);
        if (!track) return -1;
        return track->m_bHasEdits ? track->Seek(0) : 0;
    }
    BoxTRAK* track = SeekableTrack(trackID);
    if (!track) return -1;
    m_bEnd = 0;
    return track->Seek(time);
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
