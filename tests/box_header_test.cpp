// The one box-header reader: 32- and 64-bit sizes, size 0 to the end of the parent,
// uuid extended types and headers cut by their parent's end, read alike by the container
// loop, the top-level walk, the edit box, the compressed movie header and the listing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/box_header.h"
#include "boxes/box_tree.h"
#include "boxes/trak.h"
#include "demux/mp4_demux.h"
#include "io/fourcc.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MemoryFile;
using boxtest::MemoryInput;

namespace {

// The end bytes 0xA5 and 0x5A break the counting run between them, so an extended type read one
// byte early or late cannot compare equal.
const unsigned char kUuid[16] = {0xA5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x5A};

// The declared size is written as given and never checked against the real length, which is 24
// bytes of header plus the payload. UuidBox(40, 16) agrees with itself; UuidBox(16, 0) and
// UuidBox(40, 0) declare too little and too much on purpose.
Bytes UuidBox(uint32_t declaredSize, size_t payload) {
    Bytes b;
    b.U32(declaredSize).Type("uuid").Raw(kUuid, sizeof(kUuid)).Zeros(payload);
    return b;
}

// A container that notes each child it is handed: type, payload length and the stream
// position its payload starts at.
class NotingContainer : public BoxBase {
public:
    struct Child {
        unsigned int type;
        long long payload;
        long long start;
    };
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override {
        return ReadChildren(reader, size, context);
    }
    std::vector<Child> children;

protected:
    // Nothing is read from the child here, so the position noted is the payload's first byte and
    // moving on to the next child is left entirely to the container loop.
    ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context*) override {
        children.push_back({type, payload, reader->GetPos()});
        return kChildSkipped;
    }
};

}  // namespace

TEST(BoxHeader, ReadsEveryFormOfHeader) {
    struct Case {
        const char* name;
        Bytes bytes;
        // Bytes the parent still has, counted from the first byte of the header. It is independent
        // of how many bytes the stream holds.
        long long room;
        // Expected return value: false only where the room ends before the header does. A size
        // that is too small or too large still counts as a whole header and shows in the marks
        // alone.
        bool whole;
        unsigned int type;
        long long size;
        int headerSize;
        unsigned int marks;
        long long position;  // where the stream stands after the header
    };
    // The position tells how far each header was consumed. With room for 6 bytes the first 8
    // cannot be read, so the stream stays at 0. With room for 12, size and type are taken and the
    // 4 bytes left cannot hold a 64-bit size, so it stops at 8. A uuid box declaring 16 is smaller
    // than its 24-byte header, so it also stops at 8, before the extended type.
    const std::vector<Case> cases = {
        {"32-bit size", Bytes().U32(16).Type("free").Zeros(8), 100, true, FourCC("free"), 16, 8, 0, 8},
        {"64-bit size", Bytes().U32(1).Type("mdat").U64(40).Zeros(24), 100, true, FourCC("mdat"), 40, 16,
         kHeaderLargeSize, 16},
        {"64-bit size past 2^62", Bytes().U32(1).Type("mdat").U64(~0ULL), 100, true, FourCC("mdat"), kLargestBoxSize,
         16, kHeaderLargeSize | kHeaderPastParent, 16},
        {"size 0 runs to the end", Bytes().U32(0).Type("mdat").Zeros(42), 50, true, FourCC("mdat"), 50, 8, kHeaderToEnd,
         8},
        {"uuid", UuidBox(40, 16), 100, true, FourCC("uuid"), 40, 24, 0, 24},
        {"uuid with a 64-bit size", Bytes().U32(1).Type("uuid").U64(48).Raw(kUuid, 16).Zeros(16), 100, true,
         FourCC("uuid"), 48, 32, kHeaderLargeSize, 32},
        {"past the parent", Bytes().U32(200).Type("trak").Zeros(8), 100, true, FourCC("trak"), 200, 8,
         kHeaderPastParent, 8},
        {"smaller than a header", Bytes().U32(5).Type("free").Zeros(8), 100, true, FourCC("free"), 5, 8,
         kHeaderTooSmall, 8},
        {"uuid smaller than its header", UuidBox(16, 0), 100, true, FourCC("uuid"), 16, 24, kHeaderTooSmall, 8},
        {"cut in the size and type", Bytes().U32(16).Raw({0x66, 0x72}), 6, false, 0, 0, 8, kHeaderCut, 0},
        {"cut in the 64-bit size", Bytes().U32(1).Type("mdat").U32(0), 12, false, 0, 0, 8, kHeaderCut, 8},
        {"cut in the extended type", UuidBox(40, 0), 20, false, FourCC("uuid"), 40, 24, kHeaderPastParent | kHeaderCut,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryInput in(c.bytes.data());
        BoxHeader header;
        EXPECT_EQ(ReadBoxHeader(in.reader(), c.room, &header), c.whole);
        // Compared as a whole value, so a mark set without cause fails just as a missing one does.
        EXPECT_EQ(header.marks, c.marks);
        EXPECT_EQ(in.reader()->GetPos(), c.position);
        // Type 0 in the table stands for a header cut before its fields are settled; only the
        // result, the marks and the position are checked then.
        if (!c.whole && c.type == 0) continue;
        EXPECT_EQ(header.type, c.type);
        EXPECT_EQ(header.size, c.size);
        EXPECT_EQ(header.headerSize, c.headerSize);
        // An undersized uuid box stops before its extended type, so there are no 16 bytes to
        // compare in that case.
        if (c.type == FourCC("uuid") && c.whole && !header.Has(kHeaderTooSmall)) {
            EXPECT_EQ(std::vector<unsigned char>(header.uuid, header.uuid + 16),
                      std::vector<unsigned char>(kUuid, kUuid + 16));
        }
    }
}

TEST(BoxHeader, ContainersReadEveryFormOfChildHeader) {
    using Child = NotingContainer::Child;
    struct Case {
        const char* name;
        Bytes payload;
        std::vector<Child> children;  // starts relative to the payload
    };
    // Starts add up from the boxes before. In the first case the 64-bit trak takes 16 + 4 = 20
    // bytes, so the payload of free begins at 20 + 8 = 28. In the last, the child claims 900 bytes
    // but the container holds 24, which leaves 24 - 16 = 8 for its payload.
    const std::vector<Case> cases = {
        {"64-bit size, then a 32-bit child",
         Bytes().Box64("trak", [](Bytes& b) { b.Zeros(4); }).Box("free", [](Bytes& b) { b.Zeros(2); }),
         {{FourCC("trak"), 4, 16}, {FourCC("free"), 2, 28}}},
        {"size 0 covers the rest",
         Bytes().Box("free").U32(0).Type("udta").Zeros(12),
         {{FourCC("free"), 0, 8}, {FourCC("udta"), 12, 16}}},
        {"uuid payload after the extended type",
         UuidBox(30, 6).Box("free"),
         {{FourCC("uuid"), 6, 24}, {FourCC("free"), 0, 38}}},
        // Size 1 is a 64-bit size, also inside a container: too few bytes are left for
        // it, so the loop ends (it was once read as a one-byte box).
        {"64-bit size cut by the container's end",
         Bytes().Box("free").U32(1).Type("trak").U32(0),
         {{FourCC("free"), 0, 8}}},
        {"64-bit child claiming more than the container",
         Bytes().Box64(
             "trak", [](Bytes& b) { b.Zeros(8); }, 900),
         {{FourCC("trak"), 8, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file;
        // Four bytes in front keep container offsets and stream positions from being equal by
        // chance; the four behind give an overrun something to read, so it shows in the final
        // position.
        file.Zeros(4).Append(c.payload).Type("next");
        MemoryInput in(file.data());
        in.reader()->Skip(4);
        NotingContainer container;
        EXPECT_EQ(container.ReadData(in.reader(), static_cast<long long>(c.payload.size()), nullptr), 1);
        // The stream stands at the container's end whatever its children claimed.
        EXPECT_EQ(in.reader()->GetPos(), 4 + static_cast<long long>(c.payload.size()));
        // Must stop the test on failure, since the loop below indexes the noted children by the
        // expected count.
        ASSERT_GE(container.children.size(), c.children.size());
        for (size_t i = 0; i < c.children.size(); ++i) {
            EXPECT_EQ(container.children[i].type, c.children[i].type) << i;
            EXPECT_EQ(container.children[i].payload, c.children[i].payload) << i;
            // An empty child has no payload byte to locate, so its start is not compared.
            if (c.children[i].payload > 0) {
                EXPECT_EQ(container.children[i].start, 4 + c.children[i].start) << i;
            }
        }
    }
}

TEST(BoxHeader, TopLevelBoxesOfEveryHeaderForm) {
    // One sample of 4 bytes in the mdat, a movie box after it.
    auto movie = [](uint32_t sampleOffset) {
        // The sample offset counts from the start of the file, so each caller has to add up
        // everything written before the sample's first byte.
        return boxtest::Moov({boxtest::OnePerChunk(1, "vide", "avc1", {sampleOffset}, 4)});
    };
    struct Case {
        const char* name;
        Bytes file;
    };
    Bytes wideMoov;
    {
        // 28 is the 64-bit ftyp (16 + 12), 24 the empty uuid box and 16 the 64-bit mdat header,
        // which puts the sample at 68.
        Bytes m = movie(28 + 24 + 16);  // after the ftyp, the uuid and the mdat header
        // The same movie box with a 64-bit size.
        std::vector<uint8_t> payload = m.Payload();
        // The longer header does not disturb the sample offset, because this box is placed after
        // the mdat.
        wideMoov.Box64("moov", [&](Bytes& b) { b.Raw(payload.data(), payload.size()); });
    }
    const std::vector<Case> cases = {
        {"64-bit ftyp, uuid, 64-bit mdat, 64-bit moov",
         Bytes()
             .Box64("ftyp", [](Bytes& f) { f.Type("isom").U32(0).Type("isom"); })
             .Append(UuidBox(24, 0))
             .Box64("mdat", [](Bytes& b) { b.U32(0x01020304); })
             .Append(wideMoov)},
        {"moov at the end with size 0",
         [&] {
             Bytes b = boxtest::FileTypeBox().Box("mdat", [](Bytes& d) { d.U32(0x01020304); });
             Bytes m = movie(28);
             // Clears the 32-bit size field. Size 0 means up to the end of the file, so this box
             // has to be the last one appended.
             m.data()[0] = m.data()[1] = m.data()[2] = m.data()[3] = 0;
             return b.Append(m);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFile file(c.file);
        Mp4Demux demux;
        ASSERT_TRUE(demux.Init(file.Reader(), DEMUX_STYLE_DEFAULT));
        ASSERT_TRUE(demux.ReadyToDemux());
        std::vector<uint8_t> buffer(64);
        MEDIA_BLOCK block{};
        block.pData = buffer.data();
        ASSERT_EQ(demux.GetBlock(&block, STREAM_GET_ANY), 1);
        EXPECT_EQ(block.nDataSize, 4);
        // These are the big-endian bytes of 0x01020304 from the mdat; a header length misjudged in
        // the walk or a wrong offset would deliver others.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
        // The listing reads the same headers.
        MemoryInput in(c.file.data());
        std::vector<BoxTreeNode> top;
        WalkBoxTree(in.reader(), [&](const BoxTreeNode& node) {
            // Children lie inside their parents, so counting deeper nodes would add the same bytes
            // twice.
            if (node.nDepth == 0) top.push_back(node);
        });
        // Running end of the boxes so far; each must begin exactly there. In the first case the
        // starts are 0, 28, 52 and 72.
        long long end = 0;
        for (const BoxTreeNode& node : top) {
            EXPECT_EQ(node.llOffset, end);
            end += node.llSize;
        }
        // For the moov with size 0 this holds only if the listing reports its resolved length
        // instead of the stored 0.
        EXPECT_EQ(end, static_cast<long long>(c.file.size()));
    }
}

// The edit box is reached through the track reader, so finding elst inside edts is part of what is
// tested. Each variant carries the same two edits, and one set of expectations serves them all.
TEST(BoxHeader, EditListsAreFoundByTheirHeader) {
    struct Case {
        const char* name;
        Bytes::Body edts;
    };
    // Version 0 with two entries of three 32-bit fields: duration, media time and rate, where
    // 0x10000 is 1.0 in 16.16 fixed point.
    auto elst = [](Bytes& l) {
        l.U8(0).U24(0).U32(2).U32(100).U32(0xFFFFFFFF).U32(0x10000).U32(200).U32(7).U32(0x10000);
    };
    const std::vector<Case> cases = {
        {"after another child", [&](Bytes& e) { e.Box("free", [](Bytes& f) { f.Zeros(12); }).Box("elst", elst); }},
        {"with a 64-bit size", [&](Bytes& e) { e.Box64("elst", elst); }},
        {"with size 0",
         [&](Bytes& e) {
             // With size 0 the list runs to the end of edts, so nothing may follow it there.
             e.U32(0).Type("elst");
             elst(e);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        bytes.Box("trak", [&](Bytes& t) {
            t.Append(boxtest::TkhdBox(1));
            t.Box("edts", c.edts);
        });
        MemoryInput in(bytes.data());
        // ReadData expects the stream behind the trak header, and a size without those 8 bytes.
        in.reader()->Skip(8);
        Mp4Context context;
        BoxTRAK trak;
        trak.ReadData(in.reader(), static_cast<long long>(bytes.size()) - 8, &context);
        ASSERT_EQ(trak.m_vEdits.size(), 2u);
        // The stored 0xFFFFFFFF has to be read as a signed 32-bit value; widened unsigned, it
        // would become 4294967295 and no longer mark an empty edit.
        EXPECT_EQ(trak.m_vEdits[0].m_llMediaTime, -1);
        EXPECT_EQ(trak.m_vEdits[1].m_llSegmentDuration, 200);
        EXPECT_EQ(trak.m_vEdits[1].m_llMediaTime, 7);
    }
}
