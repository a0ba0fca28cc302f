#include "boxes/trak.h"

#include <algorithm>
#include <limits>

#include "boxes/child_slot.h"
#include "boxes/mdia.h"
#include "boxes/tkhd.h"
#include "host/zor_log.h"

namespace {

const long long kEditListHeader = 16;  // elst size, type, version and flags, entry count
const unsigned int kEditBytes = 12;    // segment duration, media time, media rate

// value * numerator / denominator, truncating, without overflow (the result is held to
// the 64-bit range). False when the denominator is 0: there is no answer.
bool ScaleTime(long long value, long long numerator, long long denominator, long long* result) {
    if (denominator == 0) return false;
    __int128 scaled = static_cast<__int128>(value) * numerator / denominator;
    scaled = std::min<__int128>(scaled, std::numeric_limits<long long>::max());
    scaled = std::max<__int128>(scaled, std::numeric_limits<long long>::min());
    *result = static_cast<long long>(scaled);
    return true;
}

}  // namespace

BoxTRAK::~BoxTRAK() { Clear(); }

void BoxTRAK::Clear() {
    delete m_pTKHD;
    delete m_pMDIA;
    m_pTKHD = nullptr;
    m_pMDIA = nullptr;
    if (m_pSample) delete[] m_pSample->m_pBuffer;
    delete m_pSample;
    m_pSample = nullptr;
}

int BoxTRAK::GetTrackID() const { return m_pTKHD ? m_pTKHD->GetTrackID() : 0; }

int BoxTRAK::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 4) return 0;
    Clear();
    m_vListedEdits.clear();

    int ok = ReadChildren(reader, size, context);
    if (ok && !m_pMDIA) ok = 0;

    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track) {
        ZorLogEx(L"BoxTRAK LINE: 173: pTrack = context->GetCurrentTrack() !;pTrack == NULL");
        return ok;
    }
    m_dwCodec = track->m_dwCodec;
    if (m_vListedEdits.empty()) return ok;

    // A single edit that starts the media at 0 changes nothing and is no edit list.
    if (m_vListedEdits.size() > 1 || m_vListedEdits[0].m_nMediaTime != 0) {
        m_bHasEdits = 1;
        m_vEdits = m_vListedEdits;
        track->m_bHasEdits = 1;
        track->m_vEdits = m_vListedEdits;
    }
    // The edits still decide the track's length.
    track->m_nMovieTimescale = context->GetTimescale();
    m_llEditDuration = 0;
    for (const tagElstItem& edit : m_vListedEdits) m_llEditDuration += static_cast<int>(edit.m_nSegmentDuration);
    // Without a movie timescale the edit total cannot be converted: the media duration stays.
    ScaleTime(m_llEditDuration, track->m_nTimescale, track->m_nMovieTimescale, &track->m_llDuration);
    return ok;
}

BoxBase::ChildResult BoxTRAK::ReadChild(unsigned int type, mmStreamReader* reader, long long payload,
                                        Mp4Context* context) {
    switch (type) {
        case FourCC("tkhd"):
            if (!m_pTKHD) m_pTKHD = new BoxTKHD();
            return Status(m_pTKHD->ReadData(reader, payload, context));
        case FourCC("mdia"): return Status(ReplaceAndRead(m_pMDIA, reader, payload, context));
        case FourCC("edts"): return ReadEdits(reader, payload, context);
        case FourCC("tref"): return kChildSkipped;  // track references are not used
        default: return kChildSkipped;
    }
}

// The edit list is the first child of edts; its entries are always 32-bit.
BoxBase::ChildResult BoxTRAK::ReadEdits(mmStreamReader* reader, long long payload, Mp4Context* context) {
    if (payload <= 0) return kChildSkipped;

    long long consumed = 0;
    if (payload >= kEditListHeader) {
        reader->GetBe32();  // elst size and type, not examined
        reader->GetLe32();
        reader->Skip(4);    // version and flags
        int declared = static_cast<int>(reader->GetBe32());  // top bit set: no entries
        consumed = kEditListHeader;

        // The count is the file's claim: read only the entries that lie inside the edts
        // payload and inside the stream.
        long long room = payload - consumed;
        long long streamSize = reader->GetSize();
        if (streamSize > 0) room = std::min(room, streamSize - reader->GetPos());
        unsigned int entries = declared > 0 ? RowsThatFit(static_cast<unsigned int>(declared), room, kEditBytes) : 0;

        m_vListedEdits.reserve(m_vListedEdits.size() + entries);
        for (unsigned int i = 0; i < entries; ++i) {
            tagElstItem edit;
            edit.m_nSegmentDuration = reader->GetBe32();
            edit.m_nMediaTime = static_cast<int>(reader->GetBe32());
            edit.m_nMediaRate = reader->GetBe32();
            m_vListedEdits.push_back(edit);
        }
        consumed += static_cast<long long>(entries) * kEditBytes;
    }
    reader->Skip(payload - consumed);
    if (context) m_nMovieTimescale = context->GetTimescale();
    return kChildRead;
}
