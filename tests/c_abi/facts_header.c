/* The facts header is a C header: this file only has to compile as C11. */
#include "plugin/mp4_facts.h"

int mp4_facts_header_is_c(void) {
    MP4_FILE_FACTS file = {0};
    MP4_TRACK_FACTS track = {0};
    MP4_BOX box = {0};
    return (int)(sizeof(file) + sizeof(track) + sizeof(box)) > 0;
}
