/*
 * Fills a track's extra-data slot 0, either from a box payload with an optional prefix or from a
 * ready byte vector. Both store functions get the buffer from the track, copy into it and set the
 * slot's size last; without a track they do nothing.
 */
#include "boxes/extra_data.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "io/mm_buffer.h"

long long StoreExtraData(Mp4Context::TRACK* track, BoxPayload& payload, long long bytes, const unsigned char* prefix,
                         int prefixBytes) {
    if (!track) return 0;
    std::vector<unsigned char> data =
        payload.BlockUpTo(std::min<long long>(bytes, INT_MAX - 32 - prefixBytes));  // slot sizes are ints
    long long arrived = static_cast<long long>(data.size());
    unsigned char* blob = track->MalocExtraData(0, static_cast<int>(arrived) + prefixBytes);
    // The payload has already moved on, so the count is returned even though nothing was stored.
    if (!blob) return arrived;
    if (prefixBytes > 0) std::memcpy(blob, prefix, static_cast<size_t>(prefixBytes));
    if (arrived > 0) std::memcpy(blob + prefixBytes, data.data(), data.size());
    // With a prefix of 8 and 100 bytes asked for, of which 60 arrive, the size is 68.
    track->m_nExtraDataSize[0] = static_cast<int>(arrived) + prefixBytes;
    return arrived;
}

void WriteBoxHeader(unsigned char* header, unsigned int size, const char* type) {
    mmBuffer::StoreBe32(header, size);
    std::memcpy(header + 4, type, 4);
}

void StoreExtraDataBytes(Mp4Context::TRACK* track, const std::vector<unsigned char>& bytes) {
    if (!track || bytes.size() > static_cast<size_t>(INT_MAX - 32)) return;
    int size = static_cast<int>(bytes.size());
    unsigned char* blob = track->MalocExtraData(0, size);
    if (!blob) return;
    if (size > 0) std::memcpy(blob, bytes.data(), bytes.size());
    track->m_nExtraDataSize[0] = size;
}
