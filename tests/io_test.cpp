// Byte input: composite reads, both readers' edge behaviour, the table buffer and the
// text conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "io/big_endian.h"
#include "io/fourcc.h"
#include "io/mm_buffer.h"
#include "io/mm_stream_reader.h"
#include "io/text.h"
#include "support/memory_input.h"

using boxtest::MemoryInput;

// All reads share one position, so each value depends on the ones before it. They take 4 + 4 + 4 +
// 3 + 8 = 23 bytes, exactly the length of the data, so the last GetByte starts at the end.
TEST(StreamReader, CompositeReadsInBothByteOrders) {
    MemoryInput in({0x01, 0x02, 0x03, 0x04, 0x01, 0x02, 0x03, 0x04, 'f',  't',  'y', 'p',
                    0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08});
    mmStreamReader* r = in.reader();
    EXPECT_EQ(r->GetBe32(), 0x01020304u);
    EXPECT_EQ(r->GetLe32(), 0x04030201u);
    EXPECT_EQ(r->GetLe32(), 0x70797466u);  // "ftyp" as a FourCC
    EXPECT_EQ(r->GetBe24(), 0x00FFFFFFu);  // never sign-extended
    EXPECT_EQ(r->GetBe64(), 0x0102030405060708ull);
    EXPECT_EQ(r->GetByte(), 0u);  // past the end reads as 0
    EXPECT_TRUE(r->IsEnd());
}

// The first byte is the lowest: FF FE FD gives 0xFF + (0xFE << 8) + (0xFD << 16) = 0xFDFEFF. A
// sign-extended 16-bit read would give 0xFFFFFFFF instead of 0xFFFF.
TEST(StreamReader, LittleEndianNarrowReadsAreZeroExtended) {
    MemoryInput in({0xFF, 0xFE, 0xFD, 0xFF, 0xFF});
    EXPECT_EQ(in.reader()->GetLe24(), 0xFDFEFFu);
    EXPECT_EQ(in.reader()->GetLe16(), 0xFFFFu);
}

TEST(StreamReader, MissingCallbacksReturnZeroWithoutCalling) {
    MemoryInput in({1, 2, 3, 4});
    STREAM_READER record = in.record();
    record.pfnTell = nullptr;
    Mp4StreamReader noTell(record);
    // Without a tell callback the position reads as 0 and the end is reported, yet bytes still
    // arrive. IsEnd alone therefore does not prove that nothing is left to read.
    EXPECT_EQ(noTell.GetPos(), 0);
    EXPECT_TRUE(noTell.IsEnd());
    EXPECT_EQ(noTell.GetByte(), 1u);

    // Value initialisation makes every callback null, so a reader that called one unchecked would
    // crash here.
    STREAM_READER empty{};
    Mp4StreamReader none(empty);
    unsigned char buffer[4];
    EXPECT_EQ(none.GetBe32(), 0u);
    EXPECT_EQ(none.GetData(buffer, 4), 0u);
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.SetPos(2), 0);
    EXPECT_TRUE(none.IsEnd());
}

TEST(StreamReader, SkipOfZeroMakesNoCall) {
    static int seeks = 0;
    MemoryInput in({1, 2});
    STREAM_READER record = in.record();
    // A lambda converts to a plain function pointer only if it captures nothing, which is why the
    // counter is static. The stub counts calls and does not move the host.
    record.pfnSeek = [](void*, long long, int) { return ++seeks; };
    Mp4StreamReader reader(record);
    EXPECT_EQ(reader.Skip(0), 0);
    EXPECT_EQ(seeks, 0);
    // Positions move the reader only; the host is sought when bytes are read.
    reader.Skip(1);
    EXPECT_EQ(seeks, 0);
    reader.GetByte();
    EXPECT_EQ(seeks, 1);
}

TEST(StreamReader, PositionPastTheSizeIsNotTheEnd) {
    MemoryInput in({1, 2});
    // The two readers differ at position 5 of 2 bytes: only the buffer reader reports the end. A
    // loop over a stream reader that skips ahead cannot rely on IsEnd alone to stop.
    in.reader()->SetPos(5);
    EXPECT_FALSE(in.reader()->IsEnd());
    mmBufReader memory(reinterpret_cast<const unsigned char*>("ab"), 2);
    memory.SetPos(5);
    EXPECT_TRUE(memory.IsEnd());
}

TEST(BufReader, ReadsPastTheDataYieldZerosAndShortCounts) {
    const unsigned char data[] = {0x12, 0x34, 0x56};
    mmBufReader r(data, 3);
    EXPECT_EQ(r.GetBe16(), 0x1234u);
    // Only 0x56 is left. It takes the highest byte, and the three missing bytes become zeros below
    // it.
    EXPECT_EQ(r.GetBe32(), 0x56000000u);
    r.SetPos(1);
    unsigned char out[8] = {};
    // From position 1 of 3 only two bytes remain, so the count is 2, not the 8 asked for.
    EXPECT_EQ(r.GetData(out, 8), 2u);
    EXPECT_EQ(out[0], 0x34);
    EXPECT_EQ(out[1], 0x56);
    r.Skip(-10);  // before the start: reads still stay inside the copy
    EXPECT_EQ(r.GetByte(), 0u);
    EXPECT_EQ(r.GetData(out, 8), 0u);
    EXPECT_EQ(r.GetSize(), 3);
}

TEST(Buffer, GrowsByHalfOnlyWhenTheValueDoesNotFit) {
    mmBuffer fits(32);
    // Put calls append at m_nSize, so setting it places the next write. Here 28 + 4 = 32 equals
    // the capacity, which still fits without growing.
    fits.m_nSize = 28;
    ASSERT_EQ(fits.PutBe32(1), 1);
    EXPECT_EQ(fits.m_nCapacity, 32);
    EXPECT_EQ(fits.m_nSize, 32);

    // 30 + 4 = 34 exceeds 32, so the capacity becomes 32 + 16 = 48. Growth may replace the
    // allocation, so the bytes are read through m_pData again afterwards.
    mmBuffer grows(32);
    grows.m_nSize = 30;
    std::memset(grows.m_pData.get(), 0xAA, 30);
    ASSERT_EQ(grows.PutBe32(0x01020304), 1);
    EXPECT_EQ(grows.m_nCapacity, 48);
    EXPECT_EQ(grows.m_nSize, 34);
    EXPECT_EQ(grows.m_pData[29], 0xAA);  // written bytes kept
    EXPECT_EQ(grows.m_pData[30], 0x01);
}

TEST(Buffer, BigEndianRowsRoundTripAndReadsPastTheEndAreZero) {
    mmBuffer b(32);
    b.PutBe64(0x0102030405060708ull);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b.m_pData[i], i + 1);
    // Reads start at m_nPos while puts append at m_nSize, so the position is set before reading
    // back.
    b.m_nPos = 0;
    EXPECT_EQ(b.GetBe64(), 0x0102030405060708ull);
    b.PutBe32(0xFFFE0000u);
    b.m_nPos = 8;
    EXPECT_EQ(b.GetBe16(), 65534u);
    b.m_nPos = 10;
    EXPECT_EQ(b.GetBe32(), 0u);  // two bytes written, two past the end
    b.m_nPos = 8;
    // Overwriting works at m_nPos and replaces bytes 8 to 11 in place, so the size stays 12.
    b.OverwriteBe32(0x0A0B0C0D);
    EXPECT_EQ(b.m_nSize, 12);
    b.m_nPos = 8;
    EXPECT_EQ(b.GetBe32(), 0x0A0B0C0Du);
    b.m_nPos = 10;
    b.OverwriteBe32(0x11111111);  // would pass the end: ignored
    b.m_nPos = 8;
    // 10 + 4 = 14 is past the size of 12, and the whole write is dropped. A partial write would
    // have left 0x0A0B1111.
    EXPECT_EQ(b.GetBe32(), 0x0A0B0C0Du);
}

// Whole rows take a shorter path than reads that reach past either end; both must
// give the same bytes, zeros outside, and move the position by four.
TEST(Buffer, Be32ReadsNearTheEndsMatchByteReads) {
    mmBuffer b(32);
    for (unsigned int v : {0x01020304u, 0x05060708u, 0x090A0B0Cu}) b.PutBe32(v);
    // The range starts and ends with reads wholly outside the 12 bytes and crosses both edges in
    // between.
    for (int pos = -5; pos <= b.m_nSize + 1; ++pos) {
        unsigned int expected = 0;
        for (int i = 0; i < 4; ++i) {
            int at = pos + i;
            // At -1 this builds 0x00010203, and at 10 it builds 0x0B0C0000.
            expected = expected << 8 | (at >= 0 && at < b.m_nSize ? b.m_pData[at] : 0u);
        }
        b.m_nPos = pos;
        EXPECT_EQ(b.GetBe32(), expected) << "at " << pos;
        EXPECT_EQ(b.m_nPos, pos + 4);
    }
}

// Fields in memory: the first byte is the highest, and high bits stay unsigned.
TEST(BigEndian, FieldsInMemoryReadHighByteFirst) {
    const unsigned char bytes[] = {0x81, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xF8};
    EXPECT_EQ(Be16At(bytes), 0x8102u);
    EXPECT_EQ(Be24At(bytes), 0x810203u);
    EXPECT_EQ(Be32At(bytes), 0x81020304u);
    EXPECT_EQ(Be64At(bytes), 0x81020304050607F8ull);
    // "moov" read as a box type, taken back as the size field it was.
    EXPECT_EQ(Be32OfType(FourCC("moov")), 0x6D6F6F76u);
    // A FourCC keeps its first character in the lowest byte while a size field has its first byte
    // highest, so the conversion reverses the four bytes.
    EXPECT_EQ(Be32OfType(0x78563412u), 0x12345678u);
}

TEST(Text, FourCCToWideText) {
    // Four letters and the terminator.
    wchar_t text[5];
    EXPECT_STREQ(FourCC2StrW(text, 0x70797466), L"ftyp");
}

TEST(Text, Utf8ResultCodes) {
    struct Case {
        std::vector<unsigned char> source;
        // Source bytes to convert; -1 means up to the terminator, which is then converted and
        // written too.
        int length;
        // Decides the surrogate ED A0 80: U+FFFD with result 0 when false, result 3 when true. The
        // overlong C0 80 fails either way.
        bool strict;
        int targetLength;
        // 0 is success, 1 a sequence cut off by the end of the source, 2 a full target and 3 an
        // invalid sequence.
        int result;
        std::vector<wchar_t> written;
    };
    const Case cases[] = {
        {{0xC3, 0xA9, 0x41, 0x00}, -1, false, 8, 0, {0xE9, 0x41, 0x00}},
        {{0xE2}, 1, false, 8, 1, {}},
        {{0xC0, 0x80}, 2, false, 8, 3, {}},
        {{0xC0, 0x80}, 2, true, 8, 3, {}},
        {{0xED, 0xA0, 0x80}, 3, false, 8, 0, {0xFFFD}},
        {{0xED, 0xA0, 0x80}, 3, true, 8, 3, {}},
        {{'a', 'b', 'c'}, 3, false, 2, 2, {'a', 'b'}},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, 5, false, 8, 3, {}},
    };
    for (const Case& c : cases) {
        // One more than the largest targetLength, so the marker after the converted text is always
        // inside the array.
        wchar_t target[9];
        for (wchar_t& w : target) w = L'#';
        int result =
            UTF8toW(reinterpret_cast<const char*>(c.source.data()), c.length, target, c.targetLength, c.strict);
        EXPECT_EQ(result, c.result);
        for (size_t i = 0; i < c.written.size(); ++i) EXPECT_EQ(target[i], c.written[i]);
        EXPECT_EQ(target[c.written.size()], L'#') << "wrote past what it converted";
    }
}

TEST(Text, Int2Double) {
    EXPECT_EQ(int2double(0x40E5888000000000ull), 44100.0);
    EXPECT_EQ(int2double(0xC0E5888000000000ull), 44100.0);  // sign ignored
    EXPECT_EQ(int2double(0x7FF8000000000000ull), 0.0);      // NaN
    EXPECT_TRUE(std::isinf(int2double(0x7FF0000000000000ull)));
    // All-zero bits do not give 0: the exponent field 0 is treated like any other, with an implied
    // leading 1, giving 1.0 × 2^(0 - 1023).
    EXPECT_EQ(int2double(0), std::ldexp(1.0, -1023));
}
