/*
 * Walks the chain of metadata blocks, checking that each one it meets fits the payload, and
 * remembers where the first one's data starts. The track is written only after the walk succeeds.
 */
#include "boxes/dfla.h"

#include "io/big_endian.h"

namespace {

const size_t kFullBoxBytes = 4;
const size_t kBlockHeaderBytes = 4;
const unsigned int kStreamInfoType = 0;
const size_t kStreamInfoBytes = 34;

}  // namespace

bool BoxDFLA::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) {
    // Every block must lie inside the box, the first must be a whole STREAMINFO.
    size_t at = kFullBoxBytes;
    const unsigned char* streamInfo = nullptr;
    bool last = false;
    while (!last && at + kBlockHeaderBytes <= payload.size()) {
        last = (payload[at] & 0x80) != 0;
        unsigned int type = payload[at] & 0x7F;
        size_t length = Be24At(&payload[at + 1]);
        at += kBlockHeaderBytes;
        // The loop condition keeps `at` within the payload here, so the subtraction cannot wrap.
        if (length > payload.size() - at) return false;
        if (!streamInfo) {
            if (type != kStreamInfoType || length < kStreamInfoBytes) return false;
            streamInfo = &payload[at];
        }
        at += length;
    }
    if (!streamInfo) return false;
    // Bytes 10 to 13 of 0x0A 0xC4 0x42 0xF0 give 0xAC44 = 44100 Hz, 1 + 1 = 2 channels and 15 + 1
    // = 16 bits.
    int rate = streamInfo[10] << 12 | streamInfo[11] << 4 | streamInfo[12] >> 4;
    int channels = ((streamInfo[12] >> 1) & 7) + 1;
    track->m_nConfigSampleRate = rate;
    track->m_nConfigChannels = channels;
    track->m_nConfigBitsPerSample = ((streamInfo[12] & 1) << 4 | streamInfo[13] >> 4) + 1;
    return true;
}
