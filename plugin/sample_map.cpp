// The sample map: each track's sample-table walk, run on an instance of its own so that
// no host's delivery position moves, with the sync-sample table read alongside.
#include <memory>
#include <new>
#include <vector>

#include "boxes/hdlr.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moov.h"
#include "boxes/stbl.h"
#include "boxes/stss.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"
#include "demux/mp4_demux.h"
#include "plugin/exports.h"
#include "plugin/sample_map_api.h"

namespace {

struct TrackWalk {
    BoxSTBL* pTables = nullptr;
    MP4_SAMPLE_MAP_TRACK info = {};
    bool bStarted = false;
    bool bEnded = false;
    int nSyncEntry = 0;  // the first sync-table entry not yet behind the walk
};

struct SampleMap {
    Mp4Demux demux;
    std::vector<TrackWalk> vTracks;

    TrackWalk* Find(unsigned int trackID) {
        for (TrackWalk& walk : vTracks)
            if (walk.info.dwTrackID == trackID) return &walk;
        return nullptr;
    }
};

BoxSTBL* TablesOf(const BoxTRAK* trak) {
    if (!trak || !trak->m_pMDIA || !trak->m_pMDIA->m_pMINF) return nullptr;
    return trak->m_pMDIA->m_pMINF->m_pSTBL;
}

unsigned int HandlerOf(const BoxTRAK* trak) {
    if (!trak->m_pMDIA || !trak->m_pMDIA->m_pHDLR) return 0;
    return trak->m_pMDIA->m_pHDLR->GetHandlerType();
}

// Whether the sample the walk stands on is listed in the sync table. The walk goes
// forward, so the table is followed with it; without a table (or an empty one, as the
// seek reads it) every sample is a key frame.
bool IsKeyFrame(TrackWalk* walk, int sample) {
    BoxSTSS* sync = walk->pTables->m_pSTSS;
    if (!sync || sync->GetEntryCount() <= 0) return true;
    long long number = static_cast<long long>(sample) + 1;
    while (walk->nSyncEntry < sync->GetEntryCount() && sync->GetSampleIndex(walk->nSyncEntry) < number)
        ++walk->nSyncEntry;
    return walk->nSyncEntry < sync->GetEntryCount() && sync->GetSampleIndex(walk->nSyncEntry) == number;
}

}  // namespace

extern "C" {

MP4_EXPORT void* Mp4SampleMapOpen(STREAM_READER reader) {
    std::unique_ptr<SampleMap> map(new (std::nothrow) SampleMap());
    if (!map || !map->demux.Init(reader, DEMUX_STYLE_DEFAULT)) return nullptr;
    BoxMOOV* movie = map->demux.GetMovieBox();
    Mp4Context* context = map->demux.GetContext();
    if (!movie || !context) return nullptr;
    for (const auto& [id, trak] : movie->m_mapTracks) {
        BoxSTBL* tables = TablesOf(trak);
        if (!tables || !tables->ReadyToDemux(nullptr)) continue;
        TrackWalk walk;
        walk.pTables = tables;
        walk.info.dwTrackID = static_cast<unsigned int>(id);
        walk.info.dwHandler = HandlerOf(trak);
        const Mp4Context::TRACK* record = context->GetTrack(id);
        walk.info.dwCodec = record ? record->m_dwCodec : 0;
        walk.info.nTimescale = record ? record->m_nTimescale : 0;
        walk.info.nSampleCount = tables->m_nTotalSamples > 0 ? static_cast<unsigned int>(tables->m_nTotalSamples) : 0;
        map->vTracks.push_back(walk);
    }
    return map.release();
}

MP4_EXPORT int Mp4SampleMapGetTrack(void* handle, int index, MP4_SAMPLE_MAP_TRACK* track) {
    SampleMap* map = static_cast<SampleMap*>(handle);
    if (!map || !track || index < 0 || static_cast<size_t>(index) >= map->vTracks.size()) return 0;
    *track = map->vTracks[static_cast<size_t>(index)].info;
    return 1;
}

MP4_EXPORT int Mp4SampleMapNext(void* handle, unsigned int trackID, MP4_SAMPLE_MAP_ROW* row) {
    SampleMap* map = static_cast<SampleMap*>(handle);
    TrackWalk* walk = map && row ? map->Find(trackID) : nullptr;
    if (!walk || walk->bEnded) return 0;
    BoxSTBL* tables = walk->pTables;
    if (walk->bStarted && !tables->Next()) walk->bEnded = true;
    walk->bStarted = true;
    BoxBase::SAMPLE sample(0);
    if (walk->bEnded || !tables->GetSampleInfo(&sample)) {
        walk->bEnded = true;
        return 0;
    }
    int timescale = walk->info.nTimescale;
    row->llOffset = static_cast<unsigned long long>(sample.m_llOffset);
    row->llTime = ToHostTime(sample.m_llTime, timescale);
    row->llDuration = ToHostTime(static_cast<unsigned int>(sample.m_nDuration), timescale);
    row->nIndex = static_cast<unsigned int>(tables->m_nCurSample);
    row->nSize = static_cast<unsigned int>(sample.m_nSize);
    row->dwFlags = IsKeyFrame(walk, tables->m_nCurSample) ? MP4_SAMPLE_MAP_KEY : 0;
    return 1;
}

MP4_EXPORT void Mp4SampleMapClose(void* handle) { delete static_cast<SampleMap*>(handle); }

}  // extern "C"
