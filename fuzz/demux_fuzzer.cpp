// libFuzzer target: every input is a file handed to the demux entry points.
#include "fuzz/drive_demux.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::DriveDemux(data, size);
    return 0;
}
