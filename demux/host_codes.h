// The host's codec codes for sample-entry FourCCs.
#pragma once

// The code a block or stream of this sample-entry FourCC carries for the host; `video`
// selects which tag table the fallback lookup consults.
unsigned int HostCodecCode(unsigned int fourcc, bool video);
