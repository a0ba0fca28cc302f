// The payload of an H.264 or HEVC NAL unit without its emulation-prevention bytes: an
// encoder writes 00 00 03 wherever the payload holds 00 00 followed by a byte of 0 to 3.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Up to `limit` bytes of the payload.
std::vector<unsigned char> NalPayload(const unsigned char* data, size_t size, size_t limit = SIZE_MAX);
