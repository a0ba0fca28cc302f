/*
 * Builds sample-description entries byte by byte: the fixed fields come first, then the box with
 * the decoder's settings. The sound builders share one header writer, and boxes are closed in the
 * reverse order of opening, so an inner box ends before the entry around it. A PCM entry stops
 * after the fixed fields.
 */
#include "recover/sample_entries.h"

#include "recover/box_out.h"

namespace recover {

namespace {

// Writes the 28 bytes of fixed fields of a version 0 sound entry. Child boxes must follow
// directly, since readers such as ReadTrack look for them at that offset.
void SoundHeader(BoxOut& out, uint32_t channels, uint32_t bits, uint32_t sampleRate) {
    out.Zeros(6).U16(1);  // reserved, data reference index
    out.Zeros(8).U16(channels).U16(bits).Zeros(4);
    // 16.16 rate; rates past 65535 Hz keep only their integer part's low bits, as writers do.
    out.U32(sampleRate > 0xFFFF ? 0 : sampleRate << 16);
}

// An MPEG-4 descriptor header with a four-byte size, as most writers use.
void Descriptor(BoxOut& out, uint32_t tag, size_t size) {
    // Seven bits per byte, with the high bit set on the first three: size 34 becomes 80 80 80 22.
    // The header thus takes five bytes whatever the size, which Mp4aEntry's sums rely on.
    out.U8(tag).U8(0x80 | ((size >> 21) & 0x7F)).U8(0x80 | ((size >> 14) & 0x7F)).U8(0x80 | ((size >> 7) & 0x7F));
    out.U8(size & 0x7F);
}

}  // namespace

// The fields before the configuration box add up to 78 bytes, the same count ReadTrack skips.
EntryBytes VisualEntry(const char* format, const char* configType, uint32_t width, uint32_t height,
                       const std::vector<unsigned char>& config) {
    BoxOut out;
    size_t entry = out.Open(format);
    out.Zeros(6).U16(1).Zeros(16).U16(width).U16(height).U32(0x00480000).U32(0x00480000).U32(0).U16(1);
    out.Zeros(32).U16(0x18).U16(0xFFFF);
    size_t box = out.Open(configType);
    out.Raw(config);
    out.Close(box);
    out.Close(entry);
    return out.Bytes();
}

EntryBytes Mp4aEntry(uint32_t objectType, uint32_t channels, uint32_t sampleRate,
                     const std::vector<unsigned char>& decoderInfo) {
    BoxOut out;
    size_t entry = out.Open("mp4a");
    SoundHeader(out, channels, 16, sampleRate);
    size_t esds = out.OpenFull("esds", 0, 0);
    // Descriptor sizes are written ahead of their contents, so they are worked out from the
    // inside. A two-byte AAC configuration gives info 7, config 20 and an outer size of 3 + 5 + 20
    // + 5 + 1 = 34.
    const size_t info = decoderInfo.empty() ? 0 : 5 + decoderInfo.size();
    const size_t config = 13 + info;
    Descriptor(out, 3, 3 + 5 + config + 5 + 1);
    out.U16(0).U8(0);  // ES_ID, flags
    Descriptor(out, 4, config);
    out.U8(objectType).U8(0x15).U24(0).U32(0).U32(0);  // audio stream; buffer and bit rates unknown
    if (!decoderInfo.empty()) {
        Descriptor(out, 5, decoderInfo.size());
        out.Raw(decoderInfo);
    }
    Descriptor(out, 6, 1);
    out.U8(2);
    out.Close(esds);
    out.Close(entry);
    return out.Bytes();
}

EntryBytes Ac3Entry(uint32_t channels, uint32_t sampleRate, uint32_t fscod, uint32_t bsid, uint32_t bsmod,
                    uint32_t acmod, uint32_t lfeon, uint32_t bitRateCode) {
    BoxOut out;
    size_t entry = out.Open("ac-3");
    SoundHeader(out, channels, 16, sampleRate);
    size_t dac3 = out.Open("dac3");
    // The fields take 2, 5, 3, 3, 1 and 5 bits from the top, with five zero bits left. For bsid 8,
    // acmod 7, lfeon 1, bitRateCode 15 and zeros elsewhere the result is 0x103DE0.
    const uint32_t packed = fscod << 22 | bsid << 17 | bsmod << 14 | acmod << 11 | lfeon << 10 | bitRateCode << 5;
    out.U24(packed);
    out.Close(dac3);
    out.Close(entry);
    return out.Bytes();
}

EntryBytes PcmEntry(const char* format, uint32_t channels, uint32_t bits, uint32_t sampleRate) {
    BoxOut out;
    size_t entry = out.Open(format);
    SoundHeader(out, channels, bits, sampleRate);
    out.Close(entry);
    return out.Bytes();
}

}  // namespace recover
