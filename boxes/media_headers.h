// Media information children whose payloads are not needed: video and sound media
// headers and the data information box. They keep the default reader, which skips.
#pragma once

#include "boxes/box_base.h"

class BoxVMHD : public BoxBase {};
class BoxSMHD : public BoxBase {};
class BoxDINF : public BoxBase {};
