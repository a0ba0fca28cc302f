// Base of the codec configuration boxes that sit in a sample entry (dac3, dec3, dOps,
// dfLa, hvcC, av1C, vpcC): each reads its payload, checks it against its layout, keeps
// it as the track's extra data when it holds together and notes what it says of the
// stream. A payload that does not hold together stores nothing and says nothing.
#pragma once

#include <cstddef>
#include <vector>

#include "boxes/box_base.h"

class ConfigBox : public BoxBase {
public:
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

protected:
    // Whether `payload` is a whole configuration of this box's kind; notes the stream's
    // facts in `track` when it is.
    virtual bool Accept(const std::vector<unsigned char>& payload, Mp4Context::TRACK* track) = 0;
};
