#include "boxes/extra_data.h"

#include <algorithm>
#include <climits>
#include <cstring>

long long StoreExtraData(Mp4Context::TRACK* track, mmStreamReader* reader, long long bytes,
                         const unsigned char* prefix, int prefixBytes) {
    if (!track || !reader) return 0;
    if (bytes < 0) bytes = 0;
    long long streamSize = reader->GetSize();
    if (streamSize > 0) bytes = std::min(bytes, std::max(0LL, streamSize - reader->GetPos()));
    bytes = std::min<long long>(bytes, INT_MAX - 32 - prefixBytes);  // slot sizes are ints

    unsigned char* blob = track->MalocExtraData(0, static_cast<int>(bytes) + prefixBytes);
    if (!blob) return 0;
    if (prefixBytes > 0) std::memcpy(blob, prefix, static_cast<size_t>(prefixBytes));
    long long arrived = bytes > 0 ? reader->GetData(blob + prefixBytes, static_cast<unsigned int>(bytes)) : 0;
    if (arrived > bytes) arrived = 0;  // a host error count, not bytes
    track->m_nExtraDataSize[0] = static_cast<int>(arrived) + prefixBytes;
    return arrived;
}
