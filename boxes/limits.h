// Limits on sizes a file announces. Such sizes are untrusted: a reader refuses a value
// above its limit instead of allocating it, so a hostile file cannot make the library
// claim unbounded memory.
#pragma once

// Largest inflated movie header a compressed movie box may announce. Real movie headers
// stay within a few MiB even for long movies with many tracks; 64 MiB leaves ample room
// and also bounds what a zlib bomb can make the inflater produce.
constexpr unsigned int kMaxInflatedMovieHeader = 64u * 1024 * 1024;

// How many compressed movie headers may be opened inside one another. An inflated
// `moov` is read by the same movie box reader, so a `cmov` inside it would recurse;
// depth 1 (a `cmov` in the file's own `moov`) is all that real files use.
constexpr int kMaxCompressedMovieNesting = 1;

// Most samples a fragment run may declare when it carries no per-sample fields. Such a
// run costs 16 bytes of file whatever its count, yet merging appends every sample to
// the track's tables (and a sync mark for each key frame), so the count alone would
// set the work and memory. 2^24 samples is over five minutes of 48 kHz sound at one
// sample per sound frame, far beyond what one fragment holds in practice.
constexpr unsigned int kMaxSamplesPerBareRun = 1u << 24;
