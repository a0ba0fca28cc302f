// Compressed movie header: a `moov` deflated in the test, wrapped in `cmov`/`dcom`/`cmvd`,
// must come back byte for byte; every malformed or hostile variant fails cleanly and
// leaves the reader at the end of the box.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "boxes/cmov.h"
#include "boxes/limits.h"
#include "boxes/mp4_context.h"
#include "support/box_writer.h"
#include "support/memory_input.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

// compressBound gives the worst-case length, so compress cannot run out of room. It then writes
// the true length back into `length`, and the resize drops the unused tail, which would otherwise
// count as part of the stream in the cmvd size.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw) {
    uLongf length = compressBound(raw.size());
    std::vector<uint8_t> out(length);
    EXPECT_EQ(compress(out.data(), &length, raw.data(), raw.size()), Z_OK);
    out.resize(length);
    return out;
}

// A small movie header, repetitive enough to shrink well.
std::vector<uint8_t> SampleMoov() {
    Bytes moov;
    moov.Box("moov", [](Bytes& m) {
        m.FullBox("mvhd", 0, 0, [](Bytes& h) { h.U32(0).U32(0).U32(600).U32(6000).Zeros(80); });
        m.Box("trak", [](Bytes& t) { t.FullBox("tkhd", 0, 1, [](Bytes& k) { k.Zeros(80); }); });
    });
    return moov.data();
}

// The defaults describe a well-formed box. A test changes one field to get a box that is wrong in
// that respect alone.
struct CmovLayout {
    const char* firstChild = "dcom";
    const char* method = "zlib";
    const char* secondChild = "cmvd";
    uint64_t cmvdDeclaredSize = Bytes::kComputed;
};

// `rawSize` is written as given and never checked against `compressed`, so a test can announce a
// size that the stream does not inflate to. The payload is a 12-byte dcom, then a cmvd of 8 header
// bytes, 4 size bytes and the stream.
Bytes Cmov(uint32_t rawSize, const std::vector<uint8_t>& compressed, const CmovLayout& layout = CmovLayout()) {
    Bytes cmov;
    cmov.Box("cmov", [&](Bytes& c) {
        c.Box(layout.firstChild, [&](Bytes& d) { d.Type(layout.method); });
        c.Sized(layout.cmvdDeclaredSize, layout.secondChild,
                [&](Bytes& m) { m.U32(rawSize).Raw(compressed.data(), compressed.size()); });
    });
    return cmov;
}

// Reads the payload of `cmov` with `after` lying beyond the box; the reader must end
// exactly at the box end whatever the outcome.
int ReadCmov(BoxCMOV* box, const Bytes& cmov, const std::vector<uint8_t>& after = std::vector<uint8_t>(16, 0xEE)) {
    // ReadData expects the reader just past the cmov header, so only the payload goes into the
    // input and its length is passed as the box size.
    std::vector<uint8_t> bytes = cmov.Payload();
    long long payload = static_cast<long long>(bytes.size());
    bytes.insert(bytes.end(), after.begin(), after.end());
    MemoryInput in(bytes);
    int result = box->ReadData(in.reader(), payload, nullptr);
    EXPECT_EQ(in.reader()->GetPos(), payload);
    return result;
}

std::vector<uint8_t> ReadAll(mmStreamReader* stream) {
    // Reads from the current position, so the stream must still be at its start. Afterwards it
    // stands at the end, and a caller that reads again has to seek back first.
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
    EXPECT_EQ(stream->GetData(bytes.data(), static_cast<unsigned int>(bytes.size())), bytes.size());
    return bytes;
}

}  // namespace

TEST(CompressedMovie, InflatesToExactlyTheOriginalMovieHeader) {
    std::vector<uint8_t> moov = SampleMoov();
    std::vector<uint8_t> compressed = Deflate(moov);
    // A cmvd box (12 bytes plus the stream) that is not smaller than the inflated size is refused,
    // so the sample has to shrink by more than that for the reads below to succeed.
    ASSERT_LT(compressed.size() + 12, moov.size());

    for (bool cmvdSizeZero : {false, true}) {
        SCOPED_TRACE(cmvdSizeZero ? "cmvd size 0" : "cmvd size given");
        CmovLayout layout;
        if (cmvdSizeZero) layout.cmvdDeclaredSize = 0;  // the rest of the cmov payload
        BoxCMOV box;
        ASSERT_EQ(ReadCmov(&box, Cmov(static_cast<uint32_t>(moov.size()), compressed, layout)), 1);
        ASSERT_TRUE(box.HasMOOVDataStream());
        mmStreamReader* stream = box.GetMOOVDataStream();
        EXPECT_EQ(ReadAll(stream), moov);

        // What the movie reader does next: the inflated box header.
        stream->SetPos(0);
        EXPECT_EQ(stream->GetBe32(), moov.size());
        // The type is read little-endian because FourCC keeps the first character in the lowest
        // byte, while the size before it is big-endian.
        EXPECT_EQ(stream->GetLe32(), FourCC("moov"));
    }
}

TEST(CompressedMovie, ShorterInflationReadsAsZerosUpToTheAnnouncedSize) {
    std::vector<uint8_t> moov = SampleMoov();
    BoxCMOV box;
    // For the 216-byte sample the box announces 316, and the stream keeps that length with its
    // last 100 bytes zero.
    ASSERT_EQ(ReadCmov(&box, Cmov(static_cast<uint32_t>(moov.size() + 100), Deflate(moov))), 1);
    std::vector<uint8_t> expected = moov;
    expected.resize(moov.size() + 100, 0);
    EXPECT_EQ(ReadAll(box.GetMOOVDataStream()), expected);
}

TEST(CompressedMovie, MalformedOrHostileBoxesFailWithoutAStream) {
    const std::vector<uint8_t> moov = SampleMoov();
    const std::vector<uint8_t> compressed = Deflate(moov);
    const uint32_t rawSize = static_cast<uint32_t>(moov.size());
    std::vector<uint8_t> corrupt = compressed;
    // Changing one byte in place keeps the length, so the size checks still pass and only the
    // inflation can fail.
    corrupt[corrupt.size() / 2] ^= 0x5A;
    const std::vector<uint8_t> truncated(compressed.begin(), compressed.begin() + compressed.size() / 2);
    // 16 MiB of zeros shrink to a few KiB; announced as 1 MiB, inflation must stop there.
    const std::vector<uint8_t> bomb = Deflate(std::vector<uint8_t>(16u << 20, 0));
    // Keeps the bomb clear of the rule on compressed size, so that its case fails for the inflated
    // length and not for the size of its cmvd.
    ASSERT_LT(bomb.size() + 12, 1u << 20);

    struct Case {
        const char* name;
        uint32_t rawSize;
        // Points at the vectors above, which must outlive the table.
        const std::vector<uint8_t>* compressed;
        CmovLayout layout;
    };
    CmovLayout otherMethod;
    otherMethod.method = "lzma";
    CmovLayout noDcom;
    noDcom.firstChild = "free";
    CmovLayout noCmvd;
    noCmvd.secondChild = "cmvz";
    CmovLayout cmvdTooShort;
    // One byte less than the 8-byte header and the 4-byte size field need together.
    cmvdTooShort.cmvdDeclaredSize = 11;
    // Two of the sizes sit right on a boundary: one byte over the limit, and a cmvd exactly as
    // large as the inflated size, which shows that equality is already refused.
    const Case cases[] = {
        {"method other than zlib", rawSize, &compressed, otherMethod},
        {"first child not dcom", rawSize, &compressed, noDcom},
        {"second child not cmvd", rawSize, &compressed, noCmvd},
        {"announces 4 GiB", 0xFFFFFFFFu, &compressed, CmovLayout()},
        {"announces just above the limit", kMaxInflatedMovieHeader + 1, &compressed, CmovLayout()},
        {"compressed box as large as the inflated size", static_cast<uint32_t>(compressed.size() + 12), &compressed,
         CmovLayout()},
        {"cmvd shorter than its own fields", rawSize, &compressed, cmvdTooShort},
        {"corrupt stream", rawSize, &corrupt, CmovLayout()},
        {"truncated stream", rawSize, &truncated, CmovLayout()},
        {"zlib bomb", 1u << 20, &bomb, CmovLayout()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new box for each case, so a stream found here cannot come from an earlier one.
        BoxCMOV box;
        EXPECT_EQ(ReadCmov(&box, Cmov(c.rawSize, *c.compressed, c.layout)), 0);
        EXPECT_FALSE(box.HasMOOVDataStream());
        EXPECT_EQ(box.GetMOOVDataStream(), nullptr);
    }
}

TEST(CompressedMovie, NeverReadsCompressedBytesBeyondTheBox) {
    // The cmvd claims the whole stream but the cmov holds only its first half; the rest
    // lies right after the box, where reading it would make the inflation succeed.
    std::vector<uint8_t> moov = SampleMoov();
    std::vector<uint8_t> compressed = Deflate(moov);
    size_t half = compressed.size() / 2;
    CmovLayout layout;
    // With a 100-byte stream the cmvd would declare 112 bytes while the cmov holds 62 of them, and
    // the other 50 follow as `after`.
    layout.cmvdDeclaredSize = 8 + 4 + compressed.size();
    Bytes cmov = Cmov(static_cast<uint32_t>(moov.size()),
                      std::vector<uint8_t>(compressed.begin(), compressed.begin() + half), layout);
    BoxCMOV box;
    EXPECT_EQ(ReadCmov(&box, cmov, std::vector<uint8_t>(compressed.begin() + half, compressed.end())), 0);
    EXPECT_FALSE(box.HasMOOVDataStream());
}

TEST(CompressedMovie, FileEndingInsideTheBoxFailsCleanly) {
    std::vector<uint8_t> moov = SampleMoov();
    std::vector<uint8_t> bytes = Cmov(static_cast<uint32_t>(moov.size()), Deflate(moov)).Payload();
    // Taken before the cut, so the box claims 10 bytes more than the input has. ReadCmov is no use
    // here, since it puts bytes after the box and expects the reader to reach the box end.
    long long declared = static_cast<long long>(bytes.size());
    bytes.resize(bytes.size() - 10);
    MemoryInput in(bytes);
    BoxCMOV box;
    EXPECT_EQ(box.ReadData(in.reader(), declared, nullptr), 0);
    EXPECT_FALSE(box.HasMOOVDataStream());
}

TEST(CompressedMovie, RefusesAMissingReaderOrNegativeSize) {
    BoxCMOV box;
    EXPECT_EQ(box.ReadData(nullptr, 100, nullptr), 0);
    MemoryInput in({0, 0, 0, 12});
    EXPECT_EQ(box.ReadData(in.reader(), -1, nullptr), 0);
    // A negative size gives no box end to skip to, so the reader stays where it was, unlike in the
    // other failures.
    EXPECT_EQ(in.reader()->GetPos(), 0);
}

// The inflation limit is the file's: boxes read into one context share it.
TEST(CompressedMovie, TheLimitCoversEveryCompressedHeaderOfTheFile) {
    const uint32_t kQuarter = kMaxInflatedMovieHeader / 4;
    const std::vector<uint8_t> zeros = Deflate(std::vector<uint8_t>(kQuarter, 0));
    const Bytes cmov = Cmov(kQuarter, zeros);
    Mp4Context context;
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Each round has its own box, so the running total can only be carried by the context.
        BoxCMOV box;
        const int expected = i < 4 ? 1 : 0;  // four quarters fill the limit
        std::vector<uint8_t> bytes = cmov.Payload();
        MemoryInput in(bytes);
        EXPECT_EQ(box.ReadData(in.reader(), static_cast<long long>(bytes.size()), &context), expected);
        EXPECT_EQ(in.reader()->GetPos(), static_cast<long long>(bytes.size()));
    }
    // The fifth and sixth boxes were refused and added nothing to the total. The 4ull makes the
    // product 64 bits wide, like the counter.
    EXPECT_EQ(context.m_llInflatedMovieBytes, 4ull * kQuarter);
}
