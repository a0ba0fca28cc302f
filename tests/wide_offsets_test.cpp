// Media past 4 GiB: a fragmented file whose later fragments stand beyond 2^32 bytes, made
// by putting a 4 GiB free box (a hole in a sparse file, so it costs no disk) before its
// second fragment. Its movie box writes 32-bit chunk offsets; the merged fragments need
// 64-bit ones. Every block must be the one the file without the hole delivers, and that
// one is ffprobe's packet.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "demux/mp4_demux.h"
#include "host/streams.h"
#include "io/fourcc.h"
#include "support/ffprobe_oracle.h"

namespace {

const uint64_t kHole = 1ULL << 32;

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Offset of the `n`th (0-based) top-level box of `type`.
size_t TopLevelBox(const std::vector<uint8_t>& file, const char* type, int n) {
    for (size_t at = 0; at + 8 <= file.size();) {
        if (std::string(reinterpret_cast<const char*>(&file[at + 4]), 4) == type && n-- == 0) return at;
        uint32_t size = Be32(file, at);
        if (size < 8) break;
        at += size;
    }
    return 0;
}

struct Block {
    unsigned int track;
    long long time;
    std::vector<unsigned char> bytes;
};

// Every interleaved block, then every per-stream block of each sound track.
std::vector<Block> Deliver(const std::string& path) {
    std::vector<Block> out;
    std::string error;
    std::unique_ptr<host::FileStream> file = host::FileStream::Open(path, &error);
    EXPECT_TRUE(file) << error;
    if (!file) return out;
    Mp4Demux demux;
    EXPECT_TRUE(demux.Init(file->Reader(), DEMUX_STYLE_DEFAULT));
    EXPECT_TRUE(demux.ReadyToDemux());
    std::vector<unsigned char> buffer(static_cast<size_t>(demux.GetMaxBlockSize()));
    std::vector<unsigned int> sound;
    for (int i = 0; i < demux.GetContext()->GetTrackCount(); ++i)
        if (demux.GetContext()->GetTrackByIndex(i)->m_dwHandler == FourCC("soun"))
            sound.push_back(demux.GetContext()->GetTrackByIndex(i)->m_nTrackID);
    auto deliver = [&](STREAM_GET_FLAG flag, unsigned int track) {
        for (int guard = 0; guard < 10000; ++guard) {
            MEDIA_BLOCK block{};
            block.pData = buffer.data();
            block.dwStreamType = 3;
            block.dwStreamID = track;
            if (!demux.GetBlock(&block, flag)) break;
            out.push_back({block.dwStreamID, block.llTimeStamp,
                           std::vector<unsigned char>(buffer.begin(), buffer.begin() + block.nDataSize)});
        }
    };
    deliver(STREAM_GET_ANY, 0);
    for (unsigned int track : sound) deliver(STREAM_GET_BY_ID, track);
    return out;
}

TEST(WideOffsets, FragmentsPast4GiBDeliverTheirOwnBytes) {
    const std::string original = oracle::TestDataPath("fragmented_base_moof.mp4");
    std::vector<uint8_t> file;
    ASSERT_TRUE(oracle::ReadFileBytes(original, &file));
    const size_t split = TopLevelBox(file, "moof", 1);
    ASSERT_GT(split, 0u);

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("mp4demux-wide-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Removed however the test ends.
    struct Remover {
        fs::path path;
        ~Remover() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } remover{dir};
    const std::string sparse = (dir / "past_4gib.mp4").string();
    {
        std::ofstream out(sparse, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(split));
        // A free box with a 64-bit size: its 16-byte header, then the hole.
        const uint64_t boxSize = kHole + 16;
        unsigned char header[16] = {0, 0, 0, 1, 'f', 'r', 'e', 'e'};
        for (int i = 0; i < 8; ++i) header[8 + i] = static_cast<unsigned char>(boxSize >> (56 - 8 * i));
        out.write(reinterpret_cast<const char*>(header), 16);
        out.seekp(static_cast<std::streamoff>(kHole), std::ios::cur);
        out.write(reinterpret_cast<const char*>(file.data() + split),
                  static_cast<std::streamsize>(file.size() - split));
        ASSERT_TRUE(out.good());
    }
    ASSERT_EQ(fs::file_size(sparse), file.size() + kHole + 16);

    const std::vector<Block> plain = Deliver(original);
    const std::vector<Block> wide = Deliver(sparse);

    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(wide.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_EQ(wide[i].track, plain[i].track);
        EXPECT_EQ(wide[i].time, plain[i].time);
        EXPECT_EQ(wide[i].bytes, plain[i].bytes);
    }

    // The blocks of the file without the hole are ffprobe's packets, in file order.
    oracle::Probe probe;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(original, &probe, &error)) << error;
    const size_t count = probe.PacketsUntilFirstTrackEnds();
    ASSERT_LE(count, plain.size());
    size_t beyond = 0;
    for (size_t i = 0; i < count; ++i) {
        const oracle::Packet& p = probe.packets[i];
        SCOPED_TRACE("packet " + std::to_string(i));
        EXPECT_EQ(plain[i].track, static_cast<unsigned int>(p.trackId));
        ASSERT_EQ(static_cast<int64_t>(plain[i].bytes.size()), p.size);
        EXPECT_EQ(oracle::Adler32(plain[i].bytes.data(), plain[i].bytes.size()), p.adler32);
        if (static_cast<size_t>(p.pos) > split) ++beyond;
    }
    EXPECT_GT(beyond, 10u);  // many blocks came from past 4 GiB
}

}  // namespace
