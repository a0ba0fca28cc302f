// Inputs of at most 1 MiB built to amplify work (tests/support/hostile_inputs.h), each
// opened, probed and delivered as a host would: every block in file order, then every
// track by itself, with the facts a tool shows (every chapter and edit) and each track's
// codec configuration, asked for twice. Reports the time, the peak of live heap bytes and the blocks, and
// fails a case that passes its bounds: 1 s, 64 MiB + 32 x the file's size (plus the
// inflation limit where compressed headers are inflated), one block per byte. The
// command-line host's listings of the same inputs are held to the same bounds, measured
// as the peak resident memory of the whole process.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "boxes/limits.h"
#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/file_probe.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/hostile_inputs.h"

// Live heap bytes, counted while a measurement runs.
namespace heap {
// On only while a measured call runs. Blocks taken earlier but freed inside that window still
// lower live, so only differences from a starting value mean anything, and the type is signed.
std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void* Take(size_t size) {
    // malloc(0) may return null, which would look like exhaustion; operator new must return a real
    // pointer.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) {
        // Counts the usable size, not the requested one, because Give has only the pointer and
        // must subtract the same amount.
        long long now = live += static_cast<long long>(malloc_usable_size(p));
        long long seen = peak.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once this thread stores its value or
        // another has published one at least as high.
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    return p;
}
void Give(void* p) {
    if (!p) return;
    // The size has to be read before free, while the block is still valid.
    if (counting.load(std::memory_order_relaxed)) live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
}  // namespace heap

// These replace the operators for the whole program. Each form of delete below must lead to Give,
// since the memory comes from malloc.
void* operator new(size_t size) { return heap::Take(size); }
void* operator new[](size_t size) { return heap::Take(size); }
// An exception leaving a noexcept function would terminate the program, so failure becomes null.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return heap::Take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return heap::Take(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { heap::Give(p); }
void operator delete[](void* p) noexcept { heap::Give(p); }
void operator delete(void* p, size_t) noexcept { heap::Give(p); }
void operator delete[](void* p, size_t) noexcept { heap::Give(p); }

namespace {

const size_t kInputBytes = 1u << 20;

struct Cost {
    long long walkBlocks = 0;
    long long trackBlocks = 0;  // the most any one track delivered by itself
};

// Requests past this many blocks stop: a case that gets there has failed its bound.
long long BlockCap(size_t bytes) { return 2 * static_cast<long long>(bytes) + 1; }

// Takes the block by value, leaving the caller's request unchanged. ID and type are restored after
// each delivery, so whatever the call wrote there cannot redirect the next request.
long long Pull(void* handle, MEDIA_BLOCK block, STREAM_GET_FLAG flag, long long cap) {
    long long blocks = 0;
    const unsigned int id = block.dwStreamID;
    const unsigned int type = block.dwStreamType;
    while (blocks < cap && DemuxGetBlock(handle, &block, flag)) {
        ++blocks;
        block.dwStreamID = id;
        block.dwStreamType = type;
    }
    return blocks;
}

Cost OpenProbeDeliver(const std::vector<uint8_t>& bytes) {
    Cost cost;
    host::MemoryStream stream(bytes.data(), bytes.size());
    if (MEDIA_FILE_INFO* info = GetFileInfo(stream.Reader())) MFIRelease(info);
    host::MemoryStream demuxStream(bytes.data(), bytes.size());
    void* handle = DemuxCreate(demuxStream.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    if (!handle) return cost;
    std::vector<unsigned char> buffer(static_cast<size_t>(std::max(DemuxGetMaxBlockSize(handle), 0)) + 1);
    MEDIA_BLOCK block{};
    block.pData = buffer.data();
    const long long cap = BlockCap(bytes.size());
    cost.walkBlocks = Pull(handle, block, STREAM_GET_ANY, cap);

    Mp4Context* context = static_cast<Mp4Demux*>(handle)->GetContext();
    MP4_FILE_FACTS facts{};
    if (Mp4GetFileFacts(handle, &facts)) {
        MP4_CHAPTER chapter{};
        for (unsigned int c = 0; c < facts.nChapterCount; ++c) Mp4GetChapter(handle, c, &chapter);
        MP4_EVENT_MESSAGE message{};
        message.cbSize = sizeof(message);
        for (unsigned int m = 0; Mp4GetEventMessage(handle, m, &message); ++m) {
        }
    }
    for (int i = 0; context && i < context->GetTrackCount(); ++i) {
        const Mp4Context::TRACK* track = context->GetTrackByIndex(i);
        MP4_EDIT edit{};
        for (unsigned int e = 0; Mp4GetEdit(handle, track->m_nTrackID, e, &edit); ++e) {
        }
        MP4_TIMED_TRACK_FACTS timed{};
        timed.cbSize = sizeof(timed);
        Mp4GetTimedTrackFacts(handle, track->m_nTrackID, &timed);
        for (int ask = 0; ask < 2; ++ask) FreeExtraData(DemuxGetExtraData(handle, track->m_nTrackID));
        DemuxSeek(handle, 0, 0, track->m_nTrackID);
        block.dwStreamID = track->m_nTrackID;
        block.dwStreamType = track->m_dwHandler == FourCC("soun") ? AV_STREAM_TYPE_AUDIO : AV_STREAM_TYPE_VIDEO;
        cost.trackBlocks = std::max(cost.trackBlocks, Pull(handle, block, STREAM_GET_BY_ID, cap));
    }
    DemuxDestroy(handle);
    return cost;
}

void BM_Hostile(benchmark::State& state, const hostile::Input& input) {
    const std::vector<uint8_t> bytes = input.build(kInputBytes);
    const long long size = static_cast<long long>(bytes.size());
    long long heapBound = 64LL * 1024 * 1024 + 32 * size;
    if (std::string(input.name).find("compressed") != std::string::npos) heapBound += kMaxInflatedMovieHeader;
    Cost cost;
    double slowest = 0;
    long long peak = 0;
    for (auto _ : state) {
        heap::peak = heap::live.load();
        const long long start = heap::live.load();
        heap::counting = true;
        const auto began = std::chrono::steady_clock::now();
        cost = OpenProbeDeliver(bytes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        heap::counting = false;
        slowest = std::max(slowest, seconds);
        peak = std::max(peak, heap::peak.load() - start);
    }
    state.counters["file_KiB"] = static_cast<double>(size) / 1024;
    state.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["heap_bound_MiB"] = static_cast<double>(heapBound) / (1 << 20);
    state.counters["walk_blocks"] = static_cast<double>(cost.walkBlocks);
    state.counters["track_blocks"] = static_cast<double>(cost.trackBlocks);
    std::string over;
    if (slowest > 1.0) over += " time " + std::to_string(slowest) + " s;";
    if (peak > heapBound) over += " heap " + std::to_string(peak >> 20) + " MiB;";
    if (cost.walkBlocks > size || cost.trackBlocks > size) over += " more blocks than bytes;";
    if (!over.empty()) state.SkipWithError(("over its bounds:" + over).c_str());
}

#if defined(MP4DEMUX_TOOL) && defined(PEAK_RSS)
// The command-line host's subcommands that go through every box or block of a file.
const char* const kToolRuns[] = {"boxes --json", "boxes", "info", "info --json", "packets --summary", "report -o -"};

// Runs the tool on `path` through the launcher; its peak resident bytes, -1 on a failure.
long long ToolPeakBytes(const std::string& command, const std::string& path) {
    std::string line = std::string(PEAK_RSS) + " " + MP4DEMUX_TOOL + " " + command + " '" + path + "'";
    FILE* launcher = popen(line.c_str(), "r");
    if (!launcher) return -1;
    long long kib = -1;
    if (std::fscanf(launcher, "%lld", &kib) != 1) kib = -1;
    const int status = pclose(launcher);
    // The tool's own status (3 for a file cut short) is not the measurement's concern.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return -1;
    return kib < 0 ? -1 : kib * 1024;
}

// The whole process is measured, so the bound holds the program and its libraries too.
void BM_HostileTool(benchmark::State& state, const hostile::Input& input, const char* command) {
    const std::vector<uint8_t> bytes = input.build(kInputBytes);
    const long long size = static_cast<long long>(bytes.size());
    char path[] = "/tmp/hostile_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        if (fd >= 0) close(fd);
        state.SkipWithError("cannot write the input");
        return;
    }
    close(fd);
    long long bound = 64LL * 1024 * 1024 + 32 * size;
    // As in process: a compressed movie header may inflate to the documented limit.
    if (std::string(input.name).find("compressed") != std::string::npos) bound += kMaxInflatedMovieHeader;
    double slowest = 0;
    long long peak = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        const long long bytesHeld = ToolPeakBytes(command, path);
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
        if (bytesHeld < 0) {
            state.SkipWithError("the tool did not run");
            break;
        }
        peak = std::max(peak, bytesHeld);
    }
    std::remove(path);
    state.counters["file_KiB"] = static_cast<double>(size) / 1024;
    state.counters["peak_rss_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["bound_MiB"] = static_cast<double>(bound) / (1 << 20);
    std::string over;
    if (slowest > 1.0) over += " time " + std::to_string(slowest) + " s;";
    if (peak > bound) over += " memory " + std::to_string(peak >> 20) + " MiB;";
    if (!over.empty()) state.SkipWithError(("over its bounds:" + over).c_str());
}
#endif

const bool kRegistered = [] {
    for (const hostile::Input& input : hostile::Inputs()) {
        benchmark::RegisterBenchmark((std::string("BM_Hostile/") + input.name).c_str(),
                                     [&input](benchmark::State& s) { BM_Hostile(s, input); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
#if defined(MP4DEMUX_TOOL) && defined(PEAK_RSS)
        for (const char* command : kToolRuns)
            benchmark::RegisterBenchmark((std::string("BM_HostileTool/") + command + "/" + input.name).c_str(),
                                         [&input, command](benchmark::State& s) { BM_HostileTool(s, input, command); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(3);
#endif
    }
    return true;
}();

}  // namespace
