// The installed FourCC macro as a C++ host uses it, with every warning an error.
#include <mp4demux.h>

static_assert(MP4_FOURCC('v', 'i', 'd', 'e') == 0x65646976u, "first character in the lowest byte");
static_assert(MP4_FOURCC('m', 's', 0x00, 0xFF) == 0xFF00736Du, "characters taken as unsigned bytes");

int fourcc_check_is_sound(unsigned int handler) { return handler == MP4_FOURCC('s', 'o', 'u', 'n'); }
