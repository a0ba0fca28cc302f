#include "demux/kept_open.h"

#include <mutex>
#include <utility>

namespace {

// Probes and opens may come from several threads: the slot is taken under the lock, and
// checked and released outside it.
std::mutex g_SlotLock;
std::unique_ptr<Mp4Demux> g_pKept;

std::unique_ptr<Mp4Demux> Exchange(std::unique_ptr<Mp4Demux> demux) {
    std::lock_guard<std::mutex> lock(g_SlotLock);
    std::swap(demux, g_pKept);
    return demux;
}

}  // namespace

void KeepOpenForCreate(std::unique_ptr<Mp4Demux> demux) { Exchange(std::move(demux)); }

std::unique_ptr<Mp4Demux> TakeKeptOpen(const STREAM_READER& reader) {
    std::unique_ptr<Mp4Demux> kept = Exchange(nullptr);
    if (kept && kept->ResumeOpen(reader)) return kept;
    return nullptr;
}

void DropKeptOpen() { Exchange(nullptr); }
