/*
 * Strips emulation prevention bytes in one pass, stopping once `limit` bytes are out.
 */
#include "io/nal_payload.h"

#include <algorithm>

std::vector<unsigned char> NalPayload(const unsigned char* data, size_t size, size_t limit) {
    std::vector<unsigned char> out;
    out.reserve(std::min(size, limit));
    int zeros = 0;
    for (size_t i = 0; i < size && out.size() < limit; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            // Restarting the run keeps a following 3: 0 0 3 3 gives 0 0 3.
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        out.push_back(data[i]);
    }
    return out;
}
