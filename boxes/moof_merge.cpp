// placeholder until fragment merging lands: fragments merge nothing.
#include "boxes/moof.h"

void BoxMOOF::MergeFragment(Mp4Context*, BoxMOOV*) {}
