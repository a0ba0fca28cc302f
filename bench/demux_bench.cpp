// Micro-benchmarks of the demultiplexer's hot paths on whole files built in memory
// (bench/synthetic_movie.h): opening the movie header, merging fragments, the
// interleaved walk, per-stream delivery, the sound index and seeking. Costs per
// sample are reported as counters ("per_sample" in seconds).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "boxes/moov.h"
#include "boxes/mp4_context.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "demux/mp4_demux.h"
#include "demux/sample_walk.h"
#include "host/streams.h"
#include "io/mm_stream_reader.h"
#include "synthetic_movie.h"

namespace {

using bench::Movie;
using bench::MovieSpec;

enum Kind { kConstantRate, kVariableRate, kFragmented, kPcm };
const char* const kKindNames[] = {"constant", "vfr", "fragmented", "pcm"};
const int kVideoID = 1;
const int kSoundID = 2;

MovieSpec Spec(int kind, int seconds) {
    MovieSpec spec;
    spec.seconds = seconds;
    spec.variableRate = kind == kVariableRate;
    spec.fragmented = kind == kFragmented;
    spec.pcm = kind == kPcm;
    return spec;
}

// Building an hour-long movie takes a while: each is built once per run.
const Movie& CachedMovie(int kind, int seconds) {
    static std::map<std::pair<int, int>, std::unique_ptr<Movie>> movies;
    auto& slot = movies[{kind, seconds}];
    if (!slot) slot = std::make_unique<Movie>(bench::BuildMovie(Spec(kind, seconds)));
    return *slot;
}

// One hour of each kind, except PCM: ten minutes are 106 MB already.
int DefaultSeconds(int kind) { return kind == kPcm ? 600 : 3600; }

// A demux instance opened and made ready on a movie in memory, with a host buffer of
// the maximum block size.
struct OpenedDemux {
    explicit OpenedDemux(const Movie& movie) : stream(movie.bytes.data(), movie.bytes.size()) {
        if (!demux.Init(stream.Reader(), DEMUX_STYLE_DEFAULT) || !demux.ReadyToDemux())
            throw std::runtime_error("the movie does not open");
        buffer.resize(static_cast<size_t>(std::max(demux.GetMaxBlockSize(), 1)));
    }

    // Blocks delivered until the walk (or the one stream) ends; bytes add up in *bytes.
    long long DeliverAll(STREAM_GET_FLAG flag, int trackID, long long* bytes) {
        long long blocks = 0;
        for (;;) {
            MEDIA_BLOCK block{};
            block.pData = buffer.data();
            if (flag == STREAM_GET_BY_ID) {
                block.dwStreamID = static_cast<unsigned int>(trackID);
                Mp4Context::TRACK* track = demux.GetContext()->GetTrack(trackID);
                block.dwStreamType = track->m_dwHandler == FourCC("soun") ? AV_STREAM_TYPE_AUDIO : AV_STREAM_TYPE_VIDEO;
            }
            if (!demux.GetBlock(&block, flag)) break;
            *bytes += block.nDataSize;
            ++blocks;
        }
        return blocks;
    }

    host::MemoryStream stream;
    Mp4Demux demux;
    std::vector<unsigned char> buffer;
};

void SetSampleCounter(benchmark::State& state, long long samples) {
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Opening: the top-level walk, the movie header with all its tables and, for a
// fragmented file, merging every fragment.
void BM_Open(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Movie& movie = CachedMovie(kind, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        host::MemoryStream stream(movie.bytes.data(), movie.bytes.size());
        Mp4Demux demux;
        if (!demux.Init(stream.Reader(), DEMUX_STYLE_DEFAULT)) state.SkipWithError("the movie does not open");
        benchmark::DoNotOptimize(demux.GetContext());
    }
    state.SetLabel(kKindNames[kind]);
    SetSampleCounter(state, movie.samples());
    if (movie.fragments)
        state.counters["per_fragment"] = benchmark::Counter(
            movie.fragments, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Open)
    ->ArgsProduct({{kConstantRate, kVariableRate, kFragmented}, {600, 3600}})
    ->Args({kPcm, 600})
    ->Unit(benchmark::kMillisecond);

// The box-tree walk alone, without reading media bytes: every sample of every track in
// file order.
void BM_BoxTreeWalk(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Movie& movie = CachedMovie(kind, DefaultSeconds(kind));
    // The movie box is the last top-level box of these files.
    host::MemoryStream stream(movie.bytes.data(), movie.bytes.size());
    Mp4StreamReader reader(stream.Reader());
    long long pos = 0;
    long long moovSize = 0;
    for (;;) {
        reader.SetPos(pos);
        long long size = reader.GetBe32();
        if (reader.GetLe32() == FourCC("moov")) {
            moovSize = size;
            break;
        }
        pos += size;
    }
    Mp4Context context;
    BoxMOOV moov;
    if (!moov.ReadData(&reader, moovSize - 8, &context)) state.SkipWithError("the movie box does not read");
    MovieWalk walk(moov);
    long long samples = 0;
    for (auto _ : state) {
        walk.Seek(0, 0, 0);  // every track back at its first sample, the end cleared
        BoxBase::SAMPLE sample(0);
        samples = 0;
        while (walk.GetNextSampleInfo(&sample)) ++samples;
        benchmark::DoNotOptimize(sample.m_llOffset);
    }
    state.SetLabel(kKindNames[kind]);
    SetSampleCounter(state, samples);
}
BENCHMARK(BM_BoxTreeWalk)->Arg(kConstantRate)->Arg(kVariableRate)->Arg(kPcm)->Unit(benchmark::kMillisecond);

// Interleaved delivery through the demux instance: every block read into the host's
// buffer, time stamped, until the walk ends.
void BM_InterleavedBlocks(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Movie& movie = CachedMovie(kind, DefaultSeconds(kind));
    OpenedDemux opened(movie);
    const int restartTrack = kind == kPcm ? kSoundID : kVideoID;
    long long blocks = 0;
    long long bytes = 0;
    for (auto _ : state) {
        // Seeking a video track to 0 restarts every track of the walk; PCM has only sound,
        // whose walk restarts through a fresh ReadyToDemux.
        if (kind == kPcm) {
            opened.demux.ReadyToDemux();
        } else {
            opened.demux.Seek(0, 0, restartTrack);
        }
        bytes = 0;
        blocks = opened.DeliverAll(STREAM_GET_ANY, 0, &bytes);
    }
    state.SetLabel(kKindNames[kind]);
    SetSampleCounter(state, blocks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_InterleavedBlocks)
    ->Arg(kConstantRate)
    ->Arg(kVariableRate)
    ->Arg(kFragmented)
    ->Arg(kPcm)
    ->Unit(benchmark::kMillisecond);

// Per-stream delivery of one track: video through the walk (one sample a block), sound
// through the run path (runs of samples within a chunk).
void BM_PerStreamBlocks(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int trackID = static_cast<int>(state.range(1));
    const Movie& movie = CachedMovie(kind, DefaultSeconds(kind));
    OpenedDemux opened(movie);
    long long blocks = 0;
    long long bytes = 0;
    for (auto _ : state) {
        opened.demux.Seek(0, 0, trackID);
        bytes = 0;
        blocks = opened.DeliverAll(STREAM_GET_BY_ID, trackID, &bytes);
    }
    state.SetLabel(std::string(kKindNames[kind]) + (trackID == kVideoID ? " video" : " sound"));
    SetSampleCounter(state, trackID == kVideoID ? movie.videoSamples : movie.soundSamples);
    state.counters["blocks"] = static_cast<double>(blocks);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}
BENCHMARK(BM_PerStreamBlocks)
    ->Args({kConstantRate, kVideoID})
    ->Args({kConstantRate, kSoundID})
    ->Args({kVariableRate, kVideoID})
    ->Args({kFragmented, kVideoID})
    ->Args({kFragmented, kSoundID})
    ->Args({kPcm, kSoundID})
    ->Unit(benchmark::kMillisecond);

// Building a sound track's runs of chunks and times from its tables, as the first
// per-stream request does.
void BM_SoundIndex(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const Movie& movie = CachedMovie(kind, DefaultSeconds(kind));
    OpenedDemux opened(movie);
    Mp4Context::TRACK* track = opened.demux.GetContext()->GetTrack(kSoundID);
    for (auto _ : state) {
        SoundIndex sound(track->m_pSoundTables);
        benchmark::DoNotOptimize(sound.ChunkCount());
    }
    state.SetLabel(kKindNames[kind]);
    SetSampleCounter(state, movie.soundSamples);
}
BENCHMARK(BM_SoundIndex)->Arg(kConstantRate)->Arg(kFragmented)->Arg(kPcm)->Unit(benchmark::kMicrosecond);

// Seeking one track to times spread over the whole movie, in a fixed scattered order.
void BM_Seek(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int trackID = static_cast<int>(state.range(1));
    const int seconds = DefaultSeconds(kind);
    OpenedDemux opened(CachedMovie(kind, seconds));
    std::vector<long long> times(1024);
    unsigned int lcg = 12345;
    for (long long& t : times) {
        lcg = lcg * 1103515245u + 12345u;
        t = static_cast<long long>(lcg % static_cast<unsigned int>(seconds * 1000)) * 10000;  // 100-ns units
    }
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(opened.demux.Seek(times[next], 0, static_cast<unsigned int>(trackID)));
        next = (next + 1) % times.size();
    }
    state.SetLabel(std::string(kKindNames[kind]) + (trackID == kVideoID ? " video" : " sound"));
}
BENCHMARK(BM_Seek)
    ->Args({kConstantRate, kVideoID})
    ->Args({kConstantRate, kSoundID})
    ->Args({kVariableRate, kVideoID})
    ->Args({kFragmented, kVideoID})
    ->Args({kPcm, kSoundID})
    ->Unit(benchmark::kMicrosecond);

// A sound seek and the per-stream block that follows it: the block finds the chunk the
// seek landed in.
void BM_SoundSeekAndBlock(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    const int seconds = static_cast<int>(state.range(1));
    OpenedDemux opened(CachedMovie(kind, seconds));
    std::vector<long long> times(1024);
    unsigned int lcg = 12345;
    for (long long& t : times) {
        lcg = lcg * 1103515245u + 12345u;
        t = static_cast<long long>(lcg % static_cast<unsigned int>(seconds * 1000)) * 10000;  // 100-ns units
    }
    size_t next = 0;
    for (auto _ : state) {
        opened.demux.Seek(times[next], 0, kSoundID);
        MEDIA_BLOCK block{};
        block.pData = opened.buffer.data();
        block.dwStreamID = kSoundID;
        block.dwStreamType = AV_STREAM_TYPE_AUDIO;
        benchmark::DoNotOptimize(opened.demux.GetBlock(&block, STREAM_GET_BY_ID));
        next = (next + 1) % times.size();
    }
    state.SetLabel(std::to_string(seconds) + " s");
}
BENCHMARK(BM_SoundSeekAndBlock)->Args({kConstantRate, 3600})->Args({kConstantRate, 600})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
