// Merging movie fragments into the movie box's tables: defaults from trex and tfhd,
// chunk offsets, sync marks, fragments one after another, fragments that cannot be
// placed, the sound path's index, and many small fragments.
// g++ 12 at -O2 warns that the vectors inside the tables of cases below may be used
// uninitialised: a known false positive for arrays of aggregates holding vectors.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "boxes/limits.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moof.h"
#include "boxes/moov.h"
#include "boxes/mvex.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "boxes/stco.h"
#include "boxes/stsc.h"
#include "boxes/stss.h"
#include "boxes/stsz.h"
#include "boxes/stts.h"
#include "boxes/trak.h"
#include "boxes/trun.h"
#include "demux/sound_stream.h"
#include "host/demux_records.h"
#include "support/box_writer.h"
#include "support/header_boxes.h"
#include "support/memory_input.h"
#include "support/table_boxes.h"
#include "support/table_walk.h"

using namespace boxtest;

namespace {

// --- the movie box -------------------------------------------------------------------

// The movie box's own samples, when it has any before the fragments.
struct MovieTables {
    std::vector<std::pair<uint32_t, uint32_t>> times;
    std::vector<StscRow> chunkRows;
    uint32_t commonSize = 0, sampleCount = 0;
    std::vector<uint32_t> chunkOffsets;
};

struct TrackSpec {
    uint32_t trackID;
    const char* handler;  // "vide" or "soun"
    bool withSyncTable;
    MovieTables tables = {};
};

struct TrexSpec {
    uint32_t trackID, descIndex, duration, size, flags;
};

void Trak(Bytes& b, const TrackSpec& track) {
    b.Box("trak", [&](Bytes& t) {
        t.Append(TkhdBox(track.trackID));
        t.Box("mdia", [&](Bytes& m) {
            m.FullBox("mdhd", 0, 0, [](Bytes& d) { d.U32(0).U32(0).U32(1000).U32(0).U16(0x55C4).U16(0); });
            m.FullBox("hdlr", 0, 0, [&](Bytes& h) { h.U32(0).Type(track.handler).Zeros(12).U8(0); });
            m.Box("minf", [&](Bytes& i) {
                i.Box("dinf");
                // Fragmented files mostly describe no sample in the movie box: every
                // table is empty unless the track says otherwise.
                i.Box("stbl", [&](Bytes& s) {
                    const MovieTables& own = track.tables;
                    s.FullBox("stsd", 0, 0, [](Bytes& d) { d.U32(0); });
                    s.Append(SttsBox(own.times));
                    s.Append(StscBox(own.chunkRows));
                    s.Append(StszBox(own.commonSize, own.sampleCount));
                    s.Append(StcoBox(own.chunkOffsets));
                    if (track.withSyncTable) s.Append(StssBox({}));
                });
            });
        });
    });
}

Bytes Moov(const std::vector<TrackSpec>& tracks, const std::vector<TrexSpec>& trexes, bool withMvex = true) {
    Bytes b;
    b.Box("moov", [&](Bytes& m) {
        m.Append(MvhdBox(1000, 0, 3));
        for (const TrackSpec& track : tracks) Trak(m, track);
        if (!withMvex) return;
        m.Box("mvex", [&](Bytes& x) {
            for (const TrexSpec& t : trexes)
                x.FullBox("trex", 0, 0, [&](Bytes& p) {
                    p.U32(t.trackID).U32(t.descIndex).U32(t.duration).U32(t.size).U32(t.flags);
                });
        });
    });
    return b;
}

// --- the fragments -------------------------------------------------------------------

struct TfhdSpec {
    uint32_t trackID;
    uint32_t flags = 0;
    uint64_t base = 0;
    uint32_t descIndex = 0, duration = 0, size = 0, sampleFlags = 0;
};

struct TrunSpec {
    uint32_t flags;
    uint32_t count;
    int32_t dataOffset = 0;
    uint32_t firstFlags = 0;
    std::vector<uint32_t> fields = {};  // the per-sample fields, sample after sample
};

struct TrafSpec {
    TfhdSpec tfhd;
    std::vector<TrunSpec> runs;
};

void Traf(Bytes& b, const TrafSpec& traf) {
    b.Box("traf", [&](Bytes& t) {
        const TfhdSpec& h = traf.tfhd;
        t.FullBox("tfhd", 0, h.flags, [&](Bytes& p) {
            p.U32(h.trackID);
            if (h.flags & 0x01) p.U64(h.base);
            if (h.flags & 0x02) p.U32(h.descIndex);
            if (h.flags & 0x08) p.U32(h.duration);
            if (h.flags & 0x10) p.U32(h.size);
            if (h.flags & 0x20) p.U32(h.sampleFlags);
        });
        for (const TrunSpec& run : traf.runs)
            t.FullBox("trun", 0, run.flags, [&](Bytes& p) {
                p.U32(run.count);
                if (run.flags & 0x01) p.U32(static_cast<uint32_t>(run.dataOffset));
                if (run.flags & 0x04) p.U32(run.firstFlags);
                for (uint32_t field : run.fields) p.U32(field);
            });
    });
}

Bytes Moof(const std::vector<TrafSpec>& trafs, uint32_t sequence = 1) {
    Bytes b;
    b.Box("moof", [&](Bytes& m) {
        m.FullBox("mfhd", 0, 0, [&](Bytes& p) { p.U32(sequence); });
        for (const TrafSpec& traf : trafs) Traf(m, traf);
    });
    return b;
}

// Reads the box at the reader's position with `box`.
template <class Box>
int ReadNext(Box& box, mmStreamReader* reader, Mp4Context* ctx) {
    long long size = reader->GetBe32();
    reader->GetLe32();
    return box.ReadData(reader, size - 8, ctx);
}

// A movie read from its bytes, with its context; fragments are read and merged into it.
struct Movie {
    Movie(const std::vector<TrackSpec>& tracks, const std::vector<TrexSpec>& trexes, bool withMvex = true)
        : Movie(Moov(tracks, trexes, withMvex)) {}
    explicit Movie(const Bytes& moovBytes) {
        ctx.m_nFileMode = MP4_FILE_MODE_MP4;
        MemoryInput in(moovBytes.data());
        ok = ReadNext(moov, in.reader(), &ctx);
    }

    // `moofOffset`: where the moof box stands in the file.
    void Merge(const Bytes& moofBytes, long long moofOffset = 0) {
        MemoryInput in(moofBytes.data());
        BoxMOOF moof;
        ASSERT_EQ(ReadNext(moof, in.reader(), nullptr), 1);
        moof.m_llFileOffset = moofOffset;
        moof.MergeFragment(&ctx, &moov);
    }

    BoxSTBL& Tables(int trackID) { return *moov.m_mapTracks.at(trackID)->m_pMDIA->m_pMINF->m_pSTBL; }

    Mp4Context ctx;
    BoxMOOV moov;
    int ok = 0;
};

// What the tables say about every sample and chunk of a track.
struct TableView {
    std::vector<int> sizes, durations;
    std::vector<unsigned long long> chunks;
    std::vector<uint32_t> chunkRows;  // first chunk, samples per chunk, description; row after row
    std::vector<int> syncNumbers;     // 1-based
    bool hasSyncTable = false;
};

TableView View(BoxSTBL& stbl) {
    TableView v;
    for (int i = 0; i < stbl.m_pSTTS->GetTotalSamples(); ++i) v.durations.push_back(stbl.m_pSTTS->GetSampleDuration(i));
    for (unsigned int i = 0; i < stbl.m_pSTSZ->GetSampleCount(); ++i)
        v.sizes.push_back(stbl.m_pSTSZ->GetSampleSize(static_cast<int>(i)));
    for (int k = 0; k < stbl.m_pSTCO->GetEntryCount(); ++k) v.chunks.push_back(stbl.m_pSTCO->GetChunkOffset(k));
    tagSTSC row;
    for (int k = 0; stbl.m_pSTSC->GetRow(k, &row); ++k)
        v.chunkRows.insert(v.chunkRows.end(), {row.m_nFirstChunk, row.m_nSamplesPerChunk, row.m_nDescIndex});
    if (stbl.m_pSTSS) {
        v.hasSyncTable = true;
        for (int e = 0; e < stbl.m_pSTSS->GetEntryCount(); ++e)
            v.syncNumbers.push_back(stbl.m_pSTSS->GetSampleIndex(e));
    }
    return v;
}

struct Walked {
    long long offset, time;
    int size;
    bool operator==(const Walked& o) const { return offset == o.offset && time == o.time && size == o.size; }
};

std::vector<Walked> Walk(BoxSTBL& stbl) {
    std::vector<Walked> out;
    BoxBase::SAMPLE s(0);
    boxtest::TableWalk walk(stbl);
    if (!walk.Ready()) return out;
    for (int guard = 0; guard < 1000 && walk.GetSampleInfo(&s); ++guard) {
        out.push_back({s.m_llOffset, s.m_llTime, s.m_nSize});
        if (!walk.Next()) break;
    }
    return out;
}

const TrackSpec kVideo{1, "vide", true};
const TrackSpec kSound{2, "soun", false};
const uint32_t kNotSync = 0x10000;

}  // namespace

TEST(FragmentMerge, HeaderDefaultsAndARunWithOffsetAndFirstFlags) {
    Movie movie({kVideo}, {{1, 3, 7, 7, 0}});
    ASSERT_EQ(movie.ok, 1);
    // tfhd defaults: duration 1024, size 400, not sync; the run: data offset 100,
    // first sample sync, sizes 500 and 300.
    TfhdSpec tfhd{1, 0x38, 0, 0, 1024, 400, kNotSync};
    movie.Merge(Moof({{tfhd, {{0x205, 2, 100, 0, {500, 300}}}}}));

    TableView v = View(movie.Tables(1));
    EXPECT_EQ(v.sizes, (std::vector<int>{500, 300}));
    EXPECT_EQ(v.durations, (std::vector<int>{1024, 1024}));
    EXPECT_EQ(v.chunks, (std::vector<unsigned long long>{100}));
    EXPECT_EQ(v.chunkRows, (std::vector<uint32_t>{1, 2, 3}));  // the trex's description index
    EXPECT_EQ(v.syncNumbers, (std::vector<int>{1}));

    Mp4Context::TRACK* track = movie.ctx.GetTrack(1);
    EXPECT_EQ(track->m_nSampleCount, 2);
    EXPECT_EQ(track->m_llDuration, 2048);
    EXPECT_EQ(track->m_nMaxSampleSize, 500);  // the host's buffer must hold the largest merged sample
    EXPECT_EQ(Walk(movie.Tables(1)), (std::vector<Walked>{{100, 0, 500}, {600, 1024, 300}}));
}

TEST(FragmentMerge, EachDefaultComesFromTheHeaderWhenFlaggedElseFromTheTrex) {
    struct Case {
        TfhdSpec tfhd;
        TrunSpec run;
        std::vector<int> sizes, durations;
        uint32_t descIndex;
        std::vector<int> syncNumbers;
    };
    const TrexSpec trex{1, 2, 512, 64, 0};  // every sample a sync sample
    const std::vector<Case> cases = {
        {{1, 0x01, 10}, {0, 3}, {64, 64, 64}, {512, 512, 512}, 2, {1, 2, 3}},
        {{1, 0x03, 10, 9}, {0, 2}, {64, 64}, {512, 512}, 9, {1, 2}},
        {{1, 0x09, 10, 0, 100}, {0, 2}, {64, 64}, {100, 100}, 2, {1, 2}},
        {{1, 0x11, 10, 0, 0, 33}, {0, 2}, {33, 33}, {512, 512}, 2, {1, 2}},
        {{1, 0x21, 10, 0, 0, 0, kNotSync}, {0, 2}, {64, 64}, {512, 512}, 2, {}},
        // First-sample flags apply to the first sample only.
        {{1, 0x21, 10, 0, 0, 0, kNotSync}, {0x04, 3, 0, 0}, {64, 64, 64}, {512, 512, 512}, 2, {1}},
        // Per-sample fields beat every default; first-sample flags then do not count.
        {{1, 0x39, 10, 0, 100, 33, 0}, {0x704, 2, 0, 0, {7, 70, kNotSync, 8, 80, 0}}, {70, 80}, {7, 8}, 2, {2}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Movie movie({kVideo}, {trex});
        movie.Merge(Moof({{cases[i].tfhd, {cases[i].run}}}));
        TableView v = View(movie.Tables(1));
        EXPECT_EQ(v.sizes, cases[i].sizes);
        EXPECT_EQ(v.durations, cases[i].durations);
        ASSERT_EQ(v.chunkRows.size(), 3u);
        EXPECT_EQ(v.chunkRows[2], cases[i].descIndex);
        EXPECT_EQ(v.syncNumbers, cases[i].syncNumbers);
    }
}

TEST(FragmentMerge, ChunkOffsetsFromBaseDataSumAndDataOffsets) {
    struct Case {
        const char* what;
        TfhdSpec tfhd;
        int32_t firstOffset, secondOffset;  // 0: the run has no data offset
        std::vector<unsigned long long> chunks;
    };
    // The first run has two samples of 10 bytes; the moof box stands at 3000.
    const std::vector<Case> cases = {
        // Without a base, offsets count from the moof box; a run without a data
        // offset follows the runs before it.
        {"no base", {1, 0x10, 0, 0, 0, 10}, 0, 0, {3000, 3020}},
        {"base", {1, 0x11, 5000, 0, 0, 10}, 0, 0, {5000, 5020}},
        {"base and data offsets", {1, 0x11, 5000, 0, 0, 10}, 8, -8, {5008, 4992}},
        {"data offsets without base", {1, 0x10, 0, 0, 0, 10}, 100, 120, {3100, 3120}},
        {"base is moof", {1, 0x20010, 0, 0, 0, 10}, 100, 120, {3100, 3120}},
        // An stco table widens to 64 bits for a base past 4 GiB.
        {"wide base", {1, 0x11, 0x100000005ULL, 0, 0, 10}, 0, 0, {0x100000005ULL, 0x100000019ULL}},
        // A run without a data offset follows the data of the run before it.
        {"offset, then none", {1, 0x10, 0, 0, 0, 10}, 100, 0, {3100, 3120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Movie movie({kVideo}, {{1, 1, 1, 1, 0}});
        TrunSpec first{c.firstOffset ? 0x01u : 0u, 2, c.firstOffset};
        TrunSpec second{c.secondOffset ? 0x01u : 0u, 1, c.secondOffset};
        movie.Merge(Moof({{c.tfhd, {first, second}}}), 3000);
        TableView v = View(movie.Tables(1));
        EXPECT_EQ(v.chunks, c.chunks);
        // Every run is one chunk of its own.
        EXPECT_EQ(v.chunkRows, (std::vector<uint32_t>{1, 2, 1, 2, 1, 1}));
    }
}

TEST(FragmentMerge, SyncMarksNumberTheSamplesOfTheWholeTrack) {
    Movie movie({kVideo, {3, "vide", false}}, {{1, 1, 10, 10, kNotSync}, {3, 1, 10, 10, kNotSync}});
    TrunSpec run{0x400, 4, 0, 0, {0, kNotSync, 0, kNotSync}};
    movie.Merge(Moof({{{1}, {run}}, {{3}, {run}}}));
    movie.Merge(Moof({{{1}, {run}}, {{3}, {run}}}, 2));

    EXPECT_EQ(View(movie.Tables(1)).syncNumbers, (std::vector<int>{1, 3, 5, 7}));
    // A track whose movie box has no sync table gets one from its first sample that is
    // not a sync sample: the same marks.
    EXPECT_EQ(View(movie.Tables(3)).syncNumbers, (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(View(movie.Tables(3)).sizes.size(), 8u);
}

TEST(FragmentMerge, ATrackWithoutSyncTableGetsOneAtItsFirstSampleThatIsNotSync) {
    // Where the non-sync bit comes from, in the order merging looks: per-sample flags,
    // the run's first-sample flags, the tfhd's default flags, the trex's.
    struct Case {
        const char* what;
        uint32_t trexFlags;
        TfhdSpec tfhd;
        std::vector<TrunSpec> runs;
        bool movieSamples;  // the movie box holds 3 samples before the fragments
        bool syncTable;
        std::vector<int> syncNumbers;
    };
    const TrunSpec perSample{0x400, 3, 0, 0, {0, kNotSync, 0}};
    const TrunSpec firstSync{0x04, 3, 0, 0};
    const std::vector<Case> cases = {
        {"per-sample flags", 0, {1}, {perSample}, false, true, {1, 3}},
        {"trex defaults, first sample sync", kNotSync, {1}, {firstSync}, false, true, {1}},
        {"tfhd defaults, first sample sync", 0, {1, 0x20, 0, 0, 0, 0, kNotSync}, {firstSync}, false, true, {1}},
        // A fragment that starts inside a group of pictures: its first sample is the first not sync.
        {"second run starts without a key frame", kNotSync, {1}, {firstSync, {0x04, 2, 0, kNotSync}}, false, true, {1}},
        {"after the movie box's samples", 0, {1}, {perSample}, true, true, {1, 2, 3, 4, 6}},
        {"first sample of all not sync", kNotSync, {1}, {{0, 2}}, false, true, {}},
        {"every sample sync", 0, {1}, {firstSync, {0x400, 2, 0, 0, {0, 0}}}, true, false, {}},
        // Bits other than the non-sync bit (sample_depends_on and the rest) do not count.
        {"other bits", 0x02A00000 | 0xFFFF, {1}, {{0, 2}}, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MovieTables tables;
        if (c.movieSamples) tables = {{{3, 10}}, {{1, 3, 1}}, 100, 3, {1000}};
        Movie movie({{1, "vide", false, tables}}, {{1, 1, 10, 10, c.trexFlags}});
        movie.Merge(Moof({{c.tfhd, c.runs}}));
        TableView v = View(movie.Tables(1));
        EXPECT_EQ(v.hasSyncTable, c.syncTable);
        EXPECT_EQ(v.syncNumbers, c.syncNumbers);
    }
}

TEST(FragmentMerge, SeeksLandOnTheKeyFramesOfTheFragments) {
    // Two fragments of 4 samples of 10 ticks; a key frame opens each, the second
    // fragment's run starts with sample 5.
    Movie movie({{1, "vide", false}}, {{1, 1, 10, 10, kNotSync}});
    movie.Merge(Moof({{{1}, {{0x04, 4, 0, 0}}}}), 1000);
    movie.Merge(Moof({{{1}, {{0x04, 4, 0, 0}}}}, 2), 2000);
    BoxSTBL& stbl = movie.Tables(1);
    boxtest::TableWalk walk(stbl);
    ASSERT_TRUE(walk.Ready());
    for (long long time : {0LL, 35LL, 39LL}) EXPECT_EQ(walk.Seek(time), 0) << time;
    for (long long time : {40LL, 65LL, 79LL}) EXPECT_EQ(walk.Seek(time), 40) << time;
}

TEST(FragmentMerge, FragmentsAppendOneAfterAnother) {
    Movie movie({kVideo}, {{1, 1, 100, 0, kNotSync}});
    TfhdSpec first{1, 0x01, 1000};
    TfhdSpec second{1, 0x01, 5000};
    movie.Merge(Moof({{first, {{0x204, 2, 0, 0, {30, 40}}}}}));
    movie.Merge(Moof({{second, {{0x300, 3, 0, 0, {50, 10, 60, 20, 70, 30}}}}}, 2));

    TableView v = View(movie.Tables(1));
    EXPECT_EQ(v.sizes, (std::vector<int>{30, 40, 10, 20, 30}));
    EXPECT_EQ(v.durations, (std::vector<int>{100, 100, 50, 60, 70}));
    EXPECT_EQ(v.chunks, (std::vector<unsigned long long>{1000, 5000}));
    EXPECT_EQ(v.chunkRows, (std::vector<uint32_t>{1, 2, 1, 2, 3, 1}));
    EXPECT_EQ(v.syncNumbers, (std::vector<int>{1}));
    EXPECT_EQ(movie.ctx.GetTrack(1)->m_nSampleCount, 5);
    EXPECT_EQ(movie.ctx.GetTrack(1)->m_llDuration, 380);
    EXPECT_EQ(movie.ctx.GetTrack(1)->m_nMaxSampleSize, 40);
    EXPECT_EQ(Walk(movie.Tables(1)),
              (std::vector<Walked>{{1000, 0, 30}, {1030, 100, 40}, {5000, 200, 10}, {5010, 250, 20}, {5030, 310, 30}}));
}

TEST(FragmentMerge, TrackFragmentsThatCannotBePlacedStopTheFragment) {
    const TrackSpec second{2, "vide", true};
    const TrexSpec trex{1, 1, 10, 10, 0};
    TrafSpec known{{1}, {{0, 1}}};
    TrafSpec noTrack{{9}, {{0, 1}}};
    TrafSpec noTrex{{2}, {{0, 1}}};

    // An unknown track, or a track without trex, ends the merge of its fragment; the
    // track fragments before it stay merged.
    for (const TrafSpec& stopper : {noTrack, noTrex}) {
        Movie movie({kVideo, second}, {trex});
        movie.Merge(Moof({known, stopper, known}));
        EXPECT_EQ(movie.Tables(1).m_pSTSZ->GetSampleCount(), 1u);
        EXPECT_EQ(movie.Tables(2).m_pSTSZ->GetSampleCount(), 0u);
        EXPECT_EQ(movie.moov.m_mapTracks.count(9), 0u);  // the lookup adds no track
    }

    // A track fragment without tfhd cannot be placed either.
    {
        Movie movie({kVideo}, {trex});
        Bytes moofBytes;
        moofBytes.Box("moof", [](Bytes& m) { m.Box("traf"); });
        movie.Merge(moofBytes);
        movie.Merge(Moof({known}));
        EXPECT_EQ(movie.Tables(1).m_pSTSZ->GetSampleCount(), 1u);
    }

    // No mvex, no movie box (a fragment before the movie), no context: nothing merges.
    Movie plain({kVideo}, {}, false);
    ASSERT_EQ(plain.ok, 1);
    plain.Merge(Moof({known}));
    EXPECT_EQ(plain.Tables(1).m_pSTSZ->GetSampleCount(), 0u);

    Movie movie({kVideo}, {trex});
    MemoryInput in(Moof({known}).data());
    BoxMOOF moof;
    ASSERT_EQ(ReadNext(moof, in.reader(), nullptr), 1);
    moof.MergeFragment(&movie.ctx, nullptr);
    moof.MergeFragment(nullptr, &movie.moov);
    EXPECT_EQ(movie.Tables(1).m_pSTSZ->GetSampleCount(), 0u);
}

TEST(FragmentMerge, SoundTrackIndexFollowsTheTables) {
    Movie movie({kSound}, {{2, 1, 1024, 0, 0}});
    movie.Merge(Moof({{{2, 0x01, 700}, {{0x300, 3, 0, 0, {10, 5, 10, 5, 20, 6}}}}}));
    movie.Merge(Moof({{{2, 0x01, 900}, {{0x300, 2, 0, 0, {20, 7, 30, 7}}, {0x200, 1, 0, 0, {9}}}}}, 2));

    Mp4Context::TRACK* track = movie.ctx.GetTrack(2);
    ASSERT_EQ(track->m_pSoundTables, &movie.Tables(2));
    const SoundIndex& sound = movie.Tables(2).Sound();
    std::vector<unsigned long long> chunks;
    for (size_t i = 0; i < sound.ChunkCount(); ++i) {
        const SoundIndex::Chunk chunk = sound.ChunkAt(i);
        chunks.insert(chunks.end(), {chunk.llOffset, chunk.nFirstSample, chunk.nLastSample});
    }
    EXPECT_EQ(sound.OffsetCount(), 3u);
    EXPECT_EQ(chunks, (std::vector<unsigned long long>{700, 0, 2, 900, 3, 4, 914, 5, 5}));
    std::vector<uint32_t> times;
    for (unsigned int row = 0; row < sound.TimeRowCount(); ++row) {
        uint32_t count = 0, delta = 0;
        sound.TimeRow(row, &count, &delta);
        times.insert(times.end(), {count, delta});
    }
    EXPECT_EQ(times, (std::vector<uint32_t>{2, 10, 2, 20, 1, 30, 1, 1024}));
    std::vector<unsigned int> sizes;
    for (size_t i = 0; i < sound.SizedCount(); ++i) sizes.push_back(sound.SizeOf(i));
    EXPECT_EQ(sizes, (std::vector<unsigned int>{5, 5, 6, 7, 7, 9}));
    EXPECT_EQ(sound.TimeOf(5), 90u);
    EXPECT_EQ(track->m_nMaxSampleSize, 9);
}

TEST(FragmentMerge, SoundOfAReplacedTrackStillReadsItsOwnTables) {
    // A sound track, then a picture track of the same ID: the movie walks the later one,
    // while the record's sound path still reads the first track's tables, which the movie
    // box keeps.
    MovieTables first{{{2, 10}}, {{1, 2, 1}}, 4, 2, {100}};
    MovieTables second{{{1, 20}}, {{1, 1, 1}}, 8, 1, {500}};
    Movie movie({{2, "soun", false, first}, {2, "vide", false, second}}, {}, false);
    ASSERT_EQ(movie.ok, 1);
    ASSERT_EQ(movie.moov.m_vReplacedTracks.size(), 1u);
    Mp4Context::TRACK* track = movie.ctx.GetTrack(2);
    MEDIA_BLOCK block{};
    long long offset = 0;
    int size = 0;
    ASSERT_TRUE(SoundStream(*track).GetBlock(&block, 1000, &offset, &size));
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(size, 8);
    EXPECT_EQ(movie.Tables(2).m_pSTCO->GetChunkOffset(0), 500u);
}

TEST(FragmentMerge, ManyTinyFragmentsMergeInLinearTime) {
    // A sound track gets 100,000 fragments of one sample each, with durations that
    // change every time, so neither the time rows nor the chunk rows can stay short.
    // Two fragments are read; each merge moves the run's data along, as the next
    // fragment of a file would.
    const int kFragments = 100000;
    Movie movie({kSound}, {{2, 1, 0, 4, 0}});
    BoxMOOF fragments[2];
    for (uint32_t duration : {100u, 101u}) {
        MemoryInput in(Moof({{{2, 0x09, 0, 0, duration}, {{0x001, 1, 0}}}}).data());
        ASSERT_EQ(ReadNext(fragments[duration - 100], in.reader(), nullptr), 1);
    }
    for (int i = 0; i < kFragments; ++i) {
        BoxMOOF& moof = fragments[i % 2];
        moof.m_vTRAF[0]->m_vTRUN[0]->m_nDataOffset = 8 * i;
        moof.MergeFragment(&movie.ctx, &movie.moov);
    }

    Mp4Context::TRACK* track = movie.ctx.GetTrack(2);
    EXPECT_EQ(track->m_nSampleCount, kFragments);
    const SoundIndex& sound = movie.Tables(2).Sound();
    ASSERT_EQ(sound.ChunkCount(), static_cast<size_t>(kFragments));
    EXPECT_EQ(sound.ChunkAt(kFragments - 1).llOffset, 8ull * (kFragments - 1));
    EXPECT_EQ(sound.ChunkAt(kFragments - 1).nFirstSample, static_cast<uint32_t>(kFragments - 1));
    ASSERT_EQ(sound.TimeRowCount(), static_cast<unsigned int>(kFragments));
    uint32_t count = 0, delta = 0;
    sound.TimeRow(kFragments - 1, &count, &delta);
    EXPECT_EQ(delta, 101u);
    EXPECT_EQ(track->m_nConstSampleCount, kFragments);  // equal sizes need no list
}

TEST(FragmentMerge, RunWithoutPerSampleFieldsIsBoundedByTheFile) {
    // A bare run may declare billions of samples: reading keeps no more than the file
    // has bytes, and merging no more than the file holds samples of their size from
    // the run's start, or the fixed limit when that is more (always for empty samples
    // and files of unknown size).
    Bytes run;
    run.FullBox("trun", 0, 0, [](Bytes& t) { t.U32(0xFFFFFFFF); });
    std::vector<uint8_t> data = run.data();
    const unsigned int fileBytes = kMaxSamplesPerBareRun * 2 + 4096u;
    data.resize(fileBytes);
    MemoryInput in(data);
    BoxTRUN trun;
    ASSERT_EQ(ReadNext(trun, in.reader(), nullptr), 1);
    EXPECT_EQ(trun.m_nSampleCount, fileBytes);
    EXPECT_EQ(trun.m_pItems, nullptr);

    struct Case {
        const char* what;
        long long fileBytes;
        uint32_t size, runStart;
        unsigned int merged;
    };
    const std::vector<Case> cases = {
        {"one-byte samples", fileBytes, 1, 0, fileBytes},
        {"from the run's start", fileBytes, 1, 4096, fileBytes - 4096},
        {"two-byte samples, the last one cut short", fileBytes, 2, 1, kMaxSamplesPerBareRun + 2048},
        {"samples the file holds fewer of than the limit", fileBytes, 4096, 0, kMaxSamplesPerBareRun},
        {"empty samples", fileBytes, 0, 0, kMaxSamplesPerBareRun},
        {"unknown file size", 0, 1, 0, kMaxSamplesPerBareRun},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Movie movie({kVideo}, {{1, 1, 1, c.size, 0}});
        movie.ctx.m_llFileBytes = c.fileBytes;
        BoxMOOF moof;
        moof.m_vTRAF.emplace_back(new BoxTRAF());
        moof.m_vTRAF[0]->m_pTFHD.reset(new BoxTFHD());
        moof.m_vTRAF[0]->m_pTFHD->m_nTrackID = 1;
        moof.m_vTRAF[0]->m_pTFHD->m_dwFlags = BoxTFHD::kBaseDataOffset;
        moof.m_vTRAF[0]->m_pTFHD->m_llBaseDataOffset = c.runStart;
        moof.m_vTRAF[0]->m_vTRUN.emplace_back(new BoxTRUN());
        moof.m_vTRAF[0]->m_vTRUN[0]->m_nSampleCount = trun.m_nSampleCount;
        moof.MergeFragment(&movie.ctx, &movie.moov);
        EXPECT_EQ(movie.Tables(1).m_pSTSZ->GetSampleCount(), c.merged);
        EXPECT_EQ(movie.Tables(1).m_pSTTS->GetTotalSamples(), static_cast<int>(c.merged));
    }
}

TEST(FragmentMerge, CommonSizesBecomeAListWhenTheFileHoldsThem) {
    // The movie box holds more samples of one size than the fixed limit; a fragment
    // brings another size. A file that holds them all lists every size; one whose size
    // is unknown, or too small for them, keeps the common size.
    const uint32_t held = kMaxListedCommonSizes + 10;
    MovieTables tables{{{held, 1}}, {{1, held, 1}}, 2, held, {1000}};
    struct Case {
        const char* what;
        long long fileBytes;
        bool listed;
    };
    for (const Case& c : std::vector<Case>{{"file holds them", 3LL * held, true},
                                           {"file too small", 2LL * held - 1, false},
                                           {"unknown size", 0, false}}) {
        SCOPED_TRACE(c.what);
        Movie movie({{2, "soun", false, tables}}, {{2, 1, 1024, 0, 0}});
        ASSERT_EQ(movie.ok, 1);
        movie.ctx.m_llFileBytes = c.fileBytes;
        // The sizes come in through the tables' own reader, which took the file's bytes.
        movie.Tables(2).m_pSTSZ->m_llFileBytes = c.fileBytes;
        movie.Merge(Moof({{{2, 0x01, 5000}, {{0x200, 2, 0, 0, {2048, 2048}}}}}));
        BoxSTSZ& sizes = *movie.Tables(2).m_pSTSZ;
        ASSERT_EQ(sizes.GetSampleCount(), held + 2);
        EXPECT_EQ(sizes.GetSampleSize(0), 2);
        EXPECT_EQ(sizes.GetSampleSize(static_cast<int>(held) - 1), 2);
        EXPECT_EQ(sizes.GetSampleSize(static_cast<int>(held)), c.listed ? 2048 : 2);
        Mp4Context::TRACK* track = movie.ctx.GetTrack(2);
        EXPECT_EQ(movie.Tables(2).Sound().SizedCount(), c.listed ? held + 2 : 0u);
        EXPECT_EQ(track->m_nConstSampleCount, c.listed ? 0 : static_cast<int>(held + 2));
    }
}

TEST(FragmentMerge, FragmentChunksFollowTheLastChunkOfTheMovieBox) {
    // The movie box holds 3 chunks of 2 samples in one row; the fragment's run becomes
    // chunk 4, whatever kind of track, and its samples are read from the fragment.
    MovieTables tables{{{6, 10}}, {{1, 2, 1}}, 100, 6, {1000, 2000, 3000}};
    for (const char* handler : {"vide", "soun"}) {
        SCOPED_TRACE(handler);
        Movie movie({{1, handler, false, tables}}, {{1, 1, 10, 0, 0}});
        ASSERT_EQ(movie.ok, 1);
        movie.Merge(Moof({{{1, 0x01, 9000}, {{0x200, 2, 0, 0, {50, 60}}}}}));
        TableView v = View(movie.Tables(1));
        EXPECT_EQ(v.chunks, (std::vector<unsigned long long>{1000, 2000, 3000, 9000}));
        ASSERT_GE(v.chunkRows.size(), 6u);
        EXPECT_EQ(std::vector<uint32_t>(v.chunkRows.end() - 3, v.chunkRows.end()), (std::vector<uint32_t>{4, 2, 1}));
        std::vector<Walked> walked = Walk(movie.Tables(1));
        ASSERT_EQ(walked.size(), 8u);
        EXPECT_EQ(walked[5], (Walked{3100, 50, 100}));
        EXPECT_EQ(walked[6], (Walked{9000, 60, 50}));
        EXPECT_EQ(walked[7], (Walked{9050, 70, 60}));
    }
}

TEST(FragmentMerge, TrackFragmentsWithoutBaseContinueAfterThePreviousOnesData) {
    // Three track fragments in one moof at 3000, none with a base data offset: the
    // first counts from the moof, each later one from the end of the data before it,
    // unless it says default-base-is-moof.
    const TrackSpec sound{2, "soun", false};
    const TrackSpec other{3, "soun", false};
    struct Case {
        const char* what;
        uint32_t thirdFlags;
        unsigned long long thirdChunk;
    };
    for (const Case& c :
         std::vector<Case>{{"continuing", 0, 3000 + 100 + 30 + 20 + 8}, {"base is moof", 0x20000, 3000 + 8}}) {
        SCOPED_TRACE(c.what);
        Movie movie({kVideo, sound, other}, {{1, 1, 10, 0, 0}, {2, 1, 10, 0, 0}, {3, 1, 10, 0, 0}});
        movie.Merge(Moof({{{1}, {{0x201, 2, 100, 0, {10, 20}}}},
                          {{2}, {{0x200, 1, 0, 0, {20}}}},
                          {{3, c.thirdFlags}, {{0x201, 1, 8, 0, {5}}}}}),
                    3000);
        EXPECT_EQ(View(movie.Tables(1)).chunks, (std::vector<unsigned long long>{3100}));
        EXPECT_EQ(View(movie.Tables(2)).chunks, (std::vector<unsigned long long>{3130}));
        EXPECT_EQ(View(movie.Tables(3)).chunks, (std::vector<unsigned long long>{c.thirdChunk}));
    }
}

TEST(FragmentMerge, APieceThatLacksAFieldEndsTheFragmentAndMarksItCut) {
    // Track 1's track fragment comes first and is whole; track 2's follows, with the
    // piece named by each case cut short (its box holds fewer bytes than its flags name).
    struct Case {
        const char* what;
        Bytes trex2;  // track 2's trex
        Bytes traf2;
        std::vector<int> sizes2;  // what track 2 holds afterwards
        bool cut;
    };
    auto trex = [](uint32_t id, bool whole) {
        Bytes b;
        b.FullBox("trex", 0, 0, [&](Bytes& t) {
            t.U32(id).U32(1).U32(10);
            if (whole) t.U32(10).U32(0);
        });
        return b;
    };
    auto traf = [](const std::function<void(Bytes&)>& body) {
        Bytes b;
        b.Box("traf", body);
        return b;
    };
    auto tfhd = [](Bytes& t) { t.FullBox("tfhd", 0, 0x10, [](Bytes& h) { h.U32(2).U32(5); }); };
    auto trun = [](uint32_t count, std::vector<uint32_t> fields) {
        return [=](Bytes& t) {
            t.FullBox("trun", 0, 0x200, [&](Bytes& r) {
                r.U32(count);
                for (uint32_t f : fields) r.U32(f);
            });
        };
    };
    const std::vector<Case> cases = {
        {"whole",
         trex(2, true),
         traf([&](Bytes& t) {
             tfhd(t), trun(2, {30, 40})(t);
         }),
         {30, 40},
         false},
        {"tfhd without its default size",
         trex(2, true),
         traf([&](Bytes& t) {
             t.FullBox("tfhd", 0, 0x10, [](Bytes& h) { h.U32(2); });
             trun(2, {30, 40})(t);
         }),
         {},
         true},
        {"trex without its defaults",
         trex(2, false),
         traf([&](Bytes& t) {
             tfhd(t), trun(2, {30, 40})(t);
         }),
         {},
         true},
        {"run without its count",
         trex(2, true),
         traf([&](Bytes& t) {
             tfhd(t);
             trun(1, {30})(t);
             t.FullBox("trun", 0, 0x001, [](Bytes& r) { r.U16(0); });
         }),
         {30},
         true},
        // The rows it holds are whole samples; a run after it is not merged.
        {"run cut among its rows",
         trex(2, true),
         traf([&](Bytes& t) {
             tfhd(t);
             trun(3, {30, 40})(t);
             trun(1, {50})(t);
         }),
         {30, 40},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes moov;
        moov.Box("moov", [&](Bytes& m) {
            m.Append(MvhdBox(1000, 0, 3));
            Trak(m, {1, "vide", false});
            Trak(m, {2, "vide", false});
            m.Box("mvex", [&](Bytes& x) { x.Append(trex(1, true)).Append(c.trex2); });
        });
        Movie movie(moov);
        ASSERT_EQ(movie.ok, 1);
        Bytes moof;
        moof.Box("moof", [&](Bytes& m) {
            m.Append(traf([&](Bytes& t) {
                t.FullBox("tfhd", 0, 0, [](Bytes& h) { h.U32(1); });
                trun(1, {20})(t);
            }));
            m.Append(c.traf2);
        });
        movie.Merge(moof);
        EXPECT_EQ(View(movie.Tables(1)).sizes, (std::vector<int>{20}));
        EXPECT_EQ(View(movie.Tables(2)).sizes, c.sizes2);
        EXPECT_EQ(movie.ctx.m_bFragmentCut, c.cut);
    }
}

TEST(FragmentMerge, ReadingFromTheBufferMergesWhatTheBoxesMerge) {
    // The demux reads each fragment from its read-ahead buffer and merges run by run; the
    // same bytes read as boxes and merged must give the same tables, the same cut mark
    // and the same refusal, also where the boxes break the rules.
    const TfhdSpec video{1, 0x38, 0, 0, 1024, 400, kNotSync};
    const TrunSpec run{0x205, 2, 100, 0, {500, 300}};
    const TrunSpec timed{0x301, 3, 16, 0, {10, 7, 10, 8, 20, 9}};
    auto moofOf = [](const std::function<void(Bytes&)>& body) {
        Bytes b;
        b.Box("moof", [&](Bytes& m) { body(m); });
        return b;
    };
    auto tfhd = [](Bytes& t, uint32_t trackID) { t.FullBox("tfhd", 0, 0, [&](Bytes& p) { p.U32(trackID); }); };
    auto trun = [](Bytes& t, uint32_t count) {
        t.FullBox("trun", 0, 0x200, [&](Bytes& p) {
            p.U32(count);
            for (uint32_t i = 0; i < count; ++i) p.U32(10 + i);
        });
    };
    struct Case {
        const char* what;
        Bytes moof;
        size_t keep = 0;  // bytes the stream holds, 0 all
    };
    std::vector<Case> cases = {
        {"defaults and a run", Moof({{video, {run}}})},
        {"two tracks, two runs each", Moof({{video, {run, timed}}, {{2, 0x01, 9000}, {timed, run}}})},
        {"a track fragment without tfhd stops the fragment", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) { trun(t, 2); });
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 trun(t, 2);
             });
         })},
        {"tfhd after its run, the second tfhd counts", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 trun(t, 3);
                 tfhd(t, 9);
                 tfhd(t, 2);
             });
         })},
        {"other children, uuid, 64-bit sizes, size 0", moofOf([&](Bytes& m) {
             m.Box("free");
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 t.FullBox("tfdt", 1, 0, [](Bytes& d) { d.U64(123456); });
                 t.Box("uuid", [](Bytes& u) { u.Zeros(20); });
                 t.Box64("trun", [](Bytes& p) { p.U8(0).U24(0x200).U32(2).U32(5).U32(6); });
                 t.Sized(0, "skip", [](Bytes& s) { s.Zeros(12); });
             });
         })},
        {"children smaller than their header", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 for (int i = 0; i < 3; ++i) t.U32(4).Type("free");
                 trun(t, 2);
             });
         })},
        {"more such children than the loop steps over", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 for (int i = 0; i < 40; ++i) t.U32(3).Type("free");
                 trun(t, 2);
             });
         })},
        {"a trun smaller than its header", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 t.U32(4).Type("trun");
             });
         })},
        {"a tfhd smaller than its header", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 t.U32(6).Type("tfhd");
                 trun(t, 1);
             });
         })},
        {"an mfhd smaller than its header", moofOf([&](Bytes& m) { m.U32(2).Type("mfhd"); })},
        {"a traf smaller than its header", moofOf([&](Bytes& m) {
             m.U32(5).Type("traf");
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 trun(t, 1);
             });
         })},
        {"a run cut among its rows", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 t.FullBox("trun", 0, 0x300, [](Bytes& p) { p.U32(5).U32(10).U32(1).U32(10).U32(2).U32(10); });
                 trun(t, 1);
             });
         })},
        {"a run cut in its header", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 tfhd(t, 1);
                 t.FullBox("trun", 0, 0x205, [](Bytes& p) { p.U32(5).U32(100); });
             });
         })},
        {"a tfhd without the fields its flags name", moofOf([&](Bytes& m) {
             m.Box("traf", [&](Bytes& t) {
                 t.FullBox("tfhd", 0, 0x09, [](Bytes& p) { p.U32(1).U32(77); });
                 trun(t, 1);
             });
         })},
        {"a bare run of many samples", Moof({{{1, 0x11, 0, 0, 0, 2}, {{0, 0xFFFFFFFF}}}})},
        {"composition offsets and sample flags", Moof({{{1}, {{0xE00, 2, 0, 0, {10, 5, 0, 3, 11, 6, kNotSync, 0}}}}})},
        {"a fragment cut by the end of the stream", Moof({{video, {timed, run}}, {{2}, {timed}}}), 90},
        {"cut inside a run's rows", Moof({{video, {timed}}}), 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = c.moof.data();
        if (c.keep > 0) bytes.resize(c.keep);
        const std::vector<TrackSpec> tracks = {kVideo, kSound};
        const std::vector<TrexSpec> trexes = {{1, 3, 7, 7, 0}, {2, 1, 1024, 0, 0}};

        Movie asBoxes(tracks, trexes);
        MemoryInput boxInput(bytes);
        BoxMOOF boxes;
        const int read = ReadNext(boxes, boxInput.reader(), nullptr);
        boxes.m_llFileOffset = 3000;
        if (read) boxes.MergeFragment(&asBoxes.ctx, &asBoxes.moov);

        Movie buffered(tracks, trexes);
        MemoryInput bufferInput(bytes);
        Mp4StreamReader reader(bufferInput.record());
        const long long size = reader.GetBe32();
        reader.GetLe32();
        BoxMOOF fragment;
        fragment.m_llFileOffset = 3000;
        std::vector<TrunRun> runs;
        const bool merged = fragment.ReadAndMerge(&reader, size - 8, &buffered.ctx, &buffered.moov, &runs);

        EXPECT_EQ(merged, read != 0);
        EXPECT_EQ(buffered.ctx.m_bFragmentCut, asBoxes.ctx.m_bFragmentCut);
        for (int trackID : {1, 2}) {
            SCOPED_TRACE(trackID);
            TableView a = View(asBoxes.Tables(trackID));
            TableView b = View(buffered.Tables(trackID));
            EXPECT_EQ(b.sizes, a.sizes);
            EXPECT_EQ(b.durations, a.durations);
            EXPECT_EQ(b.chunks, a.chunks);
            EXPECT_EQ(b.chunkRows, a.chunkRows);
            EXPECT_EQ(b.syncNumbers, a.syncNumbers);
            EXPECT_EQ(b.hasSyncTable, a.hasSyncTable);
            EXPECT_EQ(Walk(buffered.Tables(trackID)), Walk(asBoxes.Tables(trackID)));
            EXPECT_EQ(buffered.ctx.GetTrack(trackID)->m_nMaxSampleSize,
                      asBoxes.ctx.GetTrack(trackID)->m_nMaxSampleSize);
        }
    }
}
