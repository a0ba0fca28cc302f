// The track record from a track box read whole: what its headers say of the track's
// identity and presentation (track header, media header, handler name, extended
// language, chapter reference) and what its sample entry describes besides codec and
// parameters (picture and channel boxes, protection, timecode), taken from the boxes
// once the trak is read, so that it does not depend on the order of the boxes inside it.
#pragma once

#include "boxes/mp4_context.h"

class BoxTRAK;

void BuildTrack(const BoxTRAK& trak, Mp4Context::TRACK* track);
