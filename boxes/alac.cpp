/*
 * Puts an atom header back in front of the payload and stores the whole as the track's extra data,
 * then copies channel count, bit depth and sample rate out of the same bytes.
 */
#include "boxes/alac.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "boxes/extra_data.h"
#include "io/big_endian.h"

namespace {

const size_t kAtomHeaderBytes = 8;
// Offsets count from the payload's start, past the 4-byte full box header: bitDepth follows
// frameLength (4) and compatibleVersion (1), hence 4 + 5.
const size_t kBitDepthAt = 4 + 5;
const size_t kChannelsAt = 4 + 9;
const size_t kSampleRateAt = 4 + 20;

}  // namespace

int BoxALAC::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (!track) return 1;
    std::vector<unsigned char> config = payload.BlockUpTo(context->KeepBytes(payload.Left()));
    // The size written is that of the bytes kept, so the atom always holds together.
    unsigned int atomSize = static_cast<unsigned int>(config.size() + kAtomHeaderBytes);
    std::vector<unsigned char> atom(kAtomHeaderBytes + config.size());
    WriteBoxHeader(atom.data(), atomSize, "alac");
    std::copy(config.begin(), config.end(), atom.begin() + kAtomHeaderBytes);
    StoreExtraDataBytes(track, atom);

    // The sample rate lies last of the three, so 24 + 4 = 28 bytes cover them all; a shorter
    // payload is stored but sets none of these fields.
    if (config.size() >= kSampleRateAt + 4) {
        track->m_nConfigChannels = config[kChannelsAt];
        track->m_nConfigBitsPerSample = config[kBitDepthAt];
        unsigned int rate = Be32At(config.data() + kSampleRateAt);
        track->m_nConfigSampleRate = rate <= 0x7FFFFFFF ? static_cast<int>(rate) : 0;
    }
    return 1;
}
