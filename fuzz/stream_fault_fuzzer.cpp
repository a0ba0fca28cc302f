// libFuzzer target: the input's last bytes choose how the host's stream misbehaves
// (short or failed reads, failed seeks, a wrong size); the rest is the file, driven
// through the demux sequence and the probe.
#include "fuzz/drive_demux.h"
#include "fuzz/drive_probe.h"
#include "fuzz/fault_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::FaultyStream stream(data, size);
    fuzzing::DriveDemux(stream.Reader());
    stream.Rewind();
    fuzzing::DriveProbe(stream.Reader());
    return 0;
}
