#include "boxes/stbl.h"

// placeholder
int BoxSTBL::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader) return 0;
    reader->Skip(size);
    return 1;
}
