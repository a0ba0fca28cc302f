// The stream reader's read-ahead: small reads and blocks that follow one another share
// one seek and one read of the host's stream, large blocks go straight into the
// caller's memory, and nothing depends on where the host's stream stands between the
// host's calls into the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/media_info.h"
#include "info/file_probe.h"
#include "io/fourcc.h"
#include "io/mm_stream_reader.h"
#include "plugin/entry_points.h"
#include "support/hostile_inputs.h"
#include "support/movie_builder.h"

namespace {

using boxtest::Bytes;
using boxtest::MovieTrack;

// Memory behind the host callbacks that notes every call.
class CountingStream {
public:
    explicit CountingStream(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    struct Read {
        const void* buffer;
        unsigned int count;
    };
    std::vector<Read> reads;
    long long seeks = 0;
    long long sizes = 0;  // calls of the size callback
    long long pos = 0;

    STREAM_READER Reader() {
        STREAM_READER reader{};
        reader.hStream = this;
        reader.pfnRead = [](void* h, void* buffer, unsigned int count) { return Self(h)->DoRead(buffer, count); };
        reader.pfnSeek = [](void* h, long long offset, int origin) {
            CountingStream* s = Self(h);
            ++s->seeks;
            const long long target = origin == 0 ? offset : s->pos + offset;
            if (target < 0) return -1;
            s->pos = target;
            return 0;
        };
        reader.pfnTell = [](void* h) { return Self(h)->pos; };
        reader.pfnGetSize = [](void* h) {
            ++Self(h)->sizes;
            return static_cast<long long>(Self(h)->m_bytes.size());
        };
        return reader;
    }
    void Forget() {
        reads.clear();
        seeks = 0;
        sizes = 0;
    }
    // Another file behind the same handle, as a host that reuses its stream object.
    void Replace(std::vector<uint8_t> bytes) { m_bytes = std::move(bytes); }
    long long BytesRead() const {
        long long total = 0;
        for (const Read& read : reads) total += read.count;
        return total;
    }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    static CountingStream* Self(void* h) { return static_cast<CountingStream*>(h); }
    int DoRead(void* buffer, unsigned int count) {
        reads.push_back({buffer, count});
        if (pos >= static_cast<long long>(m_bytes.size())) return 0;
        const size_t n = std::min<size_t>(m_bytes.size() - static_cast<size_t>(pos), count);
        std::memcpy(buffer, m_bytes.data() + pos, n);
        pos += static_cast<long long>(n);
        return static_cast<int>(n);
    }
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> Pattern(size_t count) {
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    return bytes;
}

unsigned int Be32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<unsigned int>(b[at]) << 24 | static_cast<unsigned int>(b[at + 1]) << 16 |
           static_cast<unsigned int>(b[at + 2]) << 8 | b[at + 3];
}

constexpr unsigned int kReadAhead = Mp4StreamReader::kReadAheadBytes;

// Two tracks in alternating chunks of one sample each: 300-byte frames and 100-byte
// sound frames, about 800 KB of media.
Bytes InterleavedMovie(int pairs, uint32_t soundTimescale = 30) {
    std::vector<uint32_t> video, sound;
    for (int i = 0; i < pairs; ++i) {
        video.push_back(boxtest::MdatAt(static_cast<uint32_t>(i) * 400));
        sound.push_back(boxtest::MdatAt(static_cast<uint32_t>(i) * 400 + 300));
    }
    MovieTrack v = boxtest::OnePerChunk(1, "vide", "avc1", video, 300);
    MovieTrack s = boxtest::OnePerChunk(2, "soun", "mp4a", sound, 100);
    s.timescale = soundTimescale;
    return boxtest::Mp4File(Pattern(static_cast<size_t>(pairs) * 400), boxtest::Moov({v, s}));
}

struct Delivered {
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<long long> times;
    long long bytes = 0;
};

// Every block the handle gives with `flag` for stream `id` (0: interleaved); `between`
// runs before each request.
template <class Between>
Delivered DeliverAll(void* handle, STREAM_GET_FLAG flag, unsigned int id, unsigned int type, Between between) {
    Delivered out;
    std::vector<unsigned char> buffer(static_cast<size_t>(DemuxGetMaxBlockSize(handle)) + 1);
    for (;;) {
        between();
        MEDIA_BLOCK block{};
        block.pData = buffer.data();
        block.dwStreamID = id;
        block.dwStreamType = type;
        if (!DemuxGetBlock(handle, &block, flag)) break;
        out.blocks.emplace_back(block.pData + block.nDataOffset, block.pData + block.nDataOffset + block.nDataSize);
        out.times.push_back(block.llTimeStamp);
        out.bytes += block.nDataSize;
    }
    return out;
}

void* Open(CountingStream& stream) {
    return DemuxCreate(stream.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
}

}  // namespace

TEST(ReadAhead, SmallReadsShareOneHostReadPerBuffer) {
    const std::vector<uint8_t> bytes = Pattern(16 * kReadAhead);
    CountingStream stream(bytes);
    Mp4StreamReader reader(stream.Reader());
    std::vector<uint8_t> got;
    unsigned char piece[100];
    for (;;) {
        const unsigned int n = reader.GetData(piece, sizeof(piece));
        got.insert(got.end(), piece, piece + n);
        if (n < sizeof(piece)) break;
    }
    EXPECT_TRUE(got == bytes);
    // 16 buffers, and one more read that finds the end.
    EXPECT_EQ(stream.reads.size(), 17u);
    EXPECT_EQ(stream.seeks, 17);
    for (const auto& read : stream.reads) EXPECT_EQ(read.count, kReadAhead);
}

TEST(ReadAhead, LargeReadsGoStraightIntoTheCallersMemory) {
    const std::vector<uint8_t> bytes = Pattern(4 * kReadAhead);
    CountingStream stream(bytes);
    Mp4StreamReader reader(stream.Reader());
    EXPECT_EQ(reader.GetBe32(), Be32At(bytes, 0));
    stream.Forget();
    // The part the buffer holds is copied; the rest is read into the caller's memory.
    std::vector<uint8_t> out(2 * kReadAhead);
    ASSERT_EQ(reader.GetData(out.data(), static_cast<unsigned int>(out.size())), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 4));
    ASSERT_EQ(stream.reads.size(), 1u);
    EXPECT_EQ(stream.reads[0].buffer, out.data() + kReadAhead - 4);
    EXPECT_EQ(stream.reads[0].count, kReadAhead + 4);
}

TEST(ReadAhead, FieldsAcrossTheBufferEndReadWhole) {
    const std::vector<uint8_t> bytes = Pattern(3 * kReadAhead);
    CountingStream stream(bytes);
    Mp4StreamReader reader(stream.Reader());
    EXPECT_EQ(reader.GetByte(), bytes[0]);
    reader.SetPos(kReadAhead - 2);
    EXPECT_EQ(reader.GetBe32(), Be32At(bytes, kReadAhead - 2));
    reader.SetPos(2 * kReadAhead - 3);
    const unsigned long long wide = reader.GetBe64();
    EXPECT_EQ(wide >> 32, Be32At(bytes, 2 * kReadAhead - 3));
    EXPECT_EQ(wide & 0xFFFFFFFFu, Be32At(bytes, 2 * kReadAhead + 1));
    EXPECT_EQ(reader.GetPos(), 2 * kReadAhead + 5);
    // A field cut off by the end keeps the bytes that are there.
    reader.SetPos(3 * kReadAhead - 2);
    EXPECT_EQ(reader.GetBe32(), (Be32At(bytes, 3 * kReadAhead - 4) & 0xFFFFu) << 16);
    EXPECT_EQ(reader.GetPos(), 3 * kReadAhead);
}

// One track of a file with many: its small blocks lie a few KB apart. Once delivery
// starts, refills that blocks use sparsely grow, so the host is asked a few times for
// the whole walk instead of once per 64 KiB; the blocks are the same.
TEST(ReadAhead, SparseBlocksGrowTheRefill) {
    const std::vector<uint8_t> bytes = Pattern(128 * kReadAhead);
    for (const bool grow : {false, true}) {
        SCOPED_TRACE(grow);
        CountingStream stream(bytes);
        Mp4StreamReader reader(stream.Reader());
        if (grow) reader.GrowOnSparseUse();
        unsigned char block[300];
        for (size_t at = 0; at + sizeof(block) <= bytes.size(); at += 4000) {
            reader.SetPos(static_cast<long long>(at));
            ASSERT_EQ(reader.ReadBlock(block, sizeof(block)), sizeof(block));
            ASSERT_TRUE(std::equal(block, block + sizeof(block), bytes.begin() + static_cast<long>(at))) << at;
        }
        if (grow) {
            EXPECT_LE(stream.reads.size(), 9u);
            for (const auto& read : stream.reads) EXPECT_LE(read.count, Mp4StreamReader::kMostReadAheadBytes);
        } else {
            EXPECT_GE(stream.reads.size(), 100u);
        }
        EXPECT_LE(stream.BytesRead(), static_cast<long long>(bytes.size()) + Mp4StreamReader::kMostReadAheadBytes);
    }
}

// The host may use its stream for something else between its calls into the library:
// every refill seeks to the reader's own position first.
TEST(ReadAhead, TheHostMayMoveItsStreamBetweenReads) {
    const std::vector<uint8_t> bytes = Pattern(3 * kReadAhead);
    CountingStream stream(bytes);
    STREAM_READER record = stream.Reader();
    Mp4StreamReader reader(record);
    unsigned char scratch[16];
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4093) {
        reader.SetPos(static_cast<long long>(at));
        EXPECT_EQ(reader.GetBe32(), Be32At(bytes, at)) << at;
        record.pfnSeek(record.hStream, static_cast<long long>((at * 31) % bytes.size()), 0);
        record.pfnRead(record.hStream, scratch, sizeof(scratch));
    }
}

TEST(ReadAhead, DeliveryAsksTheHostRarely) {
    CountingStream stream(InterleavedMovie(2000).data());
    void* handle = Open(stream);
    ASSERT_TRUE(handle);
    // The whole file is opened from few large reads.
    EXPECT_LE(stream.reads.size(), 4u);
    for (const auto& read : stream.reads) EXPECT_GE(read.count, kReadAhead);

    struct Case {
        STREAM_GET_FLAG flag;
        unsigned int id, type;
        size_t blocks;
    };
    // The walk ends with the last frame, before the last sound frame.
    for (const Case& c : {Case{STREAM_GET_ANY, 0, 0, 3999}, Case{STREAM_GET_BY_ID, 1, AV_STREAM_TYPE_VIDEO, 2000},
                          Case{STREAM_GET_BY_ID, 2, AV_STREAM_TYPE_AUDIO, 2000}}) {
        SCOPED_TRACE(c.id);
        DemuxSeek(handle, 0, 0, 1);
        DemuxSeek(handle, 0, 0, 2);
        stream.Forget();
        const Delivered got = DeliverAll(handle, c.flag, c.id, c.type, [] {});
        EXPECT_EQ(got.blocks.size(), c.blocks);
        // The media (800,000 bytes) is 13 buffers; one more read finds the movie box.
        EXPECT_LE(stream.reads.size(), 15u);
        EXPECT_LE(stream.seeks * 20, static_cast<long long>(got.blocks.size()));
        for (const auto& read : stream.reads) EXPECT_GE(read.count, kReadAhead);
    }
    DemuxDestroy(handle);
}

TEST(ReadAhead, BlocksDoNotDependOnWhereTheHostLeftItsStream) {
    const Bytes file = InterleavedMovie(500);
    CountingStream clean(file.data());
    CountingStream shared(file.data());
    void* a = Open(clean);
    void* b = Open(shared);
    ASSERT_TRUE(a && b);
    STREAM_READER record = shared.Reader();
    long long step = 0;
    auto elsewhere = [&] {
        unsigned char scratch[64];
        record.pfnSeek(record.hStream, (++step * 7919) % static_cast<long long>(file.size()), 0);
        record.pfnRead(record.hStream, scratch, sizeof(scratch));
    };
    for (unsigned int id : {0u, 1u, 2u}) {
        SCOPED_TRACE(id);
        const STREAM_GET_FLAG flag = id ? STREAM_GET_BY_ID : STREAM_GET_ANY;
        const unsigned int type = id == 2 ? AV_STREAM_TYPE_AUDIO : id == 1 ? AV_STREAM_TYPE_VIDEO : 0;
        for (void* h : {a, b}) {
            DemuxSeek(h, 0, 0, 1);
            DemuxSeek(h, 0, 0, 2);
        }
        const Delivered want = DeliverAll(a, flag, id, type, [] {});
        const Delivered got = DeliverAll(b, flag, id, type, elsewhere);
        ASSERT_FALSE(want.blocks.empty());
        EXPECT_TRUE(got.blocks == want.blocks);
        EXPECT_TRUE(got.times == want.times);
    }
    DemuxDestroy(a);
    DemuxDestroy(b);
}

TEST(ReadAhead, TheCreateAfterAProbeReadsTheFileOnce) {
    // Hosts probe a file and then open it on the same stream: the open takes the probe's
    // parse, reads only the few bytes that tell one file from another, and delivers what
    // an open of its own delivers.
    const Bytes file = InterleavedMovie(2000);
    CountingStream probed(file.data());
    MEDIA_FILE_INFO* info = GetFileInfo(probed.Reader());
    ASSERT_TRUE(info);
    MFIRelease(info);
    const long long probeBytes = probed.BytesRead();
    probed.Forget();
    void* handle = Open(probed);
    ASSERT_TRUE(handle);
    EXPECT_LE(probed.BytesRead(), 3 * static_cast<long long>(kReadAhead));
    EXPECT_LT(probed.BytesRead(), probeBytes);
    EXPECT_EQ(probed.sizes, 1);

    CountingStream alone(file.data());
    void* fresh = Open(alone);
    ASSERT_TRUE(fresh);
    for (unsigned int id : {0u, 1u, 2u}) {
        SCOPED_TRACE(id);
        const STREAM_GET_FLAG flag = id ? STREAM_GET_BY_ID : STREAM_GET_ANY;
        const unsigned int type = id == 2 ? AV_STREAM_TYPE_AUDIO : id == 1 ? AV_STREAM_TYPE_VIDEO : 0;
        for (void* h : {handle, fresh}) {
            DemuxSeek(h, 0, 0, 1);
            DemuxSeek(h, 0, 0, 2);
        }
        const Delivered want = DeliverAll(fresh, flag, id, type, [] {});
        const Delivered got = DeliverAll(handle, flag, id, type, [] {});
        ASSERT_FALSE(want.blocks.empty());
        EXPECT_TRUE(got.blocks == want.blocks);
        EXPECT_TRUE(got.times == want.times);
    }
    DemuxDestroy(handle);
    DemuxDestroy(fresh);
}

TEST(ReadAhead, AProbedFileIsNeverHandedToAnother) {
    // The probe's parse goes only to an open of the same file through the same stream:
    // another file of the same size behind the same handle, another stream, or a probe
    // of another file in between make the open read the file itself.
    const Bytes first = InterleavedMovie(500, 30);
    const Bytes second = InterleavedMovie(500, 31);  // the sound's timescale differs
    ASSERT_EQ(first.size(), second.size());
    CountingStream reference(second.data());
    void* want = Open(reference);
    ASSERT_TRUE(want);
    const Delivered expected = DeliverAll(want, STREAM_GET_ANY, 0, 0, [] {});
    DemuxDestroy(want);

    struct Case {
        const char* what;
        bool sameStream, probeBetween;
    };
    for (const Case& c : {Case{"another file behind the handle", true, false}, Case{"another stream", false, false},
                          Case{"another probe in between", true, true}}) {
        SCOPED_TRACE(c.what);
        CountingStream stream(first.data());
        CountingStream other(second.data());
        MEDIA_FILE_INFO* info = GetFileInfo(stream.Reader());
        ASSERT_TRUE(info);
        MFIRelease(info);
        if (c.probeBetween) {
            CountingStream third(InterleavedMovie(10).data());
            info = GetFileInfo(third.Reader());
            ASSERT_TRUE(info);
            MFIRelease(info);
        }
        stream.Replace(second.data());
        void* handle = Open(c.sameStream ? stream : other);
        ASSERT_TRUE(handle);
        const Delivered got = DeliverAll(handle, STREAM_GET_ANY, 0, 0, [] {});
        EXPECT_TRUE(got.blocks == expected.blocks);
        EXPECT_TRUE(got.times == expected.times);
        DemuxDestroy(handle);
    }
}

TEST(ReadAhead, TheSizeIsAskedOncePerOpen) {
    // A file of many small fragments: the size callback (which some hosts answer by
    // seeking to the end) is asked once, not once per run or per read.
    CountingStream stream(hostile::BareRunFragments(256 * 1024));
    void* handle = Open(stream);
    ASSERT_TRUE(handle);
    EXPECT_EQ(stream.sizes, 1);
    stream.Forget();
    const Delivered got = DeliverAll(handle, STREAM_GET_ANY, 0, 0, [] {});
    EXPECT_FALSE(got.blocks.empty());
    EXPECT_EQ(stream.sizes, 0);
    DemuxDestroy(handle);
}
