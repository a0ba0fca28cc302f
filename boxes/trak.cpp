#include "boxes/trak.h"

#include <algorithm>

#include "boxes/child_slot.h"
#include "boxes/mdia.h"
#include "boxes/time_units.h"
#include "boxes/tkhd.h"
#include "host/zor_log.h"

namespace {

const long long kEditListHeader = 16;   // elst size, type, version and flags, entry count
const unsigned int kEditBytes = 12;     // version 0: segment duration, media time, media rate
const unsigned int kWideEditBytes = 20;  // version 1: 64-bit duration and media time, media rate

// Segment durations are summed as signed values.
long long SegmentDuration(const tagElstItem& edit) { return edit.m_llSegmentDuration; }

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
    m_nFactsEdit = -1;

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
    if (m_vListedEdits.size() > 1 || m_vListedEdits[0].m_llMediaTime != 0) {
        m_bHasEdits = 1;
        m_vEdits = m_vListedEdits;
        track->m_bHasEdits = 1;
        track->m_vEdits = m_vListedEdits;
    }
    // The edits still decide the track's length.
    track->m_nMovieTimescale = context->GetTimescale();
    m_llEditDuration = 0;
    for (const tagElstItem& edit : m_vListedEdits) m_llEditDuration = AddTicks(m_llEditDuration, SegmentDuration(edit));
    // Without a movie timescale the edit total cannot be converted: the media duration stays.
    if (track->m_nMovieTimescale > 0)
        track->m_llDuration = ConvertTicks(m_llEditDuration, track->m_nMovieTimescale, track->m_nTimescale);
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

// The edit list is the first child of edts; its version says whether its entries
// hold 32-bit or 64-bit durations and media times.
BoxBase::ChildResult BoxTRAK::ReadEdits(mmStreamReader* reader, long long payload, Mp4Context* context) {
    if (payload <= 0) return kChildSkipped;

    long long consumed = 0;
    if (payload >= kEditListHeader) {
        reader->GetBe32();  // elst size and type, not examined
        reader->GetLe32();
        const bool wide = reader->GetByte() == 1;
        reader->Skip(3);  // flags
        int declared = static_cast<int>(reader->GetBe32());  // top bit set: no entries
        consumed = kEditListHeader;
        const unsigned int entryBytes = wide ? kWideEditBytes : kEditBytes;

        // The count is the file's claim: read only the entries that lie inside the edts
        // payload and inside the stream.
        long long room = payload - consumed;
        long long streamSize = reader->GetSize();
        if (streamSize > 0) room = std::min(room, streamSize - reader->GetPos());
        unsigned int entries = declared > 0 ? RowsThatFit(static_cast<unsigned int>(declared), room, entryBytes) : 0;

        // Read as bytes first: only entries that actually arrive are kept.
        std::vector<unsigned char> rows = ReadUpTo(reader, static_cast<long long>(entries) * entryBytes);
        consumed += static_cast<long long>(rows.size());
        entries = static_cast<unsigned int>(rows.size() / entryBytes);
        auto be32 = [&rows](size_t at) {
            return static_cast<unsigned int>(rows[at]) << 24 | rows[at + 1] << 16 | rows[at + 2] << 8 | rows[at + 3];
        };
        auto be64 = [&be32](size_t at) { return static_cast<unsigned long long>(be32(at)) << 32 | be32(at + 4); };
        m_vListedEdits.reserve(m_vListedEdits.size() + entries);
        for (unsigned int i = 0; i < entries; ++i) {
            size_t row = static_cast<size_t>(i) * entryBytes;
            tagElstItem edit;
            if (wide) {
                edit.m_llSegmentDuration = static_cast<long long>(be64(row));
                edit.m_llMediaTime = static_cast<long long>(be64(row + 8));
                edit.m_nMediaRate = be32(row + 16);
            } else {
                edit.m_llSegmentDuration = static_cast<int>(be32(row));
                edit.m_llMediaTime = static_cast<int>(be32(row + 4));
                edit.m_nMediaRate = be32(row + 8);
            }
            m_vListedEdits.push_back(edit);
        }
    }
    reader->Skip(payload - consumed);
    if (context) m_nMovieTimescale = context->GetTimescale();
    return kChildRead;
}

const std::vector<long long>& BoxTRAK::EditStarts() {
    if (m_vEditStarts.size() != m_vEdits.size()) {
        m_vEditStarts.clear();
        m_vEditStarts.reserve(m_vEdits.size());
        long long start = 0;
        for (const tagElstItem& edit : m_vEdits) {
            m_vEditStarts.push_back(start);
            start = AddTicks(start, SegmentDuration(edit));
        }
    }
    return m_vEditStarts;
}

int BoxTRAK::ReadyToDemux() { return Ready(false); }

int BoxTRAK::ReadyToSeek() { return Ready(true); }

int BoxTRAK::Ready(bool anyHandler) {
    if (!m_pTKHD || !m_pMDIA) return 0;
    if (m_pSample) delete[] m_pSample->m_pBuffer;
    delete m_pSample;
    m_pSample = new SAMPLE(0);
    m_pSample->m_nTrackID = GetTrackID();
    // Back at the first sample means back at the first edit too; otherwise a restarted
    // track that had played all its edits would never deliver again.
    m_nCurEdit = 0;
    return anyHandler ? m_pMDIA->ReadyTables(m_pSample) : m_pMDIA->ReadyToDemux(m_pSample);
}

int BoxTRAK::GetSampleInfo(SAMPLE* s) {
    if (!s || !m_pMDIA) return 0;
    s->m_nTrackID = GetTrackID();
    s->m_dwCodec = m_dwCodec;
    if (!m_bHasEdits) return m_pMDIA->GetSampleInfo(s);

    int r = m_pMDIA->GetSampleInfo(s);
    int timescale = m_pMDIA->GetTimescale();
    int editCount = static_cast<int>(m_vEdits.size());
    if (m_nCurEdit < 0 || m_nCurEdit >= editCount) return 0;

    // Find the edit that holds the current sample. The cursor only moves forward, so a
    // call costs nothing beyond the edits it passes.
    for (;;) {
        const tagElstItem& edit = m_vEdits[m_nCurEdit];
        if (r && edit.m_llMediaTime != -1) {
            // Whole seconds into the edit against the edit's whole seconds: a sample stays
            // in an edit until it lies a full second beyond its end. A timescale of 0 or
            // less counts as 0 seconds, so such a track stays in its edit.
            long long secondsIn = ConvertTicks(SubTicks(s->m_llTime, edit.m_llMediaTime), timescale, 1);
            ReadyEditFacts(timescale);
            if (secondsIn <= m_llFactsEditSeconds) break;
        }
        if (++m_nCurEdit >= editCount) return 0;
        const tagElstItem& next = m_vEdits[m_nCurEdit];
        if (next.m_llMediaTime == -1) continue;  // an empty edit holds no sample
        m_pMDIA->Seek(next.m_llMediaTime);
        r = m_pMDIA->GetSampleInfo(s);
    }

    const tagElstItem& edit = m_vEdits[m_nCurEdit];
    long long intoEdit = std::max(0LL, SubTicks(s->m_llTime, edit.m_llMediaTime));
    ReadyEditFacts(timescale);
    s->m_llTime = AddTicks(intoEdit, m_llFactsEditStart);
    return r;
}

void BoxTRAK::ReadyEditFacts(int timescale) {
    if (m_nFactsEdit == m_nCurEdit) return;
    m_llFactsEditSeconds = ConvertTicks(SegmentDuration(m_vEdits[m_nCurEdit]), m_nMovieTimescale, 1);
    m_llFactsEditStart = ConvertTicks(EditStarts()[m_nCurEdit], m_nMovieTimescale, timescale);
    m_nFactsEdit = m_nCurEdit;
}

int BoxTRAK::Next() { return m_pMDIA ? m_pMDIA->Next() : 0; }

long long BoxTRAK::Seek(long long time) {
    if (!m_pMDIA) return -1;
    int timescale = m_pMDIA->GetTimescale();
    long long target = FromHostTime(time, timescale);
    if (!m_bHasEdits || m_vEdits.empty()) return ToHostTime(m_pMDIA->Seek(target), timescale);

    // The edit in force at the target: the first that ends after it, else the last.
    const std::vector<long long>& starts = EditStarts();
    int last = static_cast<int>(m_vEdits.size()) - 1;
    m_nCurEdit = last;
    for (int k = 0; k < last; ++k) {
        long long end = AddTicks(starts[k], SegmentDuration(m_vEdits[k]));
        if (ConvertTicks(end, m_nMovieTimescale, timescale) > target) {
            m_nCurEdit = k;
            break;
        }
    }

    // Empty edits get no special treatment here; the next GetSampleInfo passes them.
    const tagElstItem& edit = m_vEdits[m_nCurEdit];
    long long editStart = ConvertTicks(starts[m_nCurEdit], m_nMovieTimescale, timescale);
    long long mediaTarget = std::max(0LL, AddTicks(SubTicks(target, editStart), edit.m_llMediaTime));
    long long reached = m_pMDIA->Seek(mediaTarget);
    long long intoEdit = std::max(0LL, SubTicks(reached, edit.m_llMediaTime));
    return ToHostTime(AddTicks(editStart, intoEdit), timescale);
}
