/* The installed FourCC macro as a C host uses it: in a case label and a static assert. */
#include <mp4demux.h>

_Static_assert(MP4_FOURCC('v', 'i', 'd', 'e') == 0x65646976u, "first character in the lowest byte");

int fourcc_check_is_video(unsigned int handler) {
    switch (handler) {
        case MP4_FOURCC('v', 'i', 'd', 'e'): return 1;
        default: return 0;
    }
}
