// The host's streams serve single bytes on a shorter path than larger reads; mixed with
// seeks and block reads, across the file stream's buffer refills and at the end, every
// read must still hand out the file's bytes in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/streams.h"

namespace {

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

// Reads in the sizes given from the position given, as the plug-in does: byte fields
// between block copies. Returns the bytes delivered; stops at a short read.
template <class Stream>
std::vector<uint8_t> ReadPieces(Stream& stream, long long start, const std::vector<unsigned int>& sizes) {
    std::vector<uint8_t> out;
    stream.Seek(start, 0);
    for (unsigned int size : sizes) {
        std::vector<uint8_t> piece(size);
        int got = stream.Read(piece.data(), size);
        out.insert(out.end(), piece.begin(), piece.begin() + got);
        if (got < static_cast<int>(size)) break;
    }
    return out;
}

std::vector<unsigned int> MixedSizes() {
    std::vector<unsigned int> sizes;
    for (int i = 0; i < 400; ++i) sizes.push_back(i % 9 == 0 ? 700 + i : 1);
    return sizes;
}

template <class Stream>
void ExpectPiecesMatch(Stream& stream, const std::vector<uint8_t>& bytes) {
    const std::vector<unsigned int> sizes = MixedSizes();
    long long total = 0;
    for (unsigned int size : sizes) total += size;
    const long long size = static_cast<long long>(bytes.size());
    // Starts just before a 64 KB refill, in the middle and near the end.
    for (long long start : {0LL, 65536LL - 200, 100000LL, size - 150, size - 1, size}) {
        const long long end = std::min(size, start + total);
        const std::vector<uint8_t> expected(bytes.begin() + start, bytes.begin() + end);
        EXPECT_EQ(ReadPieces(stream, start, sizes), expected) << "from " << start;
        EXPECT_EQ(stream.Tell(), end);
    }
    unsigned char byte = 0xAA;
    stream.Seek(size, 0);
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    EXPECT_EQ(byte, 0xAA);
}

TEST(HostStreams, ByteReadsBetweenBlockReadsDeliverTheFileInOrder) {
    const std::vector<uint8_t> bytes = Pattern(200000);
    host::MemoryStream memory(bytes.data(), bytes.size());
    ExpectPiecesMatch(memory, bytes);

    std::string path = testing::TempDir() + "host_streams_test.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    std::string error;
    auto file = host::FileStream::Open(path, &error);
    ASSERT_NE(file, nullptr) << error;
    ExpectPiecesMatch(*file, bytes);
    std::remove(path.c_str());
}

}  // namespace
