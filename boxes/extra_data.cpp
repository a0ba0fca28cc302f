#include "boxes/extra_data.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "boxes/box_base.h"

long long StoreExtraData(Mp4Context::TRACK* track, mmStreamReader* reader, long long bytes,
                         const unsigned char* prefix, int prefixBytes) {
    if (!track || !reader) return 0;
    if (bytes < 0) bytes = 0;
    long long streamSize = reader->GetSize();
    if (streamSize > 0) bytes = std::min(bytes, std::max(0LL, streamSize - reader->GetPos()));
    bytes = std::min<long long>(bytes, INT_MAX - 32 - prefixBytes);  // slot sizes are ints

    std::vector<unsigned char> data = ReadUpTo(reader, bytes);
    long long arrived = static_cast<long long>(data.size());
    unsigned char* blob = track->MalocExtraData(0, static_cast<int>(arrived) + prefixBytes);
    if (!blob) return arrived;
    if (prefixBytes > 0) std::memcpy(blob, prefix, static_cast<size_t>(prefixBytes));
    if (arrived > 0) std::memcpy(blob + prefixBytes, data.data(), data.size());
    track->m_nExtraDataSize[0] = static_cast<int>(arrived) + prefixBytes;
    return arrived;
}

void StoreExtraDataBytes(Mp4Context::TRACK* track, const std::vector<unsigned char>& bytes) {
    if (!track || bytes.size() > static_cast<size_t>(INT_MAX - 32)) return;
    int size = static_cast<int>(bytes.size());
    unsigned char* blob = track->MalocExtraData(0, size);
    if (!blob) return;
    if (size > 0) std::memcpy(blob, bytes.data(), bytes.size());
    track->m_nExtraDataSize[0] = size;
}

std::vector<unsigned char> ReadConfigPayload(mmStreamReader* reader, long long size) {
    if (!reader || size <= 0) return {};
    long long wanted = size;
    long long streamSize = reader->GetSize();
    if (streamSize > 0) wanted = std::min(wanted, std::max(0LL, streamSize - reader->GetPos()));
    std::vector<unsigned char> data = ReadUpTo(reader, wanted);
    reader->Skip(size - static_cast<long long>(data.size()));
    return data;
}
