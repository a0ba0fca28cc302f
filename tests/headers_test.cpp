// Movie, track and media headers: the container loop's size rules, header versions,
// edit lists, handler names and the required children.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "boxes/hdlr.h"
#include "boxes/mdhd.h"
#include "boxes/mdia.h"
#include "boxes/minf.h"
#include "boxes/moov.h"
#include "boxes/mvhd.h"
#include "boxes/tkhd.h"
#include "boxes/trak.h"
#include "support/box_writer.h"
#include "support/memory_input.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

// Reads the first box of `bytes` with `box`; *end receives the reader position after it.
template <typename Box>
int ReadBox(Box& box, const Bytes& bytes, Mp4Context* context, long long* end = nullptr) {
    MemoryInput in(bytes.data());
    long long size = in.reader()->GetBe32();
    // The type is read and dropped, because the caller picked the reader by choosing `box`. Only
    // moving past these four bytes matters, so their byte order does not.
    in.reader()->GetLe32();
    // The payload is the declared size less the 8 header bytes just read. It comes from the size
    // field and not from bytes.size(), so a test can append neighbouring bytes or declare a size
    // that the stream does not hold.
    int result = box.ReadData(in.reader(), size - 8, context);
    if (end) *end = in.reader()->GetPos();
    return result;
}

// Writes the times and the duration as 64-bit fields for version 1 only. Every other version gets
// the 32-bit layout with the duration cut to its low 32 bits, which the version 2 row of
// MovieHeaderVersions relies on. The creation and modification times are fixed at 1 and 2 so that
// test can check them.
void Mvhd(Bytes& b, uint32_t timescale, uint64_t duration, uint32_t version = 0) {
    b.FullBox("mvhd", version, 0, [&](Bytes& m) {
        if (version == 1)
            m.U64(1).U64(2).U32(timescale).U64(duration);
        else
            m.U32(1).U32(2).U32(timescale).U32(static_cast<uint32_t>(duration));
        m.U32(0x00010000).U16(0x0100).Zeros(10).Zeros(36).Zeros(24).U32(3);  // rate .. next track ID
    });
}

// The flags are fixed at 7 and the volume at 0x0100, and the tests check both. In version 0 only
// the low 32 bits of `duration` are written, so 0x123456789 goes out as 0x23456789.
void Tkhd(Bytes& b, uint32_t trackID, uint32_t version = 0, uint64_t duration = 0) {
    b.FullBox("tkhd", version, 7, [&](Bytes& t) {
        if (version == 1)
            t.U64(1).U64(2).U32(trackID).U32(0).U64(duration);
        else
            t.U32(1).U32(2).U32(trackID).U32(0).U32(static_cast<uint32_t>(duration));
        // Width and height go out shifted left by 16, as 16.16 fixed-point numbers. The readers
        // keep them in that form, so the tests compare with 320u << 16 and not with 320.
        t.Zeros(8).Zeros(4).U16(0x0100).U16(0).Zeros(36).U32(320 << 16).U32(240 << 16);
    });
}

// Timescale and duration are what a track's record takes from this box, so they are parameters.
// The language is fixed at 0x55C4, and a test that needs another one writes its own mdhd.
void Mdhd(Bytes& b, uint32_t timescale, uint64_t duration, uint32_t version = 0) {
    b.FullBox("mdhd", version, 0, [&](Bytes& m) {
        if (version == 1)
            m.U64(1).U64(2).U32(timescale).U64(duration);
        else
            m.U32(1).U32(2).U32(timescale).U32(static_cast<uint32_t>(duration));
        m.U16(0x55C4).U16(0);
    });
}

// Version and flags, a zero word, the handler type and 12 zero bytes make up the 24 fixed bytes.
// The name follows as text with an explicit 0 byte, because Text is given only the letters here.
void Hdlr(Bytes& b, const char* handler) {
    b.FullBox("hdlr", 0, 0, [&](Bytes& h) { h.U32(0).Type(handler).Zeros(12).Text("Handler").U8(0); });
}

// The smallest media information box that the tests expect to be accepted. The stbl may be empty
// but has to be there: a case in RequiredChildren leaves it out and the movie is refused. The same
// vmhd is written for sound handlers too.
void Minf(Bytes& b) {
    b.Box("minf", [](Bytes& m) { m.FullBox("vmhd", 0, 1, [](Bytes& v) { v.Zeros(8); }).Box("dinf").Box("stbl"); });
}

void Mdia(Bytes& b, const char* handler = "vide", uint32_t timescale = 1000, uint64_t duration = 0) {
    b.Box("mdia", [&](Bytes& m) {
        Mdhd(m, timescale, duration);
        Hdlr(m, handler);
        Minf(m);
    });
}

// A track: its header, whatever `middle` adds, then the media box.
void Trak(Bytes& b, uint32_t trackID, const Bytes::Body& middle = nullptr, const char* handler = "vide",
          uint32_t mediaTimescale = 1000) {
    // The track header goes first so that the track is already the current one when the edits and
    // the media box are read. `middle` is written between the two, which places an edit list ahead
    // of the mdhd whose timescale its duration is converted with.
    b.Box("trak", [&](Bytes& t) {
        Tkhd(t, trackID);
        if (middle) middle(t);
        Mdia(t, handler, mediaTimescale);
    });
}

using Edits = std::vector<std::pair<uint32_t, int32_t>>;  // segment duration, media time

// Writes a version 0 edit list with 12 bytes per entry. `declaredCount` changes only the count
// field and never the entries written, so a test can make the two disagree; kComputed stands for
// the true number. A media time of -1 is cast to 0xFFFFFFFF and must come back as -1.
void Edts(Bytes& b, const Edits& edits, uint64_t declaredCount = Bytes::kComputed) {
    b.Box("edts", [&](Bytes& e) {
        e.FullBox("elst", 0, 0, [&](Bytes& l) {
            l.U32(declaredCount == Bytes::kComputed ? static_cast<uint32_t>(edits.size())
                                                    : static_cast<uint32_t>(declaredCount));
            for (const auto& edit : edits) l.U32(edit.first).U32(static_cast<uint32_t>(edit.second)).U32(0x10000);
        });
    });
}

Bytes Moov(const Bytes::Body& body) {
    Bytes b;
    b.Box("moov", body);
    return b;
}

}  // namespace

// --- the container loop -------------------------------------------------------------

TEST(Headers, MinimalMovieReads) {
    Mp4Context context;
    BoxMOOV moov;
    Bytes bytes = Moov([](Bytes& m) {
        Mvhd(m, 600, 4000);
        Trak(m, 1);
    });
    long long end = 0;
    EXPECT_EQ(ReadBox(moov, bytes, &context, &end), 1);
    // The reader has to stop exactly at the end of the moov, since whatever reads the next box
    // starts from that position.
    EXPECT_EQ(end, static_cast<long long>(bytes.size()));
    ASSERT_EQ(moov.m_mapTracks.count(1), 1u);
    EXPECT_NE(moov.m_pMVHD, nullptr);
    // The movie's timing reaches the context through the mvhd, while the track record is filled in
    // two steps: the tkhd creates it and the mdia adds handler and timescale.
    EXPECT_EQ(context.GetTimescale(), 600);
    EXPECT_EQ(context.GetDuration(), 4000);
    ASSERT_EQ(context.GetTrackCount(), 1);
    EXPECT_EQ(context.GetTrackByIndex(0)->m_dwHandler, FourCC("vide"));
    EXPECT_EQ(context.GetTrackByIndex(0)->m_nTimescale, 1000);
}

TEST(Headers, ChildOfSizeZeroCoversTheRestOfTheMovie) {
    Mp4Context context;
    BoxMOOV moov;
    // The free box runs to the end of the moov: the broken trak inside it is never read.
    Bytes bytes = Moov([](Bytes& m) {
        Mvhd(m, 600, 4000);
        Trak(m, 1);
        // Track 2 has a header but no media box, and a trak like that fails the whole movie. A
        // result of 1 therefore shows that the loop did not go into the free box.
        m.Sized(0, "free", [](Bytes& f) { f.Box("trak", [](Bytes& t) { Tkhd(t, 2); }); });
    });
    // These four bytes lie outside the moov. The reader must end in front of them, so a child of
    // size 0 reaches to the end of its parent and not to the end of the stream.
    bytes.Type("tail");
    long long end = 0;
    EXPECT_EQ(ReadBox(moov, bytes, &context, &end), 1);
    EXPECT_EQ(end, static_cast<long long>(bytes.size()) - 4);
    EXPECT_EQ(moov.m_mapTracks.size(), 1u);
}

TEST(Headers, ChildOfSizeThreeMovesTheLoopBack) {
    Mp4Context context;
    BoxTRAK trak;
    // An unknown child declaring 3 bytes: the next header starts 3 bytes after it, so
    // its size is 0x03000000 and its type "mdia" from the bytes 7..10. That media box
    // overruns the track, which ends the loop and puts the reader back at the track end.
    Bytes bytes;
    bytes.Box("trak", [](Bytes& t) {
        Tkhd(t, 1);
        // Taken as a header, bytes 0..7 give size 3 and a type made of three zero bytes and 'm'.
        // The payload is then 3 - 8 = -5, so skipping it moves the reader from byte 8 back to byte
        // 3, where 03 00 00 00 is the next size.
        t.Raw({0, 0, 0, 3, 0, 0, 0, 'm', 'd', 'i', 'a'});
        Mdhd(t, 1000, 0);
        Hdlr(t, "soun");
        Minf(t);
    });
    // Taken before the zeros are appended, because they lie outside the track while the oversized
    // media box still reads them as its own.
    size_t trakEnd = bytes.size();
    bytes.Zeros(8);  // the media box's loop then meets a child of size 0 and ends
    long long end = 0;
    EXPECT_EQ(ReadBox(trak, bytes, &context, &end), 1);
    EXPECT_NE(trak.m_pMDIA, nullptr);
    EXPECT_EQ(context.GetTrackByIndex(0)->m_dwHandler, FourCC("soun"));
    EXPECT_EQ(end, static_cast<long long>(trakEnd));
}

TEST(Headers, LastChildOverrunningLeavesTheReaderAtTheContainerEnd) {
    Mp4Context context;
    BoxTRAK trak;
    Bytes bytes;
    bytes.Box("trak", [](Bytes& t) {
        Tkhd(t, 1);
        Mdia(t);
        // The box declares 22 bytes but only 12 are written, so its end lies 10 bytes behind the
        // end of the track.
        t.Sized(8 + 4 + 10, "free", [](Bytes& f) { f.U32(0); });
    });
    size_t trakEnd = bytes.size();
    // Gives the overrun real bytes to land in. A reader that simply followed the child's size
    // would stop 10 bytes too far without meeting the end of the stream, and the position check
    // would show it.
    bytes.Zeros(32);
    long long end = 0;
    EXPECT_EQ(ReadBox(trak, bytes, &context, &end), 1);
    EXPECT_EQ(end, static_cast<long long>(trakEnd));
}

TEST(Headers, UuidBoxesAreSkipped) {
    Mp4Context context;
    BoxMOOV moov;
    Bytes bytes = Moov([](Bytes& m) {
        // The 16 bytes of user type are followed by something shaped like a child box. The mvhd
        // here has a single payload byte and the mdia below is empty, so neither could serve as
        // the real box if the loop looked inside.
        m.Box("uuid", [](Bytes& u) { u.Zeros(16).Box("mvhd", [](Bytes& x) { x.U8(0); }); });
        Mvhd(m, 600, 4000);
        Trak(m, 1, [](Bytes& t) { t.Box("uuid", [](Bytes& u) { u.Zeros(16).Box("mdia"); }); });
    });
    EXPECT_EQ(ReadBox(moov, bytes, &context), 1);
    EXPECT_EQ(moov.m_mapTracks.size(), 1u);
}

TEST(Headers, TrackReferencesArePassedOver) {
    Mp4Context context;
    BoxTRAK trak;
    Bytes bytes;
    Trak(bytes, 1, [](Bytes& t) {
        // The references name tracks that this stream does not contain, and the read still
        // succeeds. Finding the mdia afterwards shows that the reader left the tref exactly at its
        // end.
        t.Box("tref", [](Bytes& r) {
            r.Box("hint", [](Bytes& h) { h.U32(2); }).Box("cdsc", [](Bytes& c) { c.U32(1).U32(3); });
        });
    });
    EXPECT_EQ(ReadBox(trak, bytes, &context), 1);
    EXPECT_NE(trak.m_pMDIA, nullptr);
}

// --- required children ----------------------------------------------------------------

TEST(Headers, RequiredChildren) {
    // One row per movie: `moov` writes the children and `result` is what the movie reader must
    // return. Failures deep in the tree, such as a missing hdlr inside an mdia, have to travel up
    // through trak to moov to give 0 here.
    struct Case {
        const char* name;
        Bytes::Body moov;
        int result;
    };
    const Case cases[] = {
        {"complete",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             Trak(m, 1);
         },
         1},
        {"no mvhd", [](Bytes& m) { Trak(m, 1); }, 0},
        {"no trak", [](Bytes& m) { Mvhd(m, 600, 0); }, 0},
        {"only track ID 0",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             // A track with ID 0 reads without failure but gets no entry in the track map, so the
             // movie ends up with no track at all.
             Trak(m, 0);
         },
         0},
        {"track without tkhd",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             // On its own such a trak returns 1 and reports track ID 0, as
             // TrackWithoutCurrentTrackIsLogged shows. It is the movie that fails, for want of a
             // track with a usable ID.
             m.Box("trak", [](Bytes& t) { Mdia(t); });
         },
         0},
        {"trak without mdia",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             m.Box("trak", [](Bytes& t) { Tkhd(t, 1); });
         },
         0},
        {"mdia without hdlr",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             m.Box("trak", [](Bytes& t) {
                 Tkhd(t, 1);
                 t.Box("mdia", [](Bytes& d) {
                     Mdhd(d, 1000, 0);
                     Minf(d);
                 });
             });
         },
         0},
        {"minf without stbl",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             m.Box("trak", [](Bytes& t) {
                 Tkhd(t, 1);
                 t.Box("mdia", [](Bytes& d) {
                     Mdhd(d, 1000, 0);
                     Hdlr(d, "vide");
                     d.Box("minf", [](Bytes& i) { i.Box("dinf"); });
                 });
             });
         },
         0},
        {"empty mvhd",
         [](Bytes& m) {
             // With no payload there is not even a version to choose the layout by, so the box is
             // present but does not count as a movie header.
             m.Box("mvhd");
             Trak(m, 1);
         },
         0},
        {"hdlr under 4 bytes",
         [](Bytes& m) {
             Mvhd(m, 600, 0);
             m.Box("trak", [](Bytes& t) {
                 Tkhd(t, 1);
                 t.Box("mdia", [](Bytes& d) {
                     Mdhd(d, 1000, 0);
                     // Two bytes do not fill the version and flags word, and that is a failure. An
                     // 8-byte payload that merely lacks the handler type is accepted, see
                     // HandlerPayloadsShorterThanTheFixedFields.
                     d.Box("hdlr", [](Bytes& h) { h.U16(0); });
                     Minf(d);
                 });
             });
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own context and box, because records and the current track left by one
        // movie would change how the next one is read.
        Mp4Context context;
        BoxMOOV moov;
        EXPECT_EQ(ReadBox(moov, Moov(c.moov), &context), c.result);
    }
}

TEST(Headers, TrackIDZeroKeepsItsRecordButNotItsBox) {
    Mp4Context context;
    BoxMOOV moov;
    Bytes bytes = Moov([](Bytes& m) {
        Mvhd(m, 600, 0);
        Trak(m, 0);
        Trak(m, 2);
    });
    EXPECT_EQ(ReadBox(moov, bytes, &context), 1);
    EXPECT_EQ(moov.m_mapTracks.size(), 1u);
    EXPECT_EQ(moov.m_mapTracks.count(2), 1u);
    // Every tkhd adds a record, even one with ID 0, so the context counts two tracks while the map
    // holds one. An index into the records therefore says nothing about a position in the map.
    EXPECT_EQ(context.GetTrackCount(), 2);
    EXPECT_EQ(context.GetTrackID(0), 0);
}

TEST(Headers, TwoTracksWithTheSameID) {
    Mp4Context context;
    BoxMOOV moov;
    Bytes bytes = Moov([](Bytes& m) {
        Mvhd(m, 600, 0);
        Trak(m, 1, nullptr, "vide");
        Trak(m, 1, nullptr, "soun");
    });
    EXPECT_EQ(ReadBox(moov, bytes, &context), 1);
    // The later box takes the map entry; both records exist, and the second track's
    // readers filled the first record, which stayed current.
    ASSERT_EQ(moov.m_mapTracks.size(), 1u);
    // The raw pointer stays owned by the map inside `moov`. The handler type tells which of the
    // two boxes was kept, since the first track was written as "vide".
    BoxTRAK* kept = moov.m_mapTracks.at(1).get();
    ASSERT_NE(kept->m_pMDIA, nullptr);
    EXPECT_EQ(kept->m_pMDIA->m_pHDLR->GetHandlerType(), FourCC("soun"));
    ASSERT_EQ(context.GetTrackCount(), 2);
    // Selecting a track by ID finds the first record with that ID. The second mdia therefore
    // replaces "vide" with "soun" in record 0, and record 1 keeps its initial handler of 0.
    EXPECT_EQ(context.GetCurrentTrack(), context.GetTrackByIndex(0));
    EXPECT_EQ(context.GetTrackByIndex(0)->m_dwHandler, FourCC("soun"));
    EXPECT_EQ(context.GetTrackByIndex(1)->m_dwHandler, 0u);
}

// What a track's own headers say of it reaches the record its trak ends on, whatever
// the order of the boxes inside: a media box before the track header no longer gives
// its language and names to the track read before.
TEST(Headers, TrackFactsComeFromTheirOwnTrak) {
    Mp4Context context;
    BoxMOOV moov;
    Bytes bytes = Moov([](Bytes& m) {
        Mvhd(m, 600, 0);
        Trak(m, 1);
        m.Box("trak", [](Bytes& t) {
            // No tkhd of this trak has been read yet, so track 1 is still the current one while
            // the media box goes by. What is read here has to wait until the trak knows its own
            // ID.
            t.Box("mdia", [](Bytes& media) {
                // Creation time 7 and language 0x15C7 differ from the 1 and 0x55C4 that the Mdhd
                // helper writes, so the checks on the second record cannot be met by values from
                // another track.
                media.FullBox("mdhd", 0, 0, [](Bytes& h) { h.U32(7).U32(0).U32(1000).U32(0).U16(0x15C7).U16(0); });
                media.FullBox("hdlr", 0, 0, [](Bytes& h) { h.U32(0).Type("vide").Zeros(12).Text("Second").U8(0); });
                media.FullBox("elng", 0, 0, [](Bytes& e) { e.Text("en-GB").U8(0); });
                Minf(media);
            });
            Tkhd(t, 2);
            t.Box("tref", [](Bytes& r) { r.Box("chap", [](Bytes& c) { c.U32(5); }); });
        });
        Trak(m, 1, [](Bytes& t) { t.Box("tref", [](Bytes& r) { r.Box("chap", [](Bytes& c) { c.U32(9); }); }); });
    });
    EXPECT_EQ(ReadBox(moov, bytes, &context), 1);
    // Three trak boxes give three records although there are only two different IDs; the indexes
    // used below follow the order of the boxes.
    ASSERT_EQ(context.GetTrackCount(), 3);
    const Mp4Context::TRACK* first = context.GetTrackByIndex(0);
    const Mp4Context::TRACK* second = context.GetTrackByIndex(1);
    EXPECT_EQ(first->m_wLanguage, 0x55C4u);
    EXPECT_EQ(first->m_szHandlerName, "Handler");
    EXPECT_EQ(first->m_szExtendedLanguage, "");
    EXPECT_EQ(second->m_nTrackID, 2u);
    EXPECT_EQ(second->m_wLanguage, 0x15C7u);
    EXPECT_EQ(second->m_llMediaCreationTime, 7u);
    EXPECT_EQ(second->m_szHandlerName, "Second");
    EXPECT_EQ(second->m_szExtendedLanguage, "en-GB");
    EXPECT_EQ(second->m_nChapterTrackID, 5u);
    EXPECT_EQ(second->m_nDisplayWidth, 320u << 16);
    EXPECT_EQ(second->m_nTrackFlags, 7u);
    // A later track of the same ID still fills the first record of that ID.
    EXPECT_EQ(first->m_nChapterTrackID, 9u);
    EXPECT_EQ(context.GetTrackByIndex(2)->m_nChapterTrackID, 0u);
}

TEST(Headers, TrackWithoutCurrentTrackIsLogged) {
    Mp4Context context;
    BoxTRAK trak;
    Bytes bytes;
    bytes.Box("trak", [](Bytes& t) { Mdia(t); });
    // The capture has to start before the read and is ended by GetCapturedStderr, which comes
    // before the checks so that their own messages do not mix with the log.
    testing::internal::CaptureStderr();
    int result = ReadBox(trak, bytes, &context);
    std::string log = testing::internal::GetCapturedStderr();
    // A trak without a track header is logged but is no failure of the trak itself; it returns 1
    // with track ID 0 and leaves it to the movie to refuse it.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(trak.GetTrackID(), 0);
    // The text is compared whole, including the number 173 and the spacing, so a change in what
    // the track reader logs has to be repeated here.
    EXPECT_EQ(log, "BoxTRAK LINE: 173: pTrack = context->GetCurrentTrack() !;pTrack == NULL\n");
}

// --- header versions ----------------------------------------------------------------------

TEST(Headers, MovieHeaderVersions) {
    struct Case {
        uint32_t version;
        uint32_t timescale;
        uint64_t duration;
        int expectedTimescale;
    };
    const Case cases[] = {
        {0, 600, 4000, 600},
        {1, 90000, 0x100000005ULL, 90000},  // 64-bit duration kept whole
        {0, 0, 10, 1},                      // a timescale of 0 is stored as 1
        {2, 1000, 77, 1000},                // unknown versions use the 32-bit layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Bytes bytes;
        Mvhd(bytes, c.timescale, c.duration, c.version);
        bytes.Type("next");
        Mp4Context context;
        BoxMVHD mvhd;
        long long end = 0;
        EXPECT_EQ(ReadBox(mvhd, bytes, &context, &end), 1);
        EXPECT_EQ(end, static_cast<long long>(bytes.size()) - 4);
        EXPECT_EQ(context.GetTimescale(), c.expectedTimescale);
        // The 64-bit row would come back as 5 if the upper half were lost. The other durations fit
        // in 32 bits, so one comparison serves both layouts.
        EXPECT_EQ(context.GetDuration(), static_cast<long long>(c.duration));
        EXPECT_EQ(mvhd.m_llCreationTime, 1u);
        EXPECT_EQ(mvhd.m_llModificationTime, 2u);
    }
    // The movie timing has nowhere to go without a context.
    Bytes bytes;
    Mvhd(bytes, 600, 10);
    BoxMVHD mvhd;
    EXPECT_EQ(ReadBox(mvhd, bytes, nullptr), 0);
}

TEST(Headers, TrackHeaderVersions) {
    for (uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        Bytes bytes;
        Tkhd(bytes, 9, version, 0x123456789ULL);
        bytes.Type("next");
        Mp4Context context;
        BoxTKHD tkhd;
        long long end = 0;
        EXPECT_EQ(ReadBox(tkhd, bytes, &context, &end), 1);
        EXPECT_EQ(end, static_cast<long long>(bytes.size()) - 4);
        EXPECT_EQ(tkhd.GetTrackID(), 9);
        EXPECT_EQ(tkhd.m_nFlags, 7u);
        // Version 0 has only 32 bits for the duration, so the expected value is what the helper
        // could write, 0x23456789, and not the number passed in.
        EXPECT_EQ(tkhd.m_llDuration, version == 1 ? 0x123456789ULL : 0x23456789ULL);
        EXPECT_EQ(tkhd.m_nVolume, 0x0100u);
        EXPECT_EQ(tkhd.m_nWidth, 320u << 16);
        EXPECT_EQ(tkhd.m_nHeight, 240u << 16);
        // Nothing was added to the context beforehand: reading the tkhd creates the record and
        // also makes it current. The media and handler readers depend on that having happened.
        ASSERT_NE(context.GetCurrentTrack(), nullptr);
        EXPECT_EQ(context.GetCurrentTrack()->m_nTrackID, 9u);
    }
    BoxTKHD tkhd;
    Bytes empty;
    empty.Box("tkhd");
    Mp4Context context;
    EXPECT_EQ(ReadBox(tkhd, empty, &context), 0);
}

TEST(Headers, MediaHeaderVersions) {
    for (uint32_t version : {0u, 1u}) {
        SCOPED_TRACE(version);
        Bytes bytes;
        Mdhd(bytes, 44100, version == 1 ? 0x200000001ULL : 1234, version);
        bytes.Type("next");
        Mp4Context context;
        // The mdhd reader fills the current track but does not create one, so the test does what a
        // tkhd would have done before it.
        context.AddTrack(1);
        context.SetCurrentTrack(1);
        BoxMDHD mdhd;
        long long end = 0;
        EXPECT_EQ(ReadBox(mdhd, bytes, &context, &end), 1);
        EXPECT_EQ(end, static_cast<long long>(bytes.size()) - 4);
        EXPECT_EQ(mdhd.m_wLanguage, 0x55C4u);
        EXPECT_EQ(context.GetCurrentTrack()->m_nTimescale, 44100);
        EXPECT_EQ(context.GetCurrentTrack()->m_llDuration, version == 1 ? 0x200000001LL : 1234);
    }
    // Without a current track nothing is stored, and that is no failure.
    Bytes bytes;
    Mdhd(bytes, 0, 5);
    Mp4Context context;
    BoxMDHD mdhd;
    EXPECT_EQ(ReadBox(mdhd, bytes, &context), 1);
    // The getter reports the 0 from the file as it is, whereas the movie header turns a timescale
    // of 0 into 1. Code that divides by a media timescale has to allow for this.
    EXPECT_EQ(mdhd.GetTimescale(), 0);
}

// --- handler names --------------------------------------------------------------------------

TEST(Headers, HandlerNameForms) {
    struct Case {
        const char* name;
        Bytes::Body tail;  // what follows the 24 fixed bytes
        std::string expected;
    };
    const Case cases[] = {
        {"counted string", [](Bytes& h) { h.U8(5).Text("Sound"); }, "Sound"},
        {"0-terminated string", [](Bytes& h) { h.Text("Video").U8(0); }, "Video"},
        {"no name", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        bytes.FullBox("hdlr", 0, 0, [&](Bytes& h) {
            h.Type("mhlr").Type("soun").Zeros(12);
            // Without a tail the payload ends right after the 24 fixed bytes. The other two tails
            // are both six bytes long, one counted by its first byte and one ended by a 0.
            if (c.tail) c.tail(h);
        });
        bytes.Type("next");
        Mp4Context context;
        context.AddTrack(1);
        context.SetCurrentTrack(1);
        BoxHDLR hdlr;
        long long end = 0;
        EXPECT_EQ(ReadBox(hdlr, bytes, &context, &end), 1);
        EXPECT_EQ(end, static_cast<long long>(bytes.size()) - 4);
        // The name buffer exists even when the box has no name; it then holds an empty string, so
        // the pointer can be read without a null check after a successful read.
        ASSERT_NE(hdlr.m_pName, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(hdlr.m_pName.get())), c.expected);
        EXPECT_EQ(hdlr.GetHandlerType(), FourCC("soun"));
        EXPECT_FALSE(hdlr.IsVideo());
        EXPECT_EQ(context.GetCurrentTrack()->m_dwHandler, FourCC("soun"));
    }
}

TEST(Headers, HandlerPayloadsShorterThanTheFixedFields) {
    // The fixed fields run past an 8-byte payload: the handler type after it is the next
    // box's bytes and is not read, there is no name, and the reader ends at the payload end.
    Bytes bytes;
    bytes.FullBox("hdlr", 0, 0, [](Bytes& h) { h.Type("mhlr"); });
    // The neighbour's type sits exactly where the handler type would be. Reading past the payload
    // would give "vide" and make IsVideo true, which the checks below rule out.
    bytes.Type("vide").Zeros(24);
    BoxHDLR hdlr;
    long long end = 0;
    EXPECT_EQ(ReadBox(hdlr, bytes, nullptr, &end), 1);
    // 8 header bytes and 8 payload bytes, of which 4 are version and flags and 4 are "mhlr".
    EXPECT_EQ(end, 16);
    EXPECT_EQ(hdlr.m_pName[0], 0);
    EXPECT_EQ(hdlr.GetHandlerType(), 0u);
    EXPECT_FALSE(hdlr.IsVideo());
}

TEST(Headers, HandlerNameIsBoundedByTheStream) {
    // A payload that claims nearly 2 GiB in a stream of a few bytes.
    Bytes bytes;
    // The three letters have no 0 byte after them, so the string comparison also depends on the
    // reader ending the name itself where the stream runs out.
    bytes.Sized(0x7FFFFFF0, "hdlr", [](Bytes& h) { h.U32(0).Type("mhlr").Type("vide").Zeros(12).Text("abc"); });
    BoxHDLR hdlr;
    EXPECT_EQ(ReadBox(hdlr, bytes, nullptr), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(hdlr.m_pName.get()), "abc");
}

// --- edit lists ------------------------------------------------------------------------------

// Reads a movie (movie timescale 600, movie duration 4000) with one track per edit list
// (media timescale 1000); an empty list gives a track without edts.
struct EditedMovie {
    // Track IDs count from 1 in the order of the lists, so tracks[0] is reached as Track(1) and
    // Record(1). The members are ready before this body runs, and a failed read shows only in
    // `result`, which the tests check before they look anything up.
    explicit EditedMovie(const std::vector<Edits>& tracks) {
        Bytes bytes = Moov([&](Bytes& m) {
            Mvhd(m, 600, 4000);
            for (size_t i = 0; i < tracks.size(); ++i) {
                const Edits& edits = tracks[i];
                Trak(m, static_cast<uint32_t>(i + 1), [&](Bytes& t) {
                    if (!edits.empty()) Edts(t, edits);
                });
            }
        });
        result = ReadBox(moov, bytes, &context);
    }
    // Gives the box as it was read, still owned by `moov`, while Record gives the context's view
    // of the same track. at() throws for an ID that has no box in the map.
    BoxTRAK* Track(int id) { return moov.m_mapTracks.at(id).get(); }
    Mp4Context::TRACK* Record(int id) { return context.GetTrack(id); }

    Mp4Context context;
    BoxMOOV moov;
    int result = 0;
};

TEST(Headers, SingleEditAtZeroIsNoEditListButSetsDurations) {
    EditedMovie movie({{{900, 0}}});
    ASSERT_EQ(movie.result, 1);
    EXPECT_EQ(movie.Track(1)->m_bHasEdits, 0);
    EXPECT_TRUE(movie.Track(1)->m_vEdits.empty());
    EXPECT_EQ(movie.Track(1)->m_llEditDuration, 900);
    EXPECT_EQ(movie.Track(1)->m_nMovieTimescale, 600);
    EXPECT_EQ(movie.Record(1)->m_bHasEdits, 0);
    // The edts comes before the mdia, so the conversion needs a media timescale that is read only
    // later, and the mdhd's own duration of 0 must not replace the result.
    EXPECT_EQ(movie.Record(1)->m_llDuration, 1500);  // 900 * 1000 / 600
    // The edit total replaces the 4000 of the movie header although it is smaller; the header's
    // value is not a lower limit.
    EXPECT_EQ(movie.context.GetDuration(), 900);
}

TEST(Headers, VersionOneEditListsHold64BitEntries) {
    // A 1-second empty edit, an edit with a media time past 32 bits, and a count that
    // claims one entry more than the box holds (20 bytes each).
    const uint64_t wideMediaTime = (1ULL << 32) + 5;
    Bytes bytes = Moov([&](Bytes& m) {
        Mvhd(m, 600, 4000);
        Trak(m, 1, [&](Bytes& t) {
            t.Box("edts", [&](Bytes& e) {
                e.FullBox("elst", 1, 0, [&](Bytes& l) {
                    l.U32(3);
                    // All 64 bits set must be read as a signed -1, which marks an empty edit, and
                    // not as a huge media time.
                    l.U64(600).U64(~0ULL).U32(0x10000);
                    l.U64(9000).U64(wideMediaTime).U32(0x10000);
                });
            });
        });
    });
    Mp4Context context;
    BoxMOOV moov;
    ASSERT_EQ(ReadBox(moov, bytes, &context), 1);
    BoxTRAK* track = moov.m_mapTracks.at(1).get();
    ASSERT_EQ(track->m_vEdits.size(), 2u);
    EXPECT_EQ(track->m_vEdits[0].m_llSegmentDuration, 600);
    EXPECT_EQ(track->m_vEdits[0].m_llMediaTime, -1);
    EXPECT_EQ(track->m_vEdits[1].m_llSegmentDuration, 9000);
    EXPECT_EQ(track->m_vEdits[1].m_llMediaTime, static_cast<long long>(wideMediaTime));
    EXPECT_EQ(track->m_vEdits[1].m_nMediaRate, 0x10000u);
    EXPECT_EQ(track->m_llEditDuration, 9600);
    // 600 + 9000 = 9600 movie units, and 9600 * 1000 / 600 = 16000 media units. The missing third
    // entry adds nothing.
    EXPECT_EQ(context.GetTrack(1)->m_llDuration, 9600 * 1000 / 600);
    // The movie's length is the longest edit total.
    EXPECT_EQ(context.GetDuration(), 9600);
}

TEST(Headers, EmptyEditThenEdit) {
    EditedMovie movie({{{1000, -1}, {9000, 0}}});
    ASSERT_EQ(movie.result, 1);
    BoxTRAK* track = movie.Track(1);
    EXPECT_EQ(track->m_bHasEdits, 1);
    ASSERT_EQ(track->m_vEdits.size(), 2u);
    EXPECT_EQ(track->m_vEdits[0].m_llMediaTime, -1);
    EXPECT_EQ(track->m_vEdits[1].m_llSegmentDuration, 9000);
    EXPECT_EQ(track->m_vEdits[1].m_nMediaRate, 0x10000u);
    // Empty edits count towards the total as well: 1000 + 9000 = 10000.
    EXPECT_EQ(track->m_llEditDuration, 10000);
    Mp4Context::TRACK* record = movie.Record(1);
    EXPECT_EQ(record->m_bHasEdits, 1);
    EXPECT_EQ(record->m_vEdits.size(), 2u);
    EXPECT_EQ(record->m_nMovieTimescale, 600);
    // The division drops the remainder: 10000000 / 600 gives 16666.
    EXPECT_EQ(record->m_llDuration, 10000 * 1000 / 600);
}

TEST(Headers, LongestEditTotalBecomesTheMovieDuration) {
    EditedMovie longer({{{2000, 0}, {3000, 0}}, {}, {{1000, 5}}});
    // The totals are 5000, none and 1000. The largest one wins and is not added to the others, and
    // here it also exceeds the header's 4000.
    EXPECT_EQ(longer.context.GetDuration(), 5000);
    EXPECT_EQ(longer.Record(2)->m_llDuration, 0);  // untouched: no edits

    EditedMovie zero({{{0, 0}}, {}});
    EXPECT_EQ(zero.context.GetDuration(), 4000);  // edit totals of 0 leave the movie header's
}

TEST(Headers, EditListCountIsBoundedByTheBox) {
    struct Case {
        const char* name;
        uint64_t declared;
        size_t read;
    };
    // Each stream holds two 12-byte entries whatever the count says. The first has media time -1,
    // which matters for the last row: a lone edit at media time 0 would be treated as no edit
    // list, and the record would have nothing to count.
    const Case cases[] = {
        {"count larger than the entries", 0x10000000, 2},
        {"count with the top bit set", 0x80000002, 0},
        {"count smaller than the entries", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mp4Context context;
        BoxTRAK trak;
        Bytes bytes;
        // mdia follows the edits: it is read only if the edit list stays inside edts.
        Trak(bytes, 1, [&](Bytes& t) { Edts(t, {{100, -1}, {200, 7}}, c.declared); });
        EXPECT_EQ(ReadBox(trak, bytes, &context), 1);
        // An edit list read by its declared count would run into the boxes behind it, so the media
        // box would not be found.
        EXPECT_NE(trak.m_pMDIA, nullptr);
        EXPECT_EQ(context.GetTrack(1)->m_vEdits.size(), c.read);
    }
}

TEST(Headers, EditListsTooShortForTheirHeader) {
    Mp4Context context;
    BoxTRAK trak;
    Bytes bytes;
    Trak(bytes, 1, [](Bytes& t) {
        t.Box("edts");
        // An elst of 12 bytes has room for its header and the version and flags, but not for the
        // entry count. Both edts boxes must be passed over without an edit and without harm to the
        // mdia that follows.
        t.Box("edts", [](Bytes& e) { e.U32(12).Type("elst").U32(0); });
    });
    EXPECT_EQ(ReadBox(trak, bytes, &context), 1);
    EXPECT_NE(trak.m_pMDIA, nullptr);
    EXPECT_EQ(trak.m_llEditDuration, 0);
}

TEST(Headers, EditDurationWithoutMovieTimescaleKeepsTheMediaDuration) {
    Mp4Context context;
    // Set by hand, because a movie header would have stored a timescale of 0 as 1 and this state
    // would not arise.
    context.SetTimescale(0);
    BoxTRAK trak;
    Bytes bytes;
    bytes.Box("trak", [](Bytes& t) {
        Tkhd(t, 1);
        Edts(t, {{500, -1}, {900, 0}});
        Mdia(t, "vide", 1000, 777);
    });
    EXPECT_EQ(ReadBox(trak, bytes, &context), 1);
    // Adding up the edits needs no timescale, so the box still has 500 + 900 = 1400. Only the
    // conversion, which would divide by 0, is left out, and the record keeps the 777 of the mdhd.
    EXPECT_EQ(trak.m_llEditDuration, 1400);
    EXPECT_EQ(context.GetTrack(1)->m_llDuration, 777);
}

TEST(Headers, EditDurationConversionDoesNotOverflow) {
    Mp4Context context;
    context.SetTimescale(1);
    BoxTRAK trak;
    Bytes bytes;
    bytes.Box("trak", [](Bytes& t) {
        Tkhd(t, 1);
        // Two such entries would still fit: 2 * (2^31 - 1)^2 is just below 2^63. With four, the
        // total of 8589934588 times the media timescale of 2^31 - 1 comes close to 2^64 and
        // exceeds a signed 64-bit value.
        Edts(t, {{0x7FFFFFFF, 0}, {0x7FFFFFFF, 0}, {0x7FFFFFFF, 0}, {0x7FFFFFFF, 0}});
        Mdia(t, "vide", 0x7FFFFFFF);
    });
    EXPECT_EQ(ReadBox(trak, bytes, &context), 1);
    // The duration stops at the largest value. A product that wrapped round would come out as
    // -17179869180, a negative length.
    EXPECT_EQ(context.GetTrack(1)->m_llDuration, std::numeric_limits<long long>::max());
}
