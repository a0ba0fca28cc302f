// A host stream that fails: a read error or a failed seek while a file is opened fails
// the open; during delivery it fails that block only; short reads are read on until
// the count, so they change nothing. Each test compares with the same file over a
// stream that never fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/fourcc.h"
#include "io/mm_stream_reader.h"
#include "plugin/entry_points.h"

namespace {

std::vector<uint8_t> ReadTestFile(const std::string& name) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Memory behind the host callbacks, with faults chosen by call number: the n-th read or
// seek (counted from 0) fails once, or every seek from the n-th on fails; reads may be
// cut to a few bytes.
class ScriptedStream {
public:
    explicit ScriptedStream(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    long long failRead = -1;
    long long failSeek = -1;
    long long failSeeksFrom = -1;
    unsigned int shortReads = 0;  // 0: whole reads
    // Reads claim this many bytes more than they copy (never more than asked), as a
    // host does that reports the count it was asked for at the end of its data.
    unsigned int claimExtra = 0;

    long long reads = 0;
    long long seeks = 0;
    // Calls that only try whether the last byte is there (the size check).
    std::vector<long long> lastByteReads;
    std::vector<long long> lastByteSeeks;

    STREAM_READER Reader() {
        STREAM_READER reader{};
        reader.hStream = this;
        reader.pfnRead = [](void* h, void* buffer, unsigned int count) { return Self(h)->Read(buffer, count); };
        reader.pfnSeek = [](void* h, long long offset, int origin) { return Self(h)->Seek(offset, origin); };
        reader.pfnTell = [](void* h) { return Self(h)->m_pos; };
        reader.pfnGetSize = [](void* h) { return static_cast<long long>(Self(h)->m_bytes.size()); };
        return reader;
    }

private:
    static ScriptedStream* Self(void* h) { return static_cast<ScriptedStream*>(h); }

    int Read(void* buffer, unsigned int count) {
        if (m_pos + 1 == static_cast<long long>(m_bytes.size())) lastByteReads.push_back(reads);
        if (reads++ == failRead) return -1;
        size_t n = 0;
        if (m_pos < static_cast<long long>(m_bytes.size())) {
            n = std::min<size_t>(m_bytes.size() - static_cast<size_t>(m_pos), count);
            if (shortReads) n = std::min<size_t>(n, shortReads);
            std::memcpy(buffer, m_bytes.data() + m_pos, n);
            m_pos += static_cast<long long>(n);
        }
        return static_cast<int>(std::min<size_t>(n + claimExtra, count));
    }

    int Seek(long long offset, int origin) {
        const long long call = seeks++;
        if (origin == 0 && offset + 1 == static_cast<long long>(m_bytes.size())) lastByteSeeks.push_back(call);
        if (call == failSeek || (failSeeksFrom >= 0 && call >= failSeeksFrom)) return -1;
        const long long target = origin == 0 ? offset : m_pos + offset;
        if (target < 0) return -1;
        m_pos = target;
        return 0;
    }

    const std::vector<uint8_t>& m_bytes;
    long long m_pos = 0;
};

struct Block {
    bool ok;
    unsigned int track;
    long long time;
    std::vector<uint8_t> bytes;
    bool operator==(const Block& o) const {
        return ok == o.ok && track == o.track && time == o.time && bytes == o.bytes;
    }
};

// The stream's call counts before each request of a delivery.
struct CallsBefore {
    std::vector<long long> seeks, reads;
};

// Every block in file order, then every block of the sound track (ID 2) by itself; a
// failed block is recorded and the host asks again, up to `attempts` requests. With
// `counted`, notes the stream's calls before each request in `calls`.
std::vector<Block> Deliver(void* handle, int attempts = 400, const ScriptedStream* counted = nullptr,
                           CallsBefore* calls = nullptr) {
    std::vector<Block> blocks;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::max(DemuxGetMaxBlockSize(handle), 0)) + 1);
    for (STREAM_GET_FLAG flag : {STREAM_GET_ANY, STREAM_GET_BY_ID}) {
        DemuxSeek(handle, 0, 0, 2);
        int fails = 0;
        for (int i = 0; i < attempts && fails < 2; ++i) {
            MEDIA_BLOCK block{};
            block.pData = buffer.data();
            block.dwStreamID = 2;
            block.dwStreamType = AV_STREAM_TYPE_AUDIO;
            if (counted && calls) {
                calls->seeks.push_back(counted->seeks);
                calls->reads.push_back(counted->reads);
            }
            const bool ok = DemuxGetBlock(handle, &block, flag) != 0;
            // Past the end every request fails; two in a row end the pass.
            fails = ok ? 0 : fails + 1;
            blocks.push_back(
                {ok, block.dwStreamID, block.llTimeStamp,
                 ok ? std::vector<uint8_t>(block.pData, block.pData + block.nDataSize) : std::vector<uint8_t>()});
        }
    }
    return blocks;
}

void* Open(ScriptedStream& stream) {
    return DemuxCreate(stream.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
}

std::vector<Block> CleanBlocks(const std::vector<uint8_t>& file) {
    ScriptedStream stream(file);
    void* handle = Open(stream);
    EXPECT_TRUE(handle);
    if (!handle) return {};
    std::vector<Block> blocks = Deliver(handle);
    DemuxDestroy(handle);
    return blocks;
}

const char* const kFile = "h264_aac.mp4";

}  // namespace

TEST(HostFaults, ShortReadsDeliverTheSameBlocks) {
    const std::vector<uint8_t> file = ReadTestFile(kFile);
    const std::vector<Block> clean = CleanBlocks(file);
    ASSERT_GT(clean.size(), 20u);
    for (unsigned int length : {1u, 3u, 7u, 4096u}) {
        SCOPED_TRACE(length);
        ScriptedStream stream(file);
        stream.shortReads = length;
        void* handle = Open(stream);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(Deliver(handle) == clean);
        DemuxDestroy(handle);
    }
}

// Whatever read or seek of the opening fails, the file does not open: its tables would
// hold zeros, or bytes from wherever the stream stood. Only the try of the last byte
// may fail: the size is then unconfirmed, and the file opens as before. The opening
// reads ahead in large reads, so it makes few calls; a stream of short reads makes many.
TEST(HostFaults, AnyFailedCallWhileOpeningFailsTheOpen) {
    const std::vector<uint8_t> file = ReadTestFile(kFile);
    const std::vector<Block> clean = CleanBlocks(file);
    for (unsigned int shortReads : {0u, 7u}) {
        SCOPED_TRACE("short reads " + std::to_string(shortReads));
        ScriptedStream counting(file);
        counting.shortReads = shortReads;
        void* handle = Open(counting);
        ASSERT_TRUE(handle);
        DemuxDestroy(handle);
        const long long reads = counting.reads;
        const long long seeks = counting.seeks;
        ASSERT_GT(reads, shortReads ? 100 : 1);
        ASSERT_GT(seeks, shortReads ? 10 : 1);

        // Every seek, and reads spread over the opening (each one is a byte of a field).
        // The first call at the last byte is the size check; later ones read the file.
        auto sizeCheck = [](const std::vector<long long>& calls, long long n) { return calls.front() == n; };
        ASSERT_FALSE(counting.lastByteSeeks.empty());
        ASSERT_FALSE(counting.lastByteReads.empty());
        for (bool seek : {true, false}) {
            const long long calls = seek ? seeks : reads;
            for (long long n = 0; n < calls; n += seek ? 1 : std::max(1LL, reads / 500)) {
                SCOPED_TRACE(std::string(seek ? "seek " : "read ") + std::to_string(n));
                ScriptedStream stream(file);
                stream.shortReads = shortReads;
                (seek ? stream.failSeek : stream.failRead) = n;
                void* opened = Open(stream);
                if (sizeCheck(seek ? counting.lastByteSeeks : counting.lastByteReads, n)) {
                    EXPECT_TRUE(opened);
                    if (opened) {
                        EXPECT_TRUE(Deliver(opened) == clean);
                    }
                } else {
                    EXPECT_FALSE(opened);
                }
                if (opened) DemuxDestroy(opened);
            }
        }
    }
}

// A failed seek or read during delivery fails that one block; the blocks before and
// after it are the clean stream's, since a failure empties the read-ahead and the next
// request seeks afresh. Blocks served from the read-ahead make no call: the fault is
// put on the first call of a block that makes one, over whole and over short reads.
TEST(HostFaults, AFailedCallDuringDeliveryFailsThatBlockOnly) {
    const std::vector<uint8_t> file = ReadTestFile(kFile);
    const std::vector<Block> clean = CleanBlocks(file);
    for (unsigned int shortReads : {0u, 7u}) {
        ScriptedStream counting(file);
        counting.shortReads = shortReads;
        void* handle = Open(counting);
        ASSERT_TRUE(handle);
        CallsBefore calls;
        ASSERT_TRUE(Deliver(handle, 400, &counting, &calls) == clean);
        DemuxDestroy(handle);
        calls.seeks.push_back(counting.seeks);
        calls.reads.push_back(counting.reads);
        // The blocks that ask the host for bytes.
        std::vector<size_t> calling;
        for (size_t i = 0; i < clean.size(); ++i)
            if (calls.seeks[i + 1] > calls.seeks[i]) calling.push_back(i);
        ASSERT_FALSE(calling.empty());
        if (shortReads) {
            ASSERT_GT(calling.size(), 17u);
        }

        for (bool failSeek : {true, false}) {
            for (size_t nth : {size_t{0}, size_t{5}, size_t{17}}) {
                if (nth >= calling.size()) continue;
                const size_t k = calling[nth];
                SCOPED_TRACE(std::string(failSeek ? "seek" : "read") + " of block " + std::to_string(k) +
                             ", short reads " + std::to_string(shortReads));
                ScriptedStream stream(file);
                stream.shortReads = shortReads;
                if (failSeek)
                    stream.failSeek = calls.seeks[k];
                else
                    stream.failRead = calls.reads[k];
                void* faulty = Open(stream);
                ASSERT_TRUE(faulty);
                std::vector<Block> got = Deliver(faulty);
                DemuxDestroy(faulty);
                ASSERT_EQ(got.size(), clean.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    if (i == k) {
                        EXPECT_FALSE(got[i].ok);
                    } else {
                        EXPECT_TRUE(got[i] == clean[i]) << "block " << i;
                    }
                }
            }
        }
    }
}

TEST(HostFaults, SeeksThatKeepFailingDeliverNoBlock) {
    const std::vector<uint8_t> file = ReadTestFile(kFile);
    ScriptedStream counting(file);
    void* handle = Open(counting);
    ASSERT_TRUE(handle);
    DemuxDestroy(handle);

    ScriptedStream stream(file);
    stream.failSeeksFrom = counting.seeks;
    void* faulty = Open(stream);
    ASSERT_TRUE(faulty);
    for (const Block& block : Deliver(faulty, 50)) EXPECT_FALSE(block.ok);
    DemuxDestroy(faulty);
}

TEST(HostFaults, StreamReaderReadsOnAfterShortReads) {
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ScriptedStream stream(bytes);
    stream.shortReads = 7;
    Mp4StreamReader reader(stream.Reader());
    std::vector<uint8_t> out(120, 0xEE);
    EXPECT_EQ(reader.GetData(out.data(), 60), 60u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 60, bytes.begin()));
    EXPECT_EQ(reader.GetData(out.data(), 60), 40u);  // the end of the stream ends the read
    EXPECT_FALSE(reader.HostFailed());

    ScriptedStream failing(bytes);
    failing.shortReads = 7;
    failing.failRead = 2;  // after 14 bytes have arrived
    Mp4StreamReader failingReader(failing.Reader());
    EXPECT_EQ(failingReader.GetData(out.data(), 60), static_cast<unsigned int>(-1));
    EXPECT_TRUE(failingReader.HostFailed());
}

// A host that claims more bytes than its stream holds at the end: what lies past the
// size was never read, so a block there fails as it does over an honest stream, and a
// read of the last bytes counts only them.
TEST(HostFaults, BytesClaimedPastTheEndAreNeverDelivered) {
    std::vector<uint8_t> file = ReadTestFile("faststart.mp4");  // the movie header first
    ASSERT_GT(file.size(), 4000u);
    file.resize(file.size() - 3000);  // the last samples lie past the end
    const std::vector<Block> honest = CleanBlocks(file);
    ASSERT_TRUE(std::any_of(honest.begin(), honest.end(), [](const Block& b) { return !b.ok; }));
    for (unsigned int claim : {1u, 848u, 70000u}) {
        SCOPED_TRACE(claim);
        ScriptedStream stream(file);
        stream.claimExtra = claim;
        void* handle = Open(stream);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(Deliver(handle) == honest);
        DemuxDestroy(handle);
    }

    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    ScriptedStream lying(bytes);
    lying.claimExtra = 848;
    Mp4StreamReader reader(lying.Reader());
    std::vector<uint8_t> out(848, 0xEE);
    reader.SetPos(96);
    EXPECT_EQ(reader.GetData(out.data(), 848), 4u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4, bytes.begin() + 96));
    EXPECT_TRUE(std::all_of(out.begin() + 4, out.end(), [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(reader.GetByte(), 0u);  // past the end
    reader.SetPos(98);
    EXPECT_EQ(reader.GetBe32(), 0x63640000u);  // the two bytes that are there, then zeros
    EXPECT_FALSE(reader.HostFailed());
}
