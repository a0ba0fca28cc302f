#include "demux/sample_walk.h"

#include <algorithm>

#include "boxes/hdlr.h"
#include "boxes/mdia.h"
#include "boxes/moov.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stts.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"

TrackWalk::TrackWalk(const BoxTRAK& track) : EditList(track), m_Track(track) {}

int TrackWalk::Ready(bool anyHandler) {
    if (!m_Track.m_pTKHD || !m_Track.m_pMDIA) return 0;
    // Back at the first sample means back at the first edit too; otherwise a restarted
    // track that had played all its edits would never deliver again.
    RestartEdits();
    const BoxMDIA& media = *m_Track.m_pMDIA;
    if (!media.m_pHDLR) return 0;
    const unsigned int handler = media.m_pHDLR->GetHandlerType();
    // Hint, text and other tracks are not delivered.
    if (!anyHandler && handler != FourCC("vide") && handler != FourCC("soun")) return 0;
    BoxSTBL* tables = m_Track.Tables();
    if (!media.m_pMDHD || !tables || !tables->HasWalkTables()) return 0;
    m_nTrackID = m_Track.GetTrackID();
    m_dwCodec = m_Track.m_dwCodec;
    m_bVideo = media.m_pHDLR->IsVideo() ? 1 : 0;
    m_nTimescale = media.GetTimescale();
    m_pTables = tables;
    m_Rows = WalkTables(tables);
    m_Rows.Start(m_Cursor, tables->m_pSTTS->GetTotalSamples());
    FoldSingleEdit();
    return 1;
}

// The edit rule for the first edit to play media: a sample belongs to it while its whole
// seconds into the edit do not exceed the edit's whole seconds (a last edit of no
// duration holds every sample). In ticks: while the offset stays below the seconds
// after the edit's, counted in the media timescale.
void TrackWalk::FoldSingleEdit() {
    m_bSingleEdit = m_bHasEdits && m_vEdits.size() == 1 && m_vEdits[0].m_llMediaTime != -1;
    if (!m_bSingleEdit) return;
    m_llEditMediaTime = m_vEdits[0].m_llMediaTime;
    const long long seconds = m_nMovieTimescale > 0 ? m_vEdits[0].m_llSegmentDuration / m_nMovieTimescale : 0;
    long long heldBelow = LLONG_MIN;  // the rule as written decides
    if (RunsToEnd(0) || (m_nTimescale <= 0 && seconds >= 0)) {
        heldBelow = LLONG_MAX;
    } else if (m_nTimescale > 0 && seconds >= 0) {
        if (seconds == LLONG_MAX ||
            __builtin_mul_overflow(seconds + 1, static_cast<long long>(m_nTimescale), &heldBelow))
            heldBelow = LLONG_MAX;
    }
    m_llHeldBelow = heldBelow;
}

int TrackWalk::Fill(BoxBase::SAMPLE* s) const {
    s->m_bVideo = m_bVideo;
    s->m_nTimescale = m_nTimescale;
    s->m_nDuration = m_Cursor.nDuration;
    s->m_nSize = m_Cursor.nSize;
    s->m_llOffset = m_Cursor.llOffset;
    s->m_llTime = m_Cursor.llTime;
    s->m_nSample = m_Cursor.nSample;
    // A track without samples, or without a chunk for its first one, or seeked past
    // its end, stands on a position that holds no sample.
    return m_Cursor.OnSample() ? 1 : 0;
}

int TrackWalk::GetSampleInfo(BoxBase::SAMPLE* s) {
    if (!s || !m_pTables) return 0;
    s->m_nTrackID = m_nTrackID;
    s->m_dwCodec = m_dwCodec;
    if (!m_bHasEdits) return Fill(s);

    int r = Fill(s);
    if (m_bSingleEdit && r != 0 && m_nCurEdit == 0) {
        const long long intoEdit = SubTicks(s->m_llTime, m_llEditMediaTime);
        if (intoEdit < m_llHeldBelow) {
            s->m_llTime = std::max(intoEdit, 0LL);
            return r;
        }
    }
    // Tables that place no sample have none for any edit to find: every edit would seek
    // through them again for nothing.
    if (r == 0 && PlacesNoSample()) return 0;
    auto replay = [this, s, &r](long long mediaTime) {
        SeekEditMedia(mediaTime, false);
        r = Fill(s);
        return r != 0;
    };
    if (!FindEdit(r != 0, s->m_llTime, m_nTimescale, replay)) return 0;
    s->m_llTime = PresentationTime(s->m_llTime, m_nTimescale);
    return r;
}

int TrackWalk::Next() { return m_pTables && m_Rows.Step(m_Cursor) ? 1 : 0; }

long long TrackWalk::LandOn(int sample) { return m_Rows.Land(m_Cursor, sample); }

long long TrackWalk::MediaSeek(long long mediaTime) {
    if (!m_pTables) return m_Cursor.llTime;
    return LandOn(m_pTables->SeekSample(mediaTime));
}

long long TrackWalk::Seek(long long time) {
    if (!m_Track.m_pMDIA) return -1;
    const int timescale = m_Track.GetTimescale();
    const long long target = TickAtHostTime(time, timescale);
    if (!m_bHasEdits || m_vEdits.empty()) {
        // Without an edit list the target is a presentation time too: a picture presented
        // then is decodable from where the seek lands (past the end, the last key frame).
        if (m_pTables && m_pTables->HasCompositionOffsets())
            return ToHostTime(LandOn(m_pTables->PresentedSeekSample(target, m_Cursor.nTotal)), timescale);
        return ToHostTime(MediaSeek(WithinMedia(target)), timescale);
    }
    const long long reached = SeekEditMedia(EnterEditAt(target, timescale), true);
    return ToHostTime(PresentationTime(reached, timescale), timescale);
}

// An edit's media time is a presentation time. With composition offsets the picture
// presented then may be decoded well before it (a composition delay the edit skips):
// the track enters the edit at the key frame that picture is decoded from.
long long TrackWalk::SeekEditMedia(long long mediaTime, bool stayWithinMedia) {
    // Past the end it finds the last key frame by itself.
    if (m_pTables && m_pTables->HasCompositionOffsets())
        return LandOn(m_pTables->PresentedSeekSample(mediaTime, m_Cursor.nTotal));
    return MediaSeek(stayWithinMedia ? WithinMedia(mediaTime) : mediaTime);
}

bool TrackWalk::PlacesNoSample() const {
    return !m_pTables || m_pTables->m_pSTCO->GetEntryCount() <= 0 || m_Cursor.nTotal <= 0;
}

// Past the end of the media a seek lands on the last sample's time, so that it finds the
// last key frame and a sample follows, with a sync table or without.
long long TrackWalk::WithinMedia(long long mediaTime) const {
    if (!m_pTables) return mediaTime;
    const int samples = std::min(m_pTables->m_pSTTS->GetTotalSamples(), m_Cursor.nTotal);
    if (samples <= 0) return mediaTime;
    const long long last = m_pTables->m_pSTTS->GetPTS(samples - 1);
    return std::min(mediaTime, last);
}

MovieWalk::MovieWalk(const BoxMOOV& movie) : m_Movie(movie) {
    for (const auto& entry : movie.m_mapTracks) m_mapTracks[entry.first] = std::make_unique<TrackWalk>(*entry.second);
}

TrackWalk* MovieWalk::ReadyTrack(int trackID) {
    if (!std::binary_search(m_vReadyTracks.begin(), m_vReadyTracks.end(), trackID)) return nullptr;
    auto found = m_mapTracks.find(trackID);
    return found == m_mapTracks.end() ? nullptr : found->second.get();
}

TrackWalk* MovieWalk::SeekableTrack(int trackID) {
    TrackWalk* ready = ReadyTrack(trackID);
    if (ready) return ready;
    auto found = m_mapTracks.find(trackID);
    if (found == m_mapTracks.end()) return nullptr;
    // Text, hint and timecode tracks are never delivered, yet their tables answer a
    // seek like any other's.
    return found->second->Ready(true) ? found->second.get() : nullptr;
}

int MovieWalk::ReadyToDemux() {
    m_bWalkValid = false;
    if (!m_Movie.m_pMVHD || m_mapTracks.empty()) return 0;
    m_vReadyTracks.clear();
    for (auto& entry : m_mapTracks) {
        if (entry.second->Ready(false)) m_vReadyTracks.push_back(entry.first);
    }
    return m_vReadyTracks.empty() ? 0 : 1;
}

bool MovieWalk::ComesLater(const WalkEntry& a, const WalkEntry& b) {
    // Only a strictly smaller offset comes first: equal offsets go to the lower ID.
    return a.offset != b.offset ? a.offset > b.offset : a.place > b.place;
}

// Every ready track is asked for its current sample once; a track without one has
// none until a seek, which rebuilds the walk.
void MovieWalk::RebuildWalk(const BoxBase::SAMPLE& record) {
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
void MovieWalk::SiftDownFirst() {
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

int MovieWalk::GetNextSampleInfo(BoxBase::SAMPLE* s) {
    if (m_bEnd || !s) return 0;
    if (!m_bWalkValid) RebuildWalk(*s);
    if (m_vWalk.empty()) return 0;

    // The first entry of the heap is the sample that lies first in the file.
    WalkEntry& chosen = m_vWalk.front();
    BoxBase::SAMPLE& sample = m_vWalkSamples[chosen.place];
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

int MovieWalk::GetNextSampleInfo(BoxBase::SAMPLE* s, int trackID) {
    TrackWalk* track = ReadyTrack(trackID);
    if (!s || !track) return 0;
    if (m_bEnd) return 0;
    int r = track->GetSampleInfo(s);
    m_bWalkValid = false;  // the track moves on without the walk
    if (!track->Next()) m_bEnd = 1;
    return r;
}

long long MovieWalk::Seek(long long time, int trackID, int /*mode*/) {
    m_bWalkValid = false;
    if (time == 0) {
        // Time 0 restarts every track, not only the one named.
        ReadyToDemux();
        m_bEnd = 0;
        // A track whose tables are incomplete cannot be seeked.
        TrackWalk* track = SeekableTrack(trackID);
        if (!track) return -1;
        return track->m_bHasEdits ? track->Seek(0) : 0;
    }
    TrackWalk* track = SeekableTrack(trackID);
    if (!track) return -1;
    m_bEnd = 0;
    return track->Seek(time);
}
