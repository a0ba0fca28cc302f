// Limits on sizes a file announces. Such sizes are untrusted: a reader refuses a value
// above its limit instead of allocating it, so a hostile file cannot make the library
// claim unbounded memory.
#pragma once

#include <cstddef>

// Largest inflated movie header a compressed movie box may announce. Real movie headers
// stay within a few MiB even for long movies with many tracks; 64 MiB leaves ample room
// and also bounds what a zlib bomb can make the inflater produce.
constexpr unsigned int kMaxInflatedMovieHeader = 64u * 1024 * 1024;

// The most a deflate stream can expand: each 258-byte match costs at least two bits, so
// no stream inflates to more than 1032 times its size (plus a few bytes of framing). An
// announced size beyond that cannot be genuine and is refused before it is allocated.
constexpr unsigned int kMaxInflateRatio = 1032;

// How many compressed movie headers may be opened inside one another. An inflated
// `moov` is read by the same movie box reader, so a `cmov` inside it would recurse;
// depth 1 (a `cmov` in the file's own `moov`) is all that real files use.
constexpr int kMaxCompressedMovieNesting = 1;

// Samples of a fragment run that carries no per-sample fields, where the file cannot
// say how many it may hold. Such a run costs 16 bytes of file whatever its count, yet
// merging appends every sample to the track's tables (and a sync mark for each key
// frame). Samples of a known size are bounded by the bytes the file holds for them from
// the run's start; this limit bounds empty samples and files of unknown size, and is the
// least a run may always keep. 2^20 samples is over 20 s of 48 kHz sound at one sample
// per sound frame.
constexpr unsigned int kMaxSamplesPerBareRun = 1u << 20;

// Samples of a common size that merging turns into listed sizes, when a fragment brings
// a different size, without asking the file. A 12-byte sample-size box may claim billions
// of samples of one size, and the list would be that long: past this count they are
// listed only when the file holds them (count x size within its bytes); otherwise the
// new sample keeps the common size. 2^20 samples keep the list at 4 MiB.
constexpr unsigned int kMaxListedCommonSizes = 1u << 20;

// Largest sample the demuxer hands out, and so the largest buffer it asks the host
// for. A sample cannot be larger than the file, but the file's size is the host's
// word and may be unknown, wrong or absurd; this bound holds whatever the host says.
// 64 MiB is twice an uncompressed 4K RGBA frame, far above any compressed sample.
constexpr int kMaxSampleSize = 64 * 1024 * 1024;

// Compatible brands examined in a file-type box. Real files list a handful; a box that
// claims the whole file (or whatever size the host reports) would otherwise be read
// four bytes at a time to its end.
constexpr unsigned int kMaxCompatibleBrands = 1024;

// Bytes of a QuickTime sound entry scanned four at a time for its `wave` or `chan`
// atom. Real entries place it within the first few dozen bytes after the description.
constexpr long long kMaxSoundExtensionScan = 64 * 1024;

// Step in which tables, names and configuration blobs are read. A claimed length is
// allocated only as its bytes arrive, one step ahead at most, so a stream that is
// shorter than its host says costs no more than this beyond its real bytes.
constexpr long long kReadStepBytes = 1024 * 1024;

// Children smaller than their own header that one container steps over before it gives
// up on the rest of its payload. Each moves the loop on by as little as one byte, and a
// stream whose seeks fail can serve them for every byte of a huge claimed size.
constexpr int kMaxUndersizedChildren = 16;

// Bytes of an extended language tag (elng) that are read. BCP 47 tags of real files are
// a handful of characters ("en-US", "zh-Hant-TW"); a longer claim is cut.
constexpr long long kMaxLanguageTagBytes = 64;

// Track IDs read from one track reference (tref/chap). A track names one chapter track,
// rarely a few; the rest of a longer list is skipped.
constexpr long long kMaxReferencedTracks = 16;

// How deep the box-tree listing descends. Real files nest about ten levels (moov, trak,
// mdia, minf, stbl, stsd, an entry, its children); deeper boxes are marked, not listed,
// so a file of nested containers cannot exhaust the stack.
constexpr int kMaxBoxTreeDepth = 32;

// Bytes of a handler name the track record keeps for the facts, which show at most a
// few hundred characters of it; the whole name stays in the handler box.
constexpr size_t kMaxHandlerNameKept = 4096;

// The sample budget of a file whose size the stream does not bear out (its last byte
// cannot be read): the host's size is then only a claim, and may be absurd. 2^20
// samples are six hours of 48 kHz AAC, and their tables stay within some 30 MiB.
constexpr long long kMaxSamplesOfUnconfirmedSize = 1LL << 20;
