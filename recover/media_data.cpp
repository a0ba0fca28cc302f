// The media data among the top-level boxes. A recording cut short leaves an mdat whose
// size is 0 (to the end), 1 with a 64-bit size past the end, a placeholder smaller than
// what follows, or a header zeroed with the rest; the boxes that can be trusted are
// skipped and everything else is taken as media.
#include <cstring>
#include <string>

#include "io/big_endian.h"
#include "recover/recover.h"

namespace recover {

namespace {

bool KnownTopLevel(const unsigned char* type) {
    static const char* const kTypes[] = {"ftyp", "moov", "free", "skip", "wide", "uuid", "meta", "pdin",
                                         "moof", "mfra", "sidx", "styp", "pnot", "PICT", "junk", "prfl"};
    for (const char* known : kTypes)
        if (std::memcmp(type, known, 4) == 0) return true;
    return false;
}

// The next "mdat" header after `from`, or `size` when there is none.
uint64_t NextMdat(const unsigned char* file, uint64_t from, uint64_t size) {
    for (uint64_t at = from; at + 8 <= size; ++at) {
        const void* hit = std::memchr(file + at + 4, 'm', static_cast<size_t>(size - at - 4));
        if (!hit) return size;
        at = static_cast<uint64_t>(static_cast<const unsigned char*>(hit) - file) - 4;
        if (at + 8 <= size && std::memcmp(file + at + 4, "mdat", 4) == 0) {
            const uint32_t declared = Be32At(file + at);
            if (declared == 0 || declared == 1 || declared >= 8) return at;
        }
    }
    return size;
}

}  // namespace

MediaData FindMediaData(const unsigned char* file, uint64_t size) {
    MediaData media;
    uint64_t at = 0;
    while (at + 8 <= size) {
        const unsigned char* header = file + at;
        uint64_t boxSize = Be32At(header);
        uint64_t headerSize = 8;
        if (boxSize == 1 && at + 16 <= size) {
            boxSize = Be64At(header + 8);
            headerSize = 16;
        }
        const bool mdat = std::memcmp(header + 4, "mdat", 4) == 0;
        if (mdat) {
            const uint64_t start = at + headerSize;
            uint64_t end = boxSize == 0 || boxSize > size - at ? size : at + boxSize;
            if (boxSize == 0)
                media.vNotes.push_back("an mdat at " + std::to_string(at) + " without a size");
            else if (boxSize > size - at)
                media.vNotes.push_back("the mdat at " + std::to_string(at) + " runs past the end of the file");
            if (end < start) end = start;
            // A size smaller than what follows: the bytes after it are no box.
            static const unsigned char kZeros[8] = {};
            if (end + 8 <= size && !KnownTopLevel(file + end + 4) && std::memcmp(file + end + 4, "mdat", 4) != 0 &&
                std::memcmp(file + end, kZeros, 8) != 0) {
                media.vNotes.push_back("the mdat at " + std::to_string(at) + " says " + std::to_string(boxSize) +
                                       " bytes; media data goes on past them");
                end = NextMdat(file, end, size);
            }
            media.vRanges.push_back({start, end});
            at = end;
            continue;
        }
        if (KnownTopLevel(header + 4) && boxSize >= headerSize && boxSize <= size - at) {
            if (std::memcmp(header + 4, "moov", 4) == 0)
                media.vNotes.push_back("a movie header at " + std::to_string(at) +
                                       " is there but not used: the samples are found in the media data");
            at += boxSize;
            continue;
        }
        // No box here: zeroed or never written. The media goes on to the next mdat, and
        // when there is none, to the end (an mdat whose header was lost).
        const uint64_t next = NextMdat(file, at, size);
        if (media.vRanges.empty() || next == size) {
            media.vRanges.push_back({at, next});
            media.vNotes.push_back("no box header at " + std::to_string(at) + "; taken as media data");
        }
        at = next;
    }
    return media;
}

}  // namespace recover
