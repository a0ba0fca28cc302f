// The sample-description entries the recovered tracks get when no reference gives them.
#pragma once

#include <cstdint>
#include <vector>

namespace recover {

using EntryBytes = std::vector<unsigned char>;

// avc1 with avcC, or hev1 with hvcC (parameter sets stay in the stream as well).
EntryBytes VisualEntry(const char* format, const char* configType, uint32_t width, uint32_t height,
                       const std::vector<unsigned char>& config);
// mp4a with an esds of this object type (0x40 AAC, 0x6B MPEG-1 audio, 0x69 MPEG-2 audio).
EntryBytes Mp4aEntry(uint32_t objectType, uint32_t channels, uint32_t sampleRate,
                     const std::vector<unsigned char>& decoderInfo);
// ac-3 with its dac3 box, from the fields of a frame's header.
EntryBytes Ac3Entry(uint32_t channels, uint32_t sampleRate, uint32_t fscod, uint32_t bsid, uint32_t bsmod,
                    uint32_t acmod, uint32_t lfeon, uint32_t bitRateCode);
// sowt (little-endian) or twos (big-endian) 16-bit PCM, or raw 8-bit unsigned PCM.
EntryBytes PcmEntry(const char* format, uint32_t channels, uint32_t bits, uint32_t sampleRate);

}  // namespace recover
