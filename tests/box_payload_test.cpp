// The payload every box reader reads through: nothing it does reaches past the box or
// past what the stream holds, and it leaves the stream at the box's end.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "boxes/box_payload.h"
#include "io/mm_buffer.h"
#include "support/memory_input.h"

using boxtest::MemoryInput;

namespace {

// Bytes 1, 2, 3, ... so every value read names the byte it came from.
std::vector<uint8_t> Counting(size_t n) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), 1);
    return bytes;
}

}  // namespace

TEST(BoxPayload, FieldsPastTheBoxReadAsZeroAndLeaveTheNeighbourAlone) {
    MemoryInput in(Counting(16));
    {
        BoxPayload payload(in.reader(), 6);
        EXPECT_EQ(payload.GetBe32(), 0x01020304u);
        EXPECT_EQ(payload.GetBe32(), 0u);  // two bytes left: not read
        EXPECT_EQ(payload.Left(), 2);
        EXPECT_EQ(payload.GetBe16(), 0x0506u);
        EXPECT_EQ(payload.GetByte(), 0u);
        EXPECT_TRUE(payload.IsEnd());
    }
    EXPECT_EQ(in.reader()->GetByte(), 7u);  // the next box is untouched
}

TEST(BoxPayload, SettlesAtTheBoxEndWhateverWasRead) {
    struct Case {
        const char* name;
        long long size;
        void (*read)(BoxPayload&);
        long long end;  // the stream's position afterwards; the payload starts at 8
    };
    const Case cases[] = {
        {"nothing read", 10, [](BoxPayload&) {}, 18},
        {"part read", 10, [](BoxPayload& p) { p.GetBe32(); }, 18},
        {"skip past the end", 10, [](BoxPayload& p) { p.Skip(100); }, 18},
        {"skip back before the start", 10, [](BoxPayload& p) { p.Skip(2), p.Skip(-50); }, 18},
        {"block longer than the box", 10, [](BoxPayload& p) { p.BlockUpTo(1000); }, 18},
        {"position outside the box", 10, [](BoxPayload& p) { p.SetPos(1000); }, 18},
        // A box smaller than its own header ends behind the payload's start.
        {"negative size over the stream", -3, [](BoxPayload& p) { p.GetBe32(); }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInput in(Counting(32));
        in.reader()->Skip(8);
        {
            BoxPayload payload(in.reader(), c.size);
            c.read(payload);
        }
        EXPECT_EQ(in.reader()->GetPos(), c.end);
    }
}

TEST(BoxPayload, StepsBackWithinItselfOnly) {
    MemoryInput in(Counting(16));
    BoxPayload payload(in.reader(), 8);
    payload.GetBe32();
    payload.Skip(-1);
    EXPECT_EQ(payload.GetByte(), 4u);
    payload.Skip(-100);  // to the first byte, not before it
    EXPECT_EQ(payload.Left(), 8);
    EXPECT_EQ(payload.GetByte(), 1u);
}

TEST(BoxPayload, AChildIsBoundedByItsContainer) {
    MemoryInput in(Counting(32));
    {
        BoxPayload container(in.reader(), 12);
        container.GetBe32();
        {
            BoxPayload child(&container, 100);  // claims more than the container has left
            EXPECT_EQ(child.Left(), 8);
            EXPECT_EQ(child.BlockUpTo(100), std::vector<uint8_t>({5, 6, 7, 8, 9, 10, 11, 12}));
        }
        EXPECT_EQ(container.Left(), 0);
        // A child of a negative size holds nothing and leaves stepping back to its container.
        BoxPayload undersized(&container, -4);
        EXPECT_EQ(undersized.Left(), 0);
    }
    EXPECT_EQ(in.reader()->GetPos(), 12);
}

TEST(BoxPayload, BlocksAndTablesAreSizedByWhatTheStreamHolds) {
    MemoryInput in(Counting(10));
    BoxPayload payload(in.reader(), 0x7FFFFFFF);  // a box that claims far more than the stream
    EXPECT_EQ(payload.BytesLeft(), 10);
    payload.GetBe16();
    std::unique_ptr<mmBuffer> rows = payload.ReadTableRows(1000000, 3);
    EXPECT_EQ(rows->m_nSize, 6);  // two whole rows of three; the cut-off third is no row
    EXPECT_LT(rows->m_nCapacity, 64);
    EXPECT_EQ(rows->m_pData[0], 3);
    EXPECT_EQ(payload.BytesLeft(), 0);
}
