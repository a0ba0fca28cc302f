// Why a file does not open: the first reason, with its box and offset, reaches
// Mp4GetOpenError and the host's log, while DemuxCreate still answers null.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "boxes/read_status.h"
#include "host/zor_log.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MemoryFile;

namespace {

// Builds an ftyp followed by a moov with the given children. The ftyp takes 20 bytes, so the moov
// always stands at 20 and its first child at 28; the offsets written out in the expected reasons
// depend on this.
Bytes Movie(const Bytes::Body& body) {
    Bytes b = boxtest::FileTypeBox();
    b.Box("moov", body);
    return b;
}

// The smallest file here that opens without complaint: one video track whose single 8-byte sample
// fills the media data. The mdat is laid out before the moov, so the moov starts at 20 + 16 = 36,
// not at 20 as in Movie.
Bytes PlayableFile() {
    return boxtest::Mp4File(boxtest::Counting(8),
                            boxtest::Moov({boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 8)}));
}

// Asks for the open error of a file held in memory. The call must return 1 for every file, refused
// or not: that result only says the record was filled in, while bRefused and nStatus carry the
// verdict.
MP4_OPEN_ERROR OpenError(const Bytes& bytes) {
    MemoryFile file(bytes);
    STREAM_READER reader = file.Reader();
    MP4_OPEN_ERROR error{};
    // The size has to be set before the call, since a record that declares a smaller size is
    // turned away with 0.
    error.cbSize = sizeof(error);
    EXPECT_EQ(Mp4GetOpenError(&reader, &error), 1);
    return error;
}

}  // namespace

TEST(OpenError, RefusalsSayWhy) {
    struct Case {
        const char* name;
        Bytes file;
        int status;
        const char* reason;
    };
    Bytes cutMovie = PlayableFile();
    // Adds up the ftyp (20), the mdat (16), the moov header (8), the mvhd (108) and 40 bytes of
    // the track. Those 40 cover the trak and tkhd headers, 8 each, and 24 bytes of the tkhd body,
    // so the moov and the boxes nested at the cut all claim more than the file holds.
    cutMovie.data().resize(20 + 16 + 8 + 108 + 40);  // inside the track header
    const std::vector<Case> cases = {
        {"too short", Bytes().U32(12).Type("free").Zeros(4), MP4_OPEN_TRUNCATED,
         "the file holds 12 bytes, too few for a movie"},
        {"unknown first box", Bytes().Box("abcd", [](Bytes& b) { b.Zeros(24); }), MP4_OPEN_UNSUPPORTED,
         "the file starts with 'abcd', neither ftyp nor a movie box"},
        {"no movie", boxtest::FileTypeBox().Box("free", [](Bytes& b) { b.Zeros(8); }), MP4_OPEN_INVALID,
         "no moov box in the file's 36 bytes"},
        {"no movie: the file ends inside the media data",
         boxtest::FileTypeBox().Sized(1000, "mdat", [](Bytes& b) { b.Zeros(8); }), MP4_OPEN_TRUNCATED,
         "no moov box in the file's 36 bytes; the file ends inside the mdat at 20: the box claims 1,000 bytes, the "
         "file holds 16"},
        {"no movie header", Movie([](Bytes& m) { m.Box("free"); }), MP4_OPEN_INVALID, "moov at 20: no mvhd"},
        {"no track", Movie([](Bytes& m) { m.Append(boxtest::MvhdBox(600, 0, 2)); }), MP4_OPEN_INVALID,
         "moov at 20: no track with a track ID"},
        {"a track without media", Movie([](Bytes& m) {
             // The mvhd takes 108 bytes, which puts the trak at 20 + 8 + 108 = 136, the offset the
             // reason gives.
             m.Append(boxtest::MvhdBox(600, 0, 2));
             m.Box("trak", [](Bytes& t) { t.Append(boxtest::TkhdBox(1)); });
         }),
         MP4_OPEN_INVALID, "moov at 20: trak at 136: no mdia"},
        {"another compression method", Movie([](Bytes& m) {
             m.Box("cmov", [](Bytes& c) {
                 // The method is what decides this case: the reason names 'lzma' and the cmov that
                 // holds it, not the cmvd with the data.
                 c.Box("dcom", [](Bytes& d) { d.Type("lzma"); });
                 c.Box("cmvd", [](Bytes& d) { d.U32(100).Zeros(8); });
             });
         }),
         MP4_OPEN_UNSUPPORTED, "moov at 20: cmov at 28: compressed with 'lzma', only zlib is read"},
        {"a cut movie box", cutMovie, MP4_OPEN_TRUNCATED, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MP4_OPEN_ERROR error = OpenError(c.file);
        EXPECT_EQ(error.bRefused, 1);
        EXPECT_EQ(error.nStatus, c.status);
        // The cut movie has no exact text in the table, so only the fixed part of its reason and
        // the top-level box are checked. The other rows compare the whole reason, offsets and
        // digit grouping included.
        if (c.reason) {
            EXPECT_EQ(std::string(error.szReason), c.reason);
        } else {
            EXPECT_NE(std::string(error.szReason).find("the file is cut: the box claims"), std::string::npos)
                << error.szReason;
            EXPECT_EQ(error.dwTopLevelType, FourCC("moov"));
        }
        // The host sees what it always saw: no handle.
        MemoryFile file(c.file);
        // A second MemoryFile gives DemuxCreate a reader of its own, so nothing the query above
        // read can influence this result.
        EXPECT_EQ(DemuxCreate(file.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr), nullptr);
    }
}

// A file can open and still carry a status: bRefused tells whether it opened, nStatus whether
// something was missing. Here the intact file gives 0 with MP4_OPEN_OK, the damaged one 0 with
// MP4_OPEN_TRUNCATED.
TEST(OpenError, FilesThatOpenSayWhatTheyLack) {
    MP4_OPEN_ERROR whole = OpenError(PlayableFile());
    EXPECT_EQ(whole.bRefused, 0);
    EXPECT_EQ(whole.nStatus, MP4_OPEN_OK);
    EXPECT_STREQ(whole.szReason, "");

    // A size table claiming more samples than its box holds is read as far as it goes.
    boxtest::MovieTrack track = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 8);
    Bytes moov = boxtest::Moov({track});
    // A reference to the moov's own buffer, so the change lands in the box that is put into the
    // file below. Only a value changes, no length, so the box sizes and offsets stay right.
    std::vector<uint8_t>& bytes = moov.data();
    for (size_t i = 0; i + 16 <= bytes.size(); ++i) {
        if (std::string(bytes.begin() + static_cast<long>(i) + 4, bytes.begin() + static_cast<long>(i) + 8) != "stsz")
            continue;
        // With i at the start of the box, the size and type take bytes 0-7, version and flags
        // 8-11, the common sample size 12-15 and the count 16-19. The count is big-endian, so byte
        // 19 is its lowest: 00 00 00 01 becomes 00 00 00 FF.
        bytes[i + 19] = 0xFF;  // sample count 255
        break;
    }
    MP4_OPEN_ERROR lacking = OpenError(boxtest::Mp4File(boxtest::Counting(8), moov));
    EXPECT_EQ(lacking.bRefused, 0);
    EXPECT_EQ(lacking.nStatus, MP4_OPEN_TRUNCATED);
    EXPECT_EQ(lacking.dwBoxType, FourCC("stsz"));
    EXPECT_EQ(lacking.dwTopLevelType, FourCC("moov"));
    EXPECT_NE(std::string(lacking.szReason).find("stsz at "), std::string::npos) << lacking.szReason;
    EXPECT_NE(std::string(lacking.szReason).find(": claims 255 samples, the box holds 1"), std::string::npos)
        << lacking.szReason;
}

TEST(OpenError, RecordsOfAnOlderSizeAndNullsAreRefused) {
    MemoryFile file(PlayableFile());
    STREAM_READER reader = file.Reader();
    MP4_OPEN_ERROR error{};
    // One byte short is enough to be refused, so the check is on the full size of the record.
    error.cbSize = sizeof(error) - 1;
    EXPECT_EQ(Mp4GetOpenError(&reader, &error), 0);
    // The right size is restored first, so that in the next two calls the null argument is the
    // only ground for refusal.
    error.cbSize = sizeof(error);
    EXPECT_EQ(Mp4GetOpenError(nullptr, &error), 0);
    EXPECT_EQ(Mp4GetOpenError(&reader, nullptr), 0);
}

TEST(OpenError, TheRefusalReachesTheHostsLog) {
    std::vector<std::string> lines;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the vector
    // reaches it through the context argument instead.
    ZorLogSetSink(
        [](void* context, const char* line) { static_cast<std::vector<std::string>*>(context)->push_back(line); },
        &lines);
    MemoryFile file(Movie([](Bytes& m) { m.Box("free"); }));
    void* handle = DemuxCreate(file.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    // The sink is removed before any check, because it holds the address of a local vector: a line
    // logged after this test would otherwise be written to a vector that no longer exists.
    ZorLogSetSink(nullptr, nullptr);
    EXPECT_EQ(handle, nullptr);
    // Exactly one line is expected: a fixed prefix and the same reason the record gives for a
    // movie without mvhd.
    EXPECT_EQ(lines, std::vector<std::string>{"Mp4Demux::Open failed: moov at 20: no mvhd"});
}

namespace {

// The file offset of the first box of `type` in `bytes`, -1 without one.
long long BoxAt(const Bytes& bytes, const char* type) {
    // Tries every byte position instead of walking from box to box, so nested boxes are found as
    // well. The type stands 4 bytes into a box, hence the match at i + 4 and the result i. The
    // first match wins, so the four characters must not occur earlier in the file as something
    // else.
    const std::vector<uint8_t>& data = bytes.data();
    for (size_t i = 0; i + 8 <= data.size(); ++i)
        if (std::equal(type, type + 4, data.begin() + static_cast<long>(i) + 4)) return static_cast<long long>(i);
    return -1;
}

// Overwrites four bytes in box byte order, highest first: 5000 (0x1388) is stored as 00 00 13 88.
// The position is not checked here; the caller must have found the box, since BoxAt answers -1
// without one.
void PutU32(Bytes& bytes, long long at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.data()[static_cast<size_t>(at) + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace

TEST(OpenError, SampleTablesAndDescriptionsSayWhy) {
    struct Case {
        const char* name;
        const char* handler;
        const char* format;
        const char* box;  // the box a field of which is changed, and whose offset the reason names
        int field;        // the field's offset in that box, -1 for none
        uint32_t value;
        bool refused;
        int status;
        const char* reason;  // after "moov at ...: <box> at ...: "
    };
    // Field 0 is the box's size and field 12 the row count, after 8 bytes of header and 4 of
    // version and flags. A size, chunk, time or description table too small to be read refuses the
    // file. A count that is too high, a bad first sample entry or a short sync table leaves it
    // open with a status.
    const Case cases[] = {
        {"an empty size table", "vide", "avc1", "stsz", 0, 8, true, MP4_OPEN_INVALID,
         "holds 0 bytes, too few for a sample-size table"},
        {"a time table smaller than its header", "vide", "avc1", "stts", 0, 4, true, MP4_OPEN_INVALID,
         "is smaller than its own header, too few for a time-to-sample table"},
        {"a chunk table smaller than its header", "vide", "avc1", "stsc", 0, 6, true, MP4_OPEN_INVALID,
         "is smaller than its own header, too few for a sample-to-chunk table"},
        {"a chunk-offset table smaller than its header", "vide", "avc1", "stco", 0, 2, true, MP4_OPEN_INVALID,
         "is smaller than its own header, too few for a chunk-offset table"},
        {"an empty description table", "vide", "avc1", "stsd", 0, 8, true, MP4_OPEN_INVALID,
         "holds 0 bytes, too few for a sample-description table"},
        {"an MPEG-1 system stream", "MPEG", "mpg1", "stsd", -1, 0, true, MP4_OPEN_UNSUPPORTED,
         "describes the samples of an 'MPEG' track (an MPEG-1 system stream), which are not read"},
        {"a time table claiming more rows", "vide", "avc1", "stts", 12, 0xFFFFFFFF, false, MP4_OPEN_TRUNCATED,
         "claims 4,294,967,295 time rows, the box holds 1"},
        {"a chunk table claiming more rows", "vide", "avc1", "stsc", 12, 1000, false, MP4_OPEN_TRUNCATED,
         "claims 1,000 chunk rows, the box holds 1"},
        {"a chunk-offset table claiming more", "vide", "avc1", "stco", 12, 9, false, MP4_OPEN_TRUNCATED,
         "claims 9 chunk offsets, the box holds 8"},
        {"a sample entry claiming more than the box", "vide", "avc1", "avc1", 0, 5000, false, MP4_OPEN_TRUNCATED,
         "its first sample entry claims 5,000 bytes, the box holds 86"},
        {"a sound entry too short for its description", "soun", "twos", "twos", 0, 20, false, MP4_OPEN_INVALID,
         "its first sample entry holds 20 bytes, too few for a sound description"},
        {"a sync table too short for its count", "vide", "avc1", "stss", 0, 12, false, MP4_OPEN_TRUNCATED,
         "holds 4 bytes, too few for its count: it lists nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight chunks of one sample each give the tables known lengths: eight chunk offsets, but
        // a single time row and a single chunk row, because all samples and chunks are alike. That
        // is why a claim of 9 offsets is already one too many.
        boxtest::MovieTrack track =
            boxtest::OnePerChunk(1, c.handler, c.format,
                                 {boxtest::MdatAt(0), boxtest::MdatAt(1), boxtest::MdatAt(2), boxtest::MdatAt(3),
                                  boxtest::MdatAt(4), boxtest::MdatAt(5), boxtest::MdatAt(6), boxtest::MdatAt(7)},
                                 1);
        // Only the row that changes the stss asks for one.
        track.withEmptySync = std::string(c.box) == "stss";
        Bytes file = boxtest::Mp4File(boxtest::Counting(8), boxtest::Moov({track}));
        const long long box = BoxAt(file, c.box);
        // Ends the test before PutU32 could write at a position computed from -1.
        ASSERT_GE(box, 0);
        if (c.field >= 0) PutU32(file, box + c.field, c.value);
        // A sample entry names the description table that holds it.
        const char* named = std::string(c.box) == c.format ? "stsd" : c.box;
        // The offsets are looked up in the file, so the rows need not know the layout. They are
        // printed without digit grouping, which matches the reason only while they stay below
        // 1,000; larger ones need GroupedNumber, as in the fragment test.
        const std::string expected = "moov at " + std::to_string(BoxAt(file, "moov")) + ": " + named + " at " +
                                     std::to_string(BoxAt(file, named)) + ": " + c.reason;
        MP4_OPEN_ERROR error = OpenError(file);
        EXPECT_EQ(error.bRefused, c.refused ? 1 : 0);
        EXPECT_EQ(error.nStatus, c.status);
        EXPECT_EQ(std::string(error.szReason), expected);
        EXPECT_EQ(FourCCText(error.dwBoxType), named);
    }
}

TEST(OpenError, FragmentsSayWhyAndWhere) {
    // A movie box whose track takes its samples from one fragment; `fragment` writes the
    // moof's children. The moof stands at the returned offset.
    auto fragmented = [](const Bytes::Body& fragment, uint64_t declaredMoof, long long* moofAt) {
        boxtest::MovieTrack track = boxtest::OnePerChunk(1, "vide", "avc1", {boxtest::MdatAt(0)}, 8);
        Bytes file = boxtest::FileTypeBox();
        file.Box("mdat", [](Bytes& m) { m.Zeros(8); });
        file.Box("moov", [&](Bytes& moov) {
            moov.Append(boxtest::MvhdBox(1000, 0, 2));
            boxtest::Trak(moov, track);
            // The trex supplies the defaults for fragments of track 1: sample description 1,
            // duration 1, size 8 and flags 0. A fragment header that names no values of its own
            // relies on them.
            moov.Box("mvex",
                     [](Bytes& x) { x.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(1).U32(1).U32(1).U32(8).U32(0); }); });
        });
        *moofAt = static_cast<long long>(file.size());
        // The declared size may differ from what is written: the last case claims 5,000 bytes to
        // let the file end inside the moof.
        file.Sized(declaredMoof, "moof", fragment);
        return file;
    };
    const uint64_t computed = Bytes::kComputed;
    long long moofAt = 0;
    // The moof's children start 8 bytes in, the traf's 8 more, the tfhd takes 16.
    Bytes smallRun = fragmented(
        [](Bytes& m) {
            m.Box("traf", [](Bytes& t) {
                t.FullBox("tfhd", 0, 0, [](Bytes& p) { p.U32(1); });
                // Written by hand because the run has to claim 4 bytes, less than the 8 its own
                // size and type take.
                t.U32(4).Type("trun");
            });
        },
        computed, &moofAt);
    MP4_OPEN_ERROR refused = OpenError(smallRun);
    EXPECT_EQ(refused.bRefused, 1);
    EXPECT_EQ(refused.nStatus, MP4_OPEN_INVALID);
    EXPECT_EQ(refused.dwBoxType, FourCC("trun"));
    // 8 bytes of moof header, 8 of traf header and 16 of tfhd precede the run.
    EXPECT_EQ(refused.llBoxOffset, moofAt + 32);
    EXPECT_EQ(refused.dwTopLevelType, FourCC("moof"));
    EXPECT_EQ(refused.llTopLevelOffset, moofAt);
    EXPECT_EQ(std::string(refused.szReason), "moof at " + GroupedNumber(moofAt) + ": trun at " +
                                                 GroupedNumber(moofAt + 32) +
                                                 ": the box is smaller than its own header");

    // A fragment that lacks a field keeps the samples before it: the file opens and says so.
    Bytes lacking = fragmented(
        [](Bytes& m) {
            m.Box("traf", [](Bytes& t) {
                // Flag 0x08 announces a default sample duration, yet the box ends after the track
                // ID. The reason therefore blames the traf, whose header cannot be relied on, and
                // not the run after it.
                t.FullBox("tfhd", 0, 0x08, [](Bytes& p) { p.U32(1); });  // no default duration
                t.FullBox("trun", 0, 0, [](Bytes& p) { p.U32(1); });
            });
        },
        computed, &moofAt);
    MP4_OPEN_ERROR cut = OpenError(lacking);
    EXPECT_EQ(cut.bRefused, 0);
    EXPECT_EQ(cut.nStatus, MP4_OPEN_TRUNCATED);
    EXPECT_EQ(cut.dwBoxType, FourCC("traf"));
    EXPECT_EQ(std::string(cut.szReason), "moof at " + GroupedNumber(moofAt) + ": traf at " + GroupedNumber(moofAt + 8) +
                                             ": the tfhd lacks fields its flags name: the samples from there on are "
                                             "left out");

    // The contents are complete here and only the claimed size is wrong. The moof really takes 8 +
    // 8 + 16 + 16 = 48 bytes and is the last box, so the file holds 48 of the 5,000 claimed and
    // still opens.
    Bytes past = fragmented(
        [](Bytes& m) {
            m.Box("traf", [](Bytes& t) {
                t.FullBox("tfhd", 0, 0, [](Bytes& p) { p.U32(1); });
                t.FullBox("trun", 0, 0, [](Bytes& p) { p.U32(1); });
            });
        },
        5000, &moofAt);
    MP4_OPEN_ERROR ends = OpenError(past);
    EXPECT_EQ(ends.bRefused, 0);
    EXPECT_EQ(ends.nStatus, MP4_OPEN_TRUNCATED);
    EXPECT_EQ(std::string(ends.szReason), "moof at " + GroupedNumber(moofAt) +
                                              ": the file ends inside it: the box claims 5,000 bytes, the file holds " +
                                              GroupedNumber(static_cast<long long>(past.size()) - moofAt));
}
