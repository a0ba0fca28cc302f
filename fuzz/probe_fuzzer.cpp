// libFuzzer target: every input is a file handed to the probe entry points, whose
// records and objects are then read the way a host reads them.
#include "fuzz/drive_probe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::DriveProbe(data, size);
    return 0;
}
