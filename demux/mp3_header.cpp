/*
 * Checks the four header bytes field by field and reads the channel count from the mode bits only
 * once no reserved or bad value was found.
 */
#include "demux/mp3_header.h"

int Mp3FrameChannels(const unsigned char* header, int size) {
    if (!header || size < 4) return 0;
    const unsigned int kReservedVersion = 1, kReservedLayer = 0, kBadBitrate = 15, kReservedRate = 3,
                       kReservedEmphasis = 2, kSingleChannel = 3;
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) return 0;
    if (((header[1] >> 3) & 3) == kReservedVersion || ((header[1] >> 1) & 3) == kReservedLayer) return 0;
    if ((header[2] >> 4) == kBadBitrate || ((header[2] >> 2) & 3) == kReservedRate) return 0;
    if ((header[3] & 3) == kReservedEmphasis) return 0;
    // A last byte of 0xC4 has mode 3 and gives 1.
    return (header[3] >> 6) == kSingleChannel ? 1 : 2;
}
