/// @file
/// Everything a host of the plug-in needs, in one include: the entry points and
/// descriptor tables, the stream record, the demux and media-info records with the
/// calls of the host library, the facts extension, the COM support and the media-info interfaces with their
/// identifiers. Usable from C and C++. Installed as <mp4demux.h>; the headers it
/// includes keep their own paths (plugin/..., host/..., info/...). The codec tables the
/// plug-in also exports are left out (<info/codec_tags.h>): their names are those of a
/// well-known codec library's own functions, which a media host may include as well.
#pragma once

#include "host/com_support.h"
#include "host/demux_records.h"
#include "host/fourcc.h"
#include "host/media_info.h"
#include "host/stream_reader.h"
#include "info/media_info_interfaces.h"
#include "plugin/mp4_facts.h"
#include "plugin/mp4_timeline.h"
#include "plugin/plugin_api.h"
