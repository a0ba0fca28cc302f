// esds: the MPEG-4 elementary stream descriptor of a sample entry. It may change the
// track's codec by its object type and puts the decoder-specific information into
// extra-data slot 0.
#pragma once

#include "boxes/box_base.h"

// Reads a descriptor header: the tag byte and the expandable length (up to four
// length bytes, seven bits each). `headerLength` receives the bytes read. At most
// `maxHeaderBytes` bytes are read, so a header at the end of a box never reads past
// it; without room for the tag, `tag` and `headerLength` are 0.
int MPEG4ReadDescr(mmStreamReader* reader, int* tag, int* headerLength, long long maxHeaderBytes = 5);

// Whether the object type indication is AAC's (MPEG-4 audio, the MPEG-2 AAC profiles):
// its decoder-specific information is an AudioSpecificConfig.
bool IsAacObjectType(unsigned int objectType);

class BoxESDS : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

private:
    static void ReadDescriptors(BoxPayload& payload, Mp4Context* context);
};
