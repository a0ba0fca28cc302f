// The file the last probe opened, kept for the DemuxCreate that hosts call right after
// it on the same stream: the file is then parsed once for both. One slot for the whole
// library; the next probe or open empties it, so at most one probed file stays in memory.
#pragma once

#include <memory>

#include "demux/mp4_demux.h"
#include "host/stream_reader.h"

// Keeps the probe's instance (after PrepareHandOver), dropping whatever was kept before.
void KeepOpenForCreate(std::unique_ptr<Mp4Demux> demux);
// Empties the slot; returns what it held when that still describes the file `reader`
// reads now (Mp4Demux::ResumeOpen), else null.
std::unique_ptr<Mp4Demux> TakeKeptOpen(const STREAM_READER& reader);
// Empties the slot.
void DropKeptOpen();
