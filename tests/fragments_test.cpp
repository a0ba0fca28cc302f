// Movie-fragment boxes: track defaults, fragment headers and runs, and how each reader
// stays inside its box when counts or flags promise more than the payload holds.
#include <gtest/gtest.h>

#include <vector>

#include "boxes/mehd.h"
#include "boxes/mfhd.h"
#include "boxes/moof.h"
#include "boxes/mvex.h"
#include "boxes/tfhd.h"
#include "boxes/traf.h"
#include "boxes/trex.h"
#include "boxes/trun.h"
#include "support/box_writer.h"
#include "support/memory_input.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

// Reads the one box built into `box` with `reader` (its payload followed by bytes
// that belong to a neighbour) and checks that a successful read stopped exactly at the
// payload's end (after a failure the whole fragment is dropped, wherever the reader is).
// Returns the reader's result.
template <class Reader>
int ReadBuilt(Reader& reader, const Bytes& box) {
    std::vector<uint8_t> data = box.Payload();
    long long payload = static_cast<long long>(data.size());
    data.insert(data.end(), {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    MemoryInput in(data);
    int result = reader.ReadData(in.reader(), payload, nullptr);
    if (result) {
        EXPECT_EQ(in.reader()->GetPos(), payload);
    }
    return result;
}

Bytes Trex(uint32_t trackID, uint32_t descIndex, uint32_t duration, uint32_t size, uint32_t flags) {
    Bytes b;
    b.FullBox("trex", 0, 0, [&](Bytes& t) { t.U32(trackID).U32(descIndex).U32(duration).U32(size).U32(flags); });
    return b;
}

}  // namespace

TEST(Trex, ReadsTheTrackDefaults) {
    BoxTREX trex;
    ASSERT_EQ(ReadBuilt(trex, Trex(7, 2, 1024, 400, 0x10000)), 1);
    EXPECT_EQ(trex.m_nTrackID, 7u);
    EXPECT_EQ(trex.m_nDescIndex, 2u);
    EXPECT_EQ(trex.m_nDefaultDuration, 1024u);
    EXPECT_EQ(trex.m_nDefaultSize, 400u);
    EXPECT_EQ(trex.m_dwDefaultFlags, 0x10000u);
    EXPECT_TRUE(trex.m_bComplete);
}

TEST(Trex, ShortPayloadLeavesMissingFieldsZero) {
    Bytes b;
    b.FullBox("trex", 0, 0, [](Bytes& t) { t.U32(7).U32(1).U16(0xABCD); });
    BoxTREX trex;
    ASSERT_EQ(ReadBuilt(trex, b), 1);
    EXPECT_EQ(trex.m_nTrackID, 7u);
    EXPECT_EQ(trex.m_nDefaultDuration, 0u);
    EXPECT_EQ(trex.m_dwDefaultFlags, 0u);
    EXPECT_FALSE(trex.m_bComplete);  // and so no default of the file's
}

TEST(Mehd, DurationWidthFollowsTheVersion) {
    Bytes v0, v1;
    v0.FullBox("mehd", 0, 0, [](Bytes& m) { m.U32(0x89ABCDEF); });
    v1.FullBox("mehd", 1, 0, [](Bytes& m) { m.U64(0x100000002ULL); });
    BoxMEHD mehd0, mehd1;
    ASSERT_EQ(ReadBuilt(mehd0, v0), 1);
    ASSERT_EQ(ReadBuilt(mehd1, v1), 1);
    EXPECT_EQ(mehd0.m_llFragmentDuration, 0x89ABCDEFull);  // widened without sign
    EXPECT_EQ(mehd1.m_nVersion, 1);
    EXPECT_EQ(mehd1.m_llFragmentDuration, 0x100000002ULL);
}

TEST(Mfhd, ReadsTheSequenceNumber) {
    Bytes b;
    b.FullBox("mfhd", 0, 0, [](Bytes& m) { m.U32(42).U32(0xFFFF); });  // trailing bytes skipped
    BoxMFHD mfhd;
    ASSERT_EQ(ReadBuilt(mfhd, b), 1);
    EXPECT_EQ(mfhd.m_nSequenceNumber, 42u);
}

TEST(LeafReaders, RefuseNullReaderAndNegativeSize) {
    MemoryInput in({0, 0, 0, 0});
    BoxMEHD mehd;
    BoxTREX trex;
    BoxMFHD mfhd;
    BoxTFHD tfhd;
    BoxTRUN trun;
    for (BoxBase* box : std::vector<BoxBase*>{&mehd, &trex, &mfhd, &tfhd, &trun}) {
        EXPECT_EQ(box->ReadData(nullptr, 4, nullptr), 0);
        EXPECT_EQ(box->ReadData(in.reader(), -1, nullptr), 0);
    }
    EXPECT_EQ(in.reader()->GetPos(), 0);
}

struct TfhdCase {
    uint32_t flags;
    std::vector<uint32_t> fields;  // u32 words after the track ID (the base offset takes two)
    uint64_t base;
    uint32_t descIndex, duration, size, sampleFlags;
    int durationIsEmpty;
};

TEST(Tfhd, ReadsExactlyTheFieldsItsFlagsName) {
    const TfhdCase cases[] = {
        // defaults only: duration, size, flags in that order
        {0x000038, {1024, 400, 0x10000}, 0, 0, 1024, 400, 0x10000, 0},
        // everything, base offset first and 64 bits wide
        {0x00003B, {0x1, 0x2, 3, 1000, 200, 0x2000000}, 0x100000002ULL, 3, 1000, 200, 0x2000000, 0},
        // description index and size only
        {0x000012, {5, 77}, 0, 5, 0, 77, 0, 0},
        // duration is empty carries no field; default-base-is-moof is only stored
        {0x030000, {}, 0, 0, 0, 0, 0, 1},
    };
    for (const TfhdCase& c : cases) {
        SCOPED_TRACE(c.flags);
        Bytes b;
        b.FullBox("tfhd", 0, c.flags, [&](Bytes& t) {
            t.U32(9);
            for (uint32_t word : c.fields) t.U32(word);
        });
        BoxTFHD tfhd;
        ASSERT_EQ(ReadBuilt(tfhd, b), 1);
        EXPECT_EQ(tfhd.m_dwFlags, c.flags);
        EXPECT_EQ(tfhd.m_nTrackID, 9u);
        EXPECT_EQ(tfhd.m_llBaseDataOffset, c.base);
        EXPECT_EQ(tfhd.m_nDescIndex, c.descIndex);
        EXPECT_EQ(tfhd.m_nDefaultDuration, c.duration);
        EXPECT_EQ(tfhd.m_nDefaultSize, c.size);
        EXPECT_EQ(tfhd.m_dwDefaultFlags, c.sampleFlags);
        EXPECT_EQ(tfhd.m_bDurationIsEmpty, c.durationIsEmpty);
        EXPECT_TRUE(tfhd.m_bComplete);
    }
}

TEST(Tfhd, PayloadTooShortForItsFlagsStaysInsideTheBox) {
    // Flags promise a base offset and three defaults; only the base offset is there.
    Bytes b;
    b.FullBox("tfhd", 0, 0x39, [](Bytes& t) { t.U32(3).U64(5000).U16(0x1234); });
    BoxTFHD tfhd;
    ASSERT_EQ(ReadBuilt(tfhd, b), 1);
    EXPECT_EQ(tfhd.m_llBaseDataOffset, 5000u);
    EXPECT_EQ(tfhd.m_nDefaultDuration, 0u);
    EXPECT_EQ(tfhd.m_nDefaultSize, 0u);
    EXPECT_EQ(tfhd.m_dwDefaultFlags, 0u);
    EXPECT_FALSE(tfhd.m_bComplete);
    // Cut inside its track ID.
    Bytes cut;
    cut.FullBox("tfhd", 0, 0, [](Bytes& t) { t.U16(3); });
    ASSERT_EQ(ReadBuilt(tfhd, cut), 1);
    EXPECT_FALSE(tfhd.m_bComplete);
}

TEST(Tfhd, ASecondReadStartsFromNothing) {
    Bytes first, second;
    first.FullBox("tfhd", 0, 0x38, [](Bytes& t) { t.U32(1).U32(10).U32(20).U32(30); });
    second.FullBox("tfhd", 0, 0x10, [](Bytes& t) { t.U32(2).U32(99); });
    BoxTFHD tfhd;
    ASSERT_EQ(ReadBuilt(tfhd, first), 1);
    ASSERT_EQ(ReadBuilt(tfhd, second), 1);
    EXPECT_EQ(tfhd.m_nTrackID, 2u);
    EXPECT_EQ(tfhd.m_nDefaultDuration, 0u);
    EXPECT_EQ(tfhd.m_nDefaultSize, 99u);
}

struct TrunCase {
    uint32_t flags;
    std::vector<uint32_t> header;  // data offset and first-sample flags as present
    std::vector<uint32_t> rows;    // per-sample words
    int dataOffset;
    uint32_t firstSampleFlags;
    std::vector<tagTrunItem> items;
};

TEST(Trun, ReadsTheFieldsItsFlagsName) {
    const TrunCase cases[] = {
        // data offset, then duration and size per sample
        {0x000301, {100}, {10, 500, 11, 600, 12, 700}, 100, 0, {{10, 500, 0, 0}, {11, 600, 0, 0}, {12, 700, 0, 0}}},
        // data offset, first-sample flags, then size per sample
        {0x000205, {100, 0x2000000}, {500, 300}, 100, 0x2000000, {{0, 500, 0, 0}, {0, 300, 0, 0}}},
        // every per-sample field; a negative data offset
        {0x000F01, {0xFFFFFFF0}, {1, 2, 0x10000, 4, 5, 6, 0, 8}, -16, 0, {{1, 2, 0x10000, 4}, {5, 6, 0, 8}}},
        // flags and composition offsets only
        {0x000C00, {}, {0x10000, 7}, 0, 0, {{0, 0, 0x10000, 7}}},
    };
    for (const TrunCase& c : cases) {
        SCOPED_TRACE(c.flags);
        Bytes b;
        b.FullBox("trun", 0, c.flags, [&](Bytes& t) {
            t.U32(static_cast<uint32_t>(c.items.size()));
            for (uint32_t word : c.header) t.U32(word);
            for (uint32_t word : c.rows) t.U32(word);
        });
        BoxTRUN trun;
        ASSERT_EQ(ReadBuilt(trun, b), 1);
        EXPECT_EQ(trun.m_dwFlags, c.flags);
        EXPECT_EQ(trun.m_nDataOffset, c.dataOffset);
        EXPECT_EQ(trun.m_dwFirstSampleFlags, c.firstSampleFlags);
        ASSERT_EQ(trun.m_nSampleCount, c.items.size());
        EXPECT_TRUE(trun.m_bHeaderComplete);
        EXPECT_TRUE(trun.m_bComplete);
        ASSERT_NE(trun.m_pItems, nullptr);
        for (size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ(trun.m_pItems[i].m_nDuration, c.items[i].m_nDuration) << i;
            EXPECT_EQ(trun.m_pItems[i].m_nSize, c.items[i].m_nSize) << i;
            EXPECT_EQ(trun.m_pItems[i].m_dwFlags, c.items[i].m_dwFlags) << i;
            EXPECT_EQ(trun.m_pItems[i].m_nCompositionOffset, c.items[i].m_nCompositionOffset) << i;
        }
    }
}

TEST(Trun, CountBeyondThePayloadKeepsOnlyTheRowsPresent) {
    // Claims a billion samples of (duration, size); two rows and half a row are there.
    Bytes b;
    b.FullBox("trun", 0, 0x301, [](Bytes& t) { t.U32(1000000000).U32(8).U32(1).U32(2).U32(3).U32(4).U32(5); });
    BoxTRUN trun;
    ASSERT_EQ(ReadBuilt(trun, b), 1);
    EXPECT_EQ(trun.m_nDataOffset, 8);
    EXPECT_TRUE(trun.m_bHeaderComplete);
    EXPECT_FALSE(trun.m_bComplete);
    ASSERT_EQ(trun.m_nSampleCount, 2u);
    EXPECT_EQ(trun.m_pItems[1].m_nDuration, 3u);
    EXPECT_EQ(trun.m_pItems[1].m_nSize, 4u);
}

TEST(Trun, CountBeyondTheFileIsBoundedByTheFile) {
    // The box claims a payload far larger than the file; rows come only from real bytes.
    Bytes b;
    b.Sized(0xFFFFFF00, "trun", [](Bytes& t) { t.U8(0).U24(0x200).U32(0x10000000).U32(10).U32(20); });
    std::vector<uint8_t> data = b.data();
    MemoryInput in(data);
    in.reader()->Skip(8);
    BoxTRUN trun;
    ASSERT_EQ(trun.ReadData(in.reader(), 0xFFFFFF00 - 8, nullptr), 1);
    ASSERT_EQ(trun.m_nSampleCount, 2u);
    EXPECT_EQ(trun.m_pItems[0].m_nSize, 10u);
    EXPECT_EQ(trun.m_pItems[1].m_nSize, 20u);
}

TEST(Trun, RunWithoutPerSampleFieldsStoresNoItems) {
    Bytes b;
    b.FullBox("trun", 0, 0x001, [](Bytes& t) { t.U32(5).U32(64); });
    BoxTRUN trun;
    ASSERT_EQ(ReadBuilt(trun, b), 1);
    EXPECT_EQ(trun.m_nSampleCount, 5u);  // every sample takes the defaults
    EXPECT_EQ(trun.m_nDataOffset, 64);
    EXPECT_EQ(trun.m_pItems, nullptr);
    EXPECT_TRUE(trun.m_bComplete);

    // No sample of a file takes less than a byte: a count beyond the file is cut down.
    Bytes huge;
    huge.FullBox("trun", 0, 0, [](Bytes& t) { t.U32(0xFFFFFFFF); });
    BoxTRUN big;
    ASSERT_EQ(ReadBuilt(big, huge), 1);
    EXPECT_LE(big.m_nSampleCount, huge.size() + 8);
    EXPECT_EQ(big.m_pItems, nullptr);
}

TEST(Trun, PayloadTooShortForItsHeaderFlagsStaysInsideTheBox) {
    // Data offset and first-sample flags promised, only two bytes after the count.
    Bytes b;
    b.FullBox("trun", 0, 0x205, [](Bytes& t) { t.U32(3).U16(0x1234); });
    BoxTRUN trun;
    ASSERT_EQ(ReadBuilt(trun, b), 1);
    EXPECT_EQ(trun.m_nDataOffset, 0);
    EXPECT_EQ(trun.m_nSampleCount, 0u);
    EXPECT_EQ(trun.m_pItems, nullptr);
    EXPECT_FALSE(trun.m_bHeaderComplete);
    // A run without per-sample fields cut inside its data offset has no sample either:
    // its count alone would place them at the base.
    Bytes bare;
    bare.FullBox("trun", 0, 0x001, [](Bytes& t) { t.U32(3).U16(0); });
    ASSERT_EQ(ReadBuilt(trun, bare), 1);
    EXPECT_EQ(trun.m_nSampleCount, 0u);
    EXPECT_FALSE(trun.m_bHeaderComplete);
}

TEST(Traf, ReadsHeaderAndRunsAndSkipsOtherChildren) {
    Bytes b;
    b.Box("traf", [](Bytes& t) {
        t.FullBox("tfhd", 0, 0x20, [](Bytes& h) { h.U32(1).U32(0x10000); });
        t.FullBox("tfdt", 1, 0, [](Bytes& d) { d.U64(123456); });
        t.FullBox("trun", 0, 0x200, [](Bytes& r) { r.U32(1).U32(500); });
        t.FullBox("trun", 0, 0x200, [](Bytes& r) { r.U32(2).U32(10).U32(20); });
    });
    BoxTRAF traf;
    ASSERT_EQ(ReadBuilt(traf, b), 1);
    ASSERT_NE(traf.m_pTFHD, nullptr);
    EXPECT_EQ(traf.m_pTFHD->m_nTrackID, 1u);
    EXPECT_EQ(traf.m_pTFHD->m_dwDefaultFlags, 0x10000u);
    ASSERT_EQ(traf.m_vTRUN.size(), 2u);
    EXPECT_EQ(traf.m_vTRUN[0]->m_pItems[0].m_nSize, 500u);
    EXPECT_EQ(traf.m_vTRUN[1]->m_nSampleCount, 2u);
    EXPECT_EQ(traf.m_vTRUN[1]->m_pItems[1].m_nSize, 20u);
}

TEST(Traf, NegativePayloadReadsNothingAndMovesBack) {
    MemoryInput in({1, 2, 3, 4, 5, 6, 7, 8});
    in.reader()->Skip(8);
    BoxTRAF traf;
    EXPECT_EQ(traf.ReadData(nullptr, 4, nullptr), 0);
    EXPECT_EQ(traf.ReadData(in.reader(), -5, nullptr), 1);  // a 3-byte box: back to its end
    EXPECT_EQ(in.reader()->GetPos(), 3);
    EXPECT_EQ(traf.m_pTFHD, nullptr);
}

TEST(Moof, ReadsHeaderAndTrackFragmentsInFileOrder) {
    Bytes b;
    b.Box("moof", [](Bytes& m) {
        m.FullBox("mfhd", 0, 0, [](Bytes& h) { h.U32(1); });
        m.Box("traf", [](Bytes& t) { t.FullBox("tfhd", 0, 0, [](Bytes& h) { h.U32(1); }); });
        m.FullBox("mfhd", 0, 0, [](Bytes& h) { h.U32(2); });  // read into the same header
        m.Box("traf", [](Bytes& t) { t.FullBox("tfhd", 0, 0, [](Bytes& h) { h.U32(2); }); });
        m.Box("free", [](Bytes& f) { f.Zeros(5); });
    });
    BoxMOOF moof;
    ASSERT_EQ(ReadBuilt(moof, b), 1);
    ASSERT_NE(moof.m_pMFHD, nullptr);
    EXPECT_EQ(moof.m_pMFHD->m_nSequenceNumber, 2u);
    ASSERT_EQ(moof.m_vTRAF.size(), 2u);
    EXPECT_EQ(moof.m_vTRAF[0]->m_pTFHD->m_nTrackID, 1u);
    EXPECT_EQ(moof.m_vTRAF[1]->m_pTFHD->m_nTrackID, 2u);
}

TEST(Moof, FailingTrackFragmentFailsTheFragment) {
    Bytes b;
    b.Box("moof", [](Bytes& m) {
        m.Box("traf", [](Bytes& t) { t.FullBox("tfhd", 0, 0, [](Bytes& h) { h.U32(1); }); });
        // A run whose declared size is below its header hands its reader a negative payload.
        m.Box("traf", [](Bytes& t) { t.Sized(4, "trun"); });
    });
    BoxMOOF moof;
    EXPECT_EQ(ReadBuilt(moof, b), 0);
    EXPECT_EQ(moof.m_vTRAF.size(), 1u);  // the failing one is released, not kept
    EXPECT_EQ(moof.ReadData(nullptr, 8, nullptr), 0);
}

TEST(Mvex, KeepsEveryTrexAndFindsTheFirstForATrack) {
    Bytes b;
    b.Box("mvex", [](Bytes& m) {
        m.FullBox("mehd", 0, 0, [](Bytes& h) { h.U32(9000); });
        m.Append(Trex(1, 1, 1024, 0, 0));
        m.Append(Trex(2, 1, 512, 0, 0x10000));
        m.Append(Trex(1, 3, 2048, 0, 0));
    });
    BoxMVEX mvex;
    ASSERT_EQ(ReadBuilt(mvex, b), 1);
    ASSERT_EQ(mvex.m_vMEHD.size(), 1u);
    EXPECT_EQ(mvex.m_vMEHD[0]->m_llFragmentDuration, 9000u);
    ASSERT_EQ(mvex.m_vTREX.size(), 3u);
    ASSERT_NE(mvex.FindTREX(1), nullptr);
    EXPECT_EQ(mvex.FindTREX(1)->m_nDefaultDuration, 1024u);
    EXPECT_EQ(mvex.FindTREX(2)->m_dwDefaultFlags, 0x10000u);
    EXPECT_EQ(mvex.FindTREX(3), nullptr);
}

TEST(Mvex, FailingChildFailsTheBox) {
    Bytes b;
    b.Box("mvex", [](Bytes& m) {
        m.Append(Trex(1, 1, 1024, 0, 0));
        m.Sized(6, "trex");
    });
    BoxMVEX mvex;
    EXPECT_EQ(ReadBuilt(mvex, b), 0);
    EXPECT_EQ(mvex.m_vTREX.size(), 1u);
    MemoryInput in({0});
    EXPECT_EQ(mvex.ReadData(in.reader(), -1, nullptr), 0);
}
