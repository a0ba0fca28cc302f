/*
 * Both public functions put the four bytes through one shared validity check before extracting
 * their bits, so a header it rejects gives 0 from either.
 */
#include "demux/mp3_header.h"

namespace {

bool ValidFrameHeader(const unsigned char* header, int size) {
    if (!header || size < 4) return false;
    const unsigned int kReservedVersion = 1, kReservedLayer = 0, kBadBitrate = 15, kReservedRate = 3,
                       kReservedEmphasis = 2;
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return false;
    if (((header[1] >> 3) & 3) == kReservedVersion || ((header[1] >> 1) & 3) == kReservedLayer) return false;
    // Bitrate index 0, the free format, passes.
    if ((header[2] >> 4) == kBadBitrate || ((header[2] >> 2) & 3) == kReservedRate) return false;
    return (header[3] & 3) != kReservedEmphasis;
}

}  // namespace

int Mp3FrameChannels(const unsigned char* header, int size) {
    const unsigned int kSingleChannel = 3;
    if (!ValidFrameHeader(header, size)) return 0;
    return (header[3] >> 6) == kSingleChannel ? 1 : 2;
}

int MpegAudioFrameLayer(const unsigned char* header, int size) {
    if (!ValidFrameHeader(header, size)) return 0;
    // A second byte of 0xFB has layer bits 01, giving 4 - 1 = 3; bits 00, which would give 4, were
    // refused above.
    return 4 - ((header[1] >> 1) & 3);  // coded 3, 2, 1 for layers I, II, III
}
