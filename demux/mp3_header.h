// The 32-bit header of an MPEG audio frame (ISO/IEC 11172-3, 2.4.1.3): sync(11)
// version(2) layer(2) protection(1), bitrate index(4) sampling frequency(2) padding(1)
// private(1), mode(2) mode extension(2) copyright(1) original(1) emphasis(2).
#pragma once

// The channel count of the frame starting at `header` (1 for single channel mode, else
// 2), or 0 when the four bytes are no valid frame header.
int Mp3FrameChannels(const unsigned char* header, int size);

// The layer (1, 2 or 3) of the frame starting at `header`, or 0 when the four bytes are
// no valid frame header. One object type and one sample entry serve all three layers.
int MpegAudioFrameLayer(const unsigned char* header, int size);
