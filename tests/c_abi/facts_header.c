/* The facts header is a C header: this file only has to compile as C11. */
#include <stddef.h>

#include "plugin/mp4_facts.h"
#include "plugin/mp4_timeline.h"

/* MP4_FOURCC is a constant expression with the first character in the lowest byte. */
_Static_assert(MP4_FOURCC('v', 'i', 'd', 'e') == 0x65646976u, "first character in the lowest byte");
_Static_assert(MP4_FOURCC('m', 's', 0x00, 0xFF) == 0xFF00736Du, "characters taken as unsigned bytes");

/* Versioned records begin with their size, so that later versions only add fields at the end. */
_Static_assert(offsetof(MP4_METADATA_FACTS, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_TAG, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_COVER_ART, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_TRACK_PROTECTION, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_PROTECTION_SYSTEM, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_SAMPLE_FACTS2, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_SAMPLE_DESCRIPTION, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_TRACK_FRAGMENT, cbSize) == 0, "cbSize first");
_Static_assert(offsetof(MP4_BLOCK_FACTS, cbSize) == 0, "cbSize first");

int mp4_facts_header_is_c(void) {
    MP4_FILE_FACTS file = {0};
    MP4_TRACK_FACTS track = {0};
    MP4_BOX box = {0};
    MP4_TIMED_TRACK_FACTS timed = {0};
    MP4_METADATA_KEY key = {0};
    MP4_EVENT_MESSAGE message = {0};
    MP4_TAG tag = {0};
    MP4_TRACK_PROTECTION protection = {0};
    MP4_BLOCK_FACTS block = {0};
    return (int)(sizeof(file) + sizeof(track) + sizeof(box) + sizeof(timed) + sizeof(key) + sizeof(message) +
                 sizeof(tag) + sizeof(protection) + sizeof(block)) > 0;
}
