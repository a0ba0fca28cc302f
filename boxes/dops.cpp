#include "boxes/dops.h"

#include "boxes/channel_layout.h"
#include "io/fourcc.h"

namespace {

const size_t kFixedBytes = 11;

}  // namespace

bool BoxDOPS::Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) {
    if (payload.size() < kFixedBytes) return false;
    unsigned int channels = payload[1];
    unsigned int mappingFamily = payload[10];
    if (mappingFamily != 0 && payload.size() < kFixedBytes + 2 + channels) return false;
    // The input rate is what was encoded, not what the decoder puts out (always 48 kHz),
    // so only the channel count is a fact of the stream.
    if (channels > 0) track->m_nConfigChannels = static_cast<int>(channels);
    track->m_stConfigLayout = {FourCC("dOps"), OpusChannelMask(mappingFamily, channels), static_cast<int>(channels)};
    return true;
}
