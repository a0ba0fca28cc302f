// Compressed movie headers in real files: a fixture's `moov` is deflated by the test into
// `moov` -> `cmov` -> `dcom` ('zlib') + `cmvd`, with every media byte left where its chunk
// offsets point. The file must then deliver exactly the blocks of the original, in both
// delivery modes, and probe to the same record. Hostile variants (a compressed header
// inside its own inflated header, a file cut inside the compressed header) fail cleanly.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "boxes/mp4_context.h"
#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/file_probe.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "support/box_writer.h"
#include "support/ffprobe_oracle.h"

using boxtest::Bytes;

namespace {

using File = std::vector<uint8_t>;

uint32_t Be32(const File& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

struct TopBox {
    std::string type;
    size_t offset = 0, size = 0;
};

// The top-level boxes of a fixture (all of them have 32-bit sizes).
std::vector<TopBox> TopLevel(const File& file) {
    std::vector<TopBox> boxes;
    for (size_t at = 0; at + 8 <= file.size();) {
        TopBox box{std::string(reinterpret_cast<const char*>(&file[at + 4]), 4), at, Be32(file, at)};
        if (box.size < 8 || box.size > file.size() - at) break;
        boxes.push_back(box);
        at += box.size;
    }
    return boxes;
}

TopBox FindMoov(const File& file) {
    for (const TopBox& box : TopLevel(file))
        if (box.type == "moov") return box;
    ADD_FAILURE() << "no moov";
    return {};
}

File Deflate(const File& raw) {
    uLongf length = compressBound(raw.size());
    File out(length);
    EXPECT_EQ(compress(out.data(), &length, raw.data(), raw.size()), Z_OK);
    out.resize(length);
    return out;
}

// `moov` -> `cmov` -> `dcom` + `cmvd` holding the whole box `moov` deflated; `padTo`
// (when larger) adds a `free` child so the box has exactly that size.
File CompressedMoov(const File& moov, size_t padTo = 0) {
    const File compressed = Deflate(moov);
    Bytes out;
    out.Box("moov", [&](Bytes& m) {
        m.Box("cmov", [&](Bytes& c) {
            c.Box("dcom", [](Bytes& d) { d.Type("zlib"); });
            c.Box("cmvd", [&](Bytes& d) {
                d.U32(static_cast<uint32_t>(moov.size())).Raw(compressed.data(), compressed.size());
            });
        });
        if (padTo > 0) {
            size_t used = m.size() + 8;  // so far, plus the free box header
            EXPECT_LE(used, padTo);
            m.Box("free", [&](Bytes& f) { f.Zeros(padTo - used); });
        }
    });
    if (padTo > 0) {
        EXPECT_EQ(out.size(), padTo);
    }
    return out.data();
}

File Slice(const File& file, size_t offset, size_t size) {
    return File(file.begin() + offset, file.begin() + offset + size);
}

// Where the compressed header goes. Media bytes never move, so every chunk offset of
// the inflated header stays valid.
enum class Layout {
    kInPlace,        // replaces the moov, padded with a free child to the same size
    kAtEnd,          // the moov is the last box: replaced by the smaller compressed one
    kFreeThenAtEnd,  // the moov's bytes become a free box; the compressed moov is appended
};

File WithCompressedMoov(const File& file, Layout layout) {
    const TopBox moov = FindMoov(file);
    const File original = Slice(file, moov.offset, moov.size);
    File out(file.begin(), file.begin() + moov.offset);
    const File tail(file.begin() + moov.offset + moov.size, file.end());
    switch (layout) {
        case Layout::kInPlace: {
            File compressed = CompressedMoov(original, moov.size);
            out.insert(out.end(), compressed.begin(), compressed.end());
            out.insert(out.end(), tail.begin(), tail.end());
            break;
        }
        case Layout::kAtEnd: {
            EXPECT_TRUE(tail.empty()) << "the moov is not the last box";
            File compressed = CompressedMoov(original);
            out.insert(out.end(), compressed.begin(), compressed.end());
            break;
        }
        case Layout::kFreeThenAtEnd: {
            Bytes free;
            free.Box("free", [&](Bytes& f) { f.Zeros(moov.size - 8); });
            out.insert(out.end(), free.data().begin(), free.data().end());
            out.insert(out.end(), tail.begin(), tail.end());
            File compressed = CompressedMoov(original);
            out.insert(out.end(), compressed.begin(), compressed.end());
            break;
        }
    }
    return out;
}

// What a host sees of one block.
struct Block {
    unsigned int streamType = 0, streamID = 0, fourcc = 0;
    long long timeStamp = 0, timeStamp2 = 0;
    int size = 0;
    uint32_t adler32 = 0;

    bool operator==(const Block& o) const {
        return streamType == o.streamType && streamID == o.streamID && fourcc == o.fourcc && timeStamp == o.timeStamp &&
               timeStamp2 == o.timeStamp2 && size == o.size && adler32 == o.adler32;
    }
};

void PrintTo(const Block& b, std::ostream* os) {
    *os << "{type " << b.streamType << ", track " << b.streamID << ", fourcc 0x" << std::hex << b.fourcc << std::dec
        << ", time " << b.timeStamp << "/" << b.timeStamp2 << ", size " << b.size << ", adler32 0x" << std::hex
        << b.adler32 << std::dec << "}";
}

// Everything the demultiplexer delivers for one file: the interleaved walk, then each
// sound track through the per-stream path.
struct Delivery {
    bool opened = false;
    std::vector<std::pair<unsigned int, unsigned int>> tracks;  // track ID, handler
    std::vector<Block> interleaved;
    std::vector<std::vector<Block>> soundByTrack;
};

Delivery Deliver(const File& file) {
    const int kMaxBlocks = 100000;  // far above any fixture; ends a runaway walk
    Delivery out;
    host::MemoryStream stream(file.data(), file.size());
    void* handle = DemuxCreate(stream.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!handle) return out;
    out.opened = true;
    Mp4Context* context = static_cast<Mp4Demux*>(handle)->GetContext();
    for (int i = 0; context && i < context->GetTrackCount(); ++i) {
        Mp4Context::TRACK* track = context->GetTrackByIndex(i);
        out.tracks.emplace_back(track->m_nTrackID, track->m_dwHandler);
    }

    std::vector<unsigned char> buffer(static_cast<size_t>(DemuxGetMaxBlockSize(handle)));
    auto take = [&](const MEDIA_BLOCK& b) {
        return Block{b.dwStreamType,
                     b.dwStreamID,
                     b.dwFourCC,
                     b.llTimeStamp,
                     b.llTimeStamp2,
                     b.nDataSize,
                     oracle::Adler32(b.pData + b.nDataOffset, static_cast<size_t>(b.nDataSize))};
    };
    MEDIA_BLOCK block{};
    block.pData = buffer.data();
    for (int i = 0; i < kMaxBlocks && DemuxGetBlock(handle, &block, STREAM_GET_ANY); ++i)
        out.interleaved.push_back(take(block));

    for (const auto& track : out.tracks) {
        if (track.second != FourCC("soun")) continue;
        std::vector<Block> blocks;
        for (int i = 0; i < kMaxBlocks; ++i) {
            block = MEDIA_BLOCK{};
            block.pData = buffer.data();
            block.dwStreamType = AV_STREAM_TYPE_AUDIO;
            block.dwStreamID = track.first;
            if (!DemuxGetBlock(handle, &block, STREAM_GET_BY_ID)) break;
            blocks.push_back(take(block));
        }
        out.soundByTrack.push_back(blocks);
    }
    DemuxDestroy(handle);
    return out;
}

struct RecordGuard {
    MEDIA_FILE_INFO* info;
    ~RecordGuard() { MFIRelease(info); }
};

MEDIA_FILE_INFO* Probe(const File& file) {
    host::MemoryStream stream(file.data(), file.size());
    return GetFileInfo(stream.Reader());
}

void ExpectSameStream(const StreamInfo& a, const StreamInfo& b) {
    EXPECT_EQ(a.dwType, b.dwType);
    EXPECT_EQ(a.dwID, b.dwID);
    EXPECT_EQ(a.dwFourCC, b.dwFourCC);
    EXPECT_STREQ(a.szName, b.szName);
    EXPECT_STREQ(a.szDescription, b.szDescription);
    EXPECT_EQ(a.dbLength, b.dbLength);
    EXPECT_EQ(a.dwBitRate, b.dwBitRate);
    EXPECT_EQ(a.stVideo.nWidth, b.stVideo.nWidth);
    EXPECT_EQ(a.stVideo.nHeight, b.stVideo.nHeight);
    EXPECT_EQ(a.stVideo.dbFrameRate, b.stVideo.dbFrameRate);
    EXPECT_EQ(a.stVideo.nFrameCount, b.stVideo.nFrameCount);
    EXPECT_EQ(a.stVideo.nDepth, b.stVideo.nDepth);
    EXPECT_EQ(a.stAudio.nSampleRate, b.stAudio.nSampleRate);
    EXPECT_EQ(a.stAudio.nChannels, b.stAudio.nChannels);
    EXPECT_EQ(a.stAudio.nBitsPerSample, b.stAudio.nBitsPerSample);
    EXPECT_EQ(a.stAudio.nAvgBytesPerSec, b.stAudio.nAvgBytesPerSec);
    EXPECT_EQ(a.stAudio.dbLength, b.stAudio.dbLength);
    EXPECT_EQ(a.llStartPTS, b.llStartPTS);
    EXPECT_EQ(a.llPTSOffset, b.llPTSOffset);
}

// The probe records of two files with the same content; their bit rates agree only when
// the files have the same size, so the file's is checked against its own size.
void ExpectSameRecord(const MEDIA_FILE_INFO& a, const MEDIA_FILE_INFO& b, size_t sizeOfB) {
    EXPECT_EQ(a.dwFourCC, b.dwFourCC);
    EXPECT_STREQ(a.szFileName, b.szFileName);
    EXPECT_STREQ(a.szDescription, b.szDescription);
    for (int slot = 0; slot < MEDIA_META_COUNT; ++slot) EXPECT_STREQ(a.szMeta[slot], b.szMeta[slot]) << "slot " << slot;
    EXPECT_EQ(a.dbMediaLength, b.dbMediaLength);
    EXPECT_EQ(b.dwBitrate, static_cast<unsigned int>(static_cast<int>(double(sizeOfB) * 8 / b.dbMediaLength + 0.5)));
    ASSERT_EQ(a.nProgramCount, 1);
    ASSERT_EQ(b.nProgramCount, 1);
    const ProgramInfo& pa = a.pPrograms[0];
    const ProgramInfo& pb = b.pPrograms[0];
    EXPECT_EQ(pa.dbMediaLength, pb.dbMediaLength);
    EXPECT_EQ(pb.dwBitrate, b.dwBitrate);
    EXPECT_EQ(pa.dwTimeStampRefStreamID, pb.dwTimeStampRefStreamID);
    ASSERT_EQ(pa.nVideoCount, pb.nVideoCount);
    ASSERT_EQ(pa.nAudioCount, pb.nAudioCount);
    for (int i = 0; i < pa.nVideoCount; ++i) ExpectSameStream(pa.pVideo[i], pb.pVideo[i]);
    for (int i = 0; i < pa.nAudioCount; ++i) ExpectSameStream(pa.pAudio[i], pb.pAudio[i]);
}

File ReadFixture(const char* name) {
    File file;
    EXPECT_TRUE(oracle::ReadFileBytes(oracle::TestDataPath(name), &file)) << name;
    return file;
}

// The classic QuickTime layout: no `ftyp` (its bytes become a `free` box, so nothing
// moves); such a file is a QuickTime movie by its first box.
File WithoutFtyp(const File& file) {
    File out = file;
    EXPECT_EQ(TopLevel(file).at(0).type, "ftyp");
    std::copy_n("free", 4, out.begin() + 4);
    std::fill(out.begin() + 8, out.begin() + TopLevel(file).at(0).size, 0);
    return out;
}

struct Case {
    const char* fixture;
    Layout layout;
    const char* topLevel;  // of the compressed file
    bool withoutFtyp = false;
};

const Case kCases[] = {
    {"h264_aac.mp4", Layout::kAtEnd, "ftyp free mdat moov"},
    {"pcm.mov", Layout::kAtEnd, "ftyp wide mdat moov"},
    {"metadata.mov", Layout::kAtEnd, "ftyp wide mdat moov"},
    {"metadata.mp4", Layout::kAtEnd, "ftyp free mdat moov"},
    {"faststart.mp4", Layout::kInPlace, "ftyp moov free mdat"},
    {"faststart.mp4", Layout::kFreeThenAtEnd, "ftyp free free mdat moov"},
    {"ilst_unicode.mp4", Layout::kInPlace, "ftyp moov free mdat"},
    {"bframes.mp4", Layout::kAtEnd, "ftyp free mdat moov"},
    {"itsoffset.mp4", Layout::kAtEnd, "ftyp free mdat moov"},
    {"pcm.mov", Layout::kAtEnd, "free wide mdat moov", true},
    {"metadata.mov", Layout::kInPlace, "free wide mdat moov", true},
};

std::string TopLevelTypes(const File& file) {
    std::string types;
    for (const TopBox& box : TopLevel(file)) types += (types.empty() ? "" : " ") + box.type;
    return types;
}

}  // namespace

TEST(CompressedMovieFiles, DeliverAndProbeExactlyAsTheOriginal) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.fixture) + " layout " + std::to_string(static_cast<int>(c.layout)));
        const File original = c.withoutFtyp ? WithoutFtyp(ReadFixture(c.fixture)) : ReadFixture(c.fixture);
        const File compressed = WithCompressedMoov(original, c.layout);
        ASSERT_EQ(TopLevelTypes(compressed), c.topLevel);
        if (c.layout == Layout::kAtEnd) {
            EXPECT_LT(compressed.size(), original.size());
        }

        const Delivery expected = Deliver(original);
        const Delivery got = Deliver(compressed);
        ASSERT_TRUE(expected.opened);
        ASSERT_TRUE(got.opened);
        EXPECT_EQ(got.tracks, expected.tracks);
        ASSERT_FALSE(expected.interleaved.empty());
        EXPECT_EQ(got.interleaved, expected.interleaved);
        ASSERT_FALSE(expected.soundByTrack.empty());
        ASSERT_EQ(got.soundByTrack.size(), expected.soundByTrack.size());
        for (size_t i = 0; i < expected.soundByTrack.size(); ++i) {
            EXPECT_FALSE(expected.soundByTrack[i].empty());
            EXPECT_EQ(got.soundByTrack[i], expected.soundByTrack[i]) << "sound track " << i;
        }

        RecordGuard a{Probe(original)};
        RecordGuard b{Probe(compressed)};
        ASSERT_NE(a.info, nullptr);
        ASSERT_NE(b.info, nullptr);
        ExpectSameRecord(*a.info, *b.info, compressed.size());
        if (c.withoutFtyp) {
            // Still a QuickTime movie, as with its `qt  ` brand.
            RecordGuard branded{Probe(ReadFixture(c.fixture))};
            ASSERT_NE(branded.info, nullptr);
            EXPECT_EQ(b.info->dwFourCC, branded.info->dwFourCC);
            EXPECT_STREQ(b.info->szFileName, branded.info->szFileName);
        }
    }
}

TEST(CompressedMovieFiles, InterleavedBlocksMatchTheOracle) {
    // Sizes and hashes against ffprobe, not only against the library's own reading of the
    // uncompressed file (one sample per packet: no PCM here).
    for (const char* name : {"h264_aac.mp4", "faststart.mp4", "metadata.mp4"}) {
        SCOPED_TRACE(name);
        oracle::Probe probe;
        std::string error;
        ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath(name), &probe, &error)) << error;
        const File compressed = WithCompressedMoov(ReadFixture(name), Layout::kInPlace);
        const Delivery got = Deliver(compressed);
        ASSERT_TRUE(got.opened);
        ASSERT_EQ(got.interleaved.size(), probe.PacketsUntilFirstTrackEnds());
        for (size_t i = 0; i < got.interleaved.size(); ++i) {
            const oracle::Packet& p = probe.packets[i];
            EXPECT_EQ(got.interleaved[i].streamID, unsigned(p.trackId)) << "block " << i;
            EXPECT_EQ(got.interleaved[i].size, p.size) << "block " << i;
            EXPECT_EQ(got.interleaved[i].adler32, p.adler32) << "block " << i;
        }
    }
}

TEST(CompressedMovieFiles, CompressedMetadataReachesTheProbe) {
    const File compressed = WithCompressedMoov(ReadFixture("metadata.mov"), Layout::kAtEnd);
    RecordGuard record{Probe(compressed)};
    ASSERT_NE(record.info, nullptr);
    EXPECT_STREQ(record.info->szMeta[MEDIA_META_TITLE], L"Test Title");
    EXPECT_STREQ(record.info->szMeta[MEDIA_META_ARTIST], L"Test Artist");
    EXPECT_STREQ(record.info->szMeta[MEDIA_META_GENRE], L"Testing");
}

// A compressed header whose inflated moov holds another compressed header: the nesting
// stops after one level. A nested cmov after the tracks leaves a file that reads as the
// original; one before them leaves the inflated header without tracks, and the file
// does not open. Either way nothing is inflated a second time.
TEST(CompressedMovieFiles, CompressedHeaderInsideItsOwnInflatedHeaderStopsAtOneLevel) {
    const File original = ReadFixture("h264_aac.mp4");
    const TopBox moov = FindMoov(original);
    ASSERT_EQ(moov.offset + moov.size, original.size());
    const File moovBox = Slice(original, moov.offset, moov.size);
    const File children(moovBox.begin() + 8, moovBox.end());
    const File nested = CompressedMoov(moovBox);  // a whole moov box holding a cmov
    const File nestedCmov(nested.begin() + 8, nested.end());

    const Delivery expected = Deliver(original);
    for (bool nestedFirst : {false, true}) {
        SCOPED_TRACE(nestedFirst ? "nested cmov before the tracks" : "nested cmov after the tracks");
        Bytes inner;
        inner.Box("moov", [&](Bytes& m) {
            if (nestedFirst) m.Raw(nestedCmov.data(), nestedCmov.size());
            m.Raw(children.data(), children.size());
            if (!nestedFirst) m.Raw(nestedCmov.data(), nestedCmov.size());
        });
        File file(original.begin(), original.begin() + moov.offset);
        File outer = CompressedMoov(inner.data());
        file.insert(file.end(), outer.begin(), outer.end());

        const Delivery got = Deliver(file);
        RecordGuard record{Probe(file)};
        if (nestedFirst) {
            EXPECT_FALSE(got.opened);
            EXPECT_EQ(record.info, nullptr);
        } else {
            ASSERT_TRUE(got.opened);
            EXPECT_EQ(got.tracks, expected.tracks);
            EXPECT_EQ(got.interleaved, expected.interleaved);
            EXPECT_EQ(got.soundByTrack, expected.soundByTrack);
            ASSERT_NE(record.info, nullptr);
            EXPECT_EQ(record.info->pPrograms[0].nVideoCount, 1);
            EXPECT_EQ(record.info->pPrograms[0].nAudioCount, 1);
        }
    }
}

TEST(CompressedMovieFiles, FileCutInsideTheCompressedHeaderDoesNotOpen) {
    const File original = ReadFixture("pcm.mov");
    const File compressed = WithCompressedMoov(original, Layout::kAtEnd);
    const TopBox moov = FindMoov(compressed);
    // Cut in the moov header, in the cmov and dcom headers, at the inflated size, inside
    // the zlib stream and one byte before the end.
    const size_t cuts[] = {moov.offset + 4,      moov.offset + 12, moov.offset + 20,
                           moov.offset + 36,     moov.offset + 40, moov.offset + moov.size / 2,
                           compressed.size() - 1};
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const File file(compressed.begin(), compressed.begin() + cut);
        EXPECT_FALSE(Deliver(file).opened);
        RecordGuard record{Probe(file)};
        EXPECT_EQ(record.info, nullptr);
    }
}

TEST(CompressedMovieFiles, CutZlibStreamInAWellFramedBoxDoesNotOpen) {
    // The box sizes agree with the bytes present, but the stream lacks its end.
    const File original = ReadFixture("h264_aac.mp4");
    const TopBox moov = FindMoov(original);
    const File moovBox = Slice(original, moov.offset, moov.size);
    File compressed = Deflate(moovBox);
    compressed.resize(compressed.size() - 8);
    Bytes box;
    box.Box("moov", [&](Bytes& m) {
        m.Box("cmov", [&](Bytes& c) {
            c.Box("dcom", [](Bytes& d) { d.Type("zlib"); });
            c.Box("cmvd", [&](Bytes& d) {
                d.U32(static_cast<uint32_t>(moovBox.size())).Raw(compressed.data(), compressed.size());
            });
        });
    });
    File file(original.begin(), original.begin() + moov.offset);
    file.insert(file.end(), box.data().begin(), box.data().end());
    EXPECT_FALSE(Deliver(file).opened);
    RecordGuard record{Probe(file)};
    EXPECT_EQ(record.info, nullptr);
}
