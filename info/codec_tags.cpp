#include "info/codec_tags.h"
