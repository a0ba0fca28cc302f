// Codec configuration blobs that the sample-description readers copy from the file
// into extra-data slot 0 of the current track.
#pragma once

#include <vector>

#include "boxes/box_payload.h"
#include "boxes/mp4_context.h"

// Replaces slot 0 with `prefixBytes` bytes of `prefix` followed by the next `bytes`
// bytes of the payload; the slot's size is what actually arrived. Returns the bytes
// taken from the payload.
long long StoreExtraData(Mp4Context::TRACK* track, BoxPayload& payload, long long bytes,
                         const unsigned char* prefix = nullptr, int prefixBytes = 0);

// The eight bytes of a box header: the 32-bit size and the type's four characters.
void WriteBoxHeader(unsigned char* header, unsigned int size, const char* type);

// Replaces slot 0 with a copy of `bytes`.
void StoreExtraDataBytes(Mp4Context::TRACK* track, const std::vector<unsigned char>& bytes);
