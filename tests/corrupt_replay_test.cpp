// Every input the fuzzers ever found a fault with is kept under tests/data/corrupt/ and
// driven again through each sequence a fuzz target runs: the demux host sequence, the
// probe, and both over a faulty stream whose faults the file's last bytes choose. Each
// must finish cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/drive_demux.h"
#include "fuzz/drive_probe.h"
#include "fuzz/fault_stream.h"

TEST(CorruptFiles, EachRegressionFileRunsCleanlyThroughEverySequence) {
    const std::filesystem::path folder = std::filesystem::path(TEST_DATA_DIR) / "corrupt";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::DriveDemux(bytes.data(), bytes.size());
        fuzzing::DriveProbe(bytes.data(), bytes.size());
        fuzzing::FaultyStream stream(bytes.data(), bytes.size());
        fuzzing::DriveDemux(stream.Reader());
        stream.Rewind();
        fuzzing::DriveProbe(stream.Reader());
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}
