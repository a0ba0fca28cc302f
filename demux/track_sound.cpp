// Sound delivery of a track record: index building, block runs and seeking.
#include "boxes/mp4_context.h"
