// Codec configuration blobs that the sample-description readers copy from the file
// into extra-data slot 0 of the current track.
#pragma once

#include <vector>

#include "boxes/mp4_context.h"
#include "io/mm_stream_reader.h"

// Replaces slot 0 with `prefixBytes` bytes of `prefix` followed by the next `bytes`
// bytes of the reader; the slot's size is what actually arrived. A box may claim more
// than the stream still holds, so the read (and the allocation) never goes past the
// end of the stream. Returns the bytes taken from the reader; the caller skips the rest.
long long StoreExtraData(Mp4Context::TRACK* track, mmStreamReader* reader, long long bytes,
                         const unsigned char* prefix = nullptr, int prefixBytes = 0);

// Replaces slot 0 with a copy of `bytes`.
void StoreExtraDataBytes(Mp4Context::TRACK* track, const std::vector<unsigned char>& bytes);

// Reads a configuration box's payload of `size` bytes (already cut to its parent) and
// leaves the reader at its end. The result holds what arrived, which a short stream may
// make fewer bytes than `size`: readers check their layout against what they got.
std::vector<unsigned char> ReadConfigPayload(mmStreamReader* reader, long long size);
