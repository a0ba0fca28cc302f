/*
 * Turns the payloads of protection boxes into plain records and names protection systems; no
 * sample data is touched. The tenc and pssh readers build a local record and assign it at the end,
 * so a false return leaves `out` as it was. ReadEncryptionChild picks a reader by box type, and
 * the senc, saiz and saio readers write straight into one shared SampleEncryptionBoxes. Each
 * touches only its own fields, so the three boxes may come in any order.
 */
#include "boxes/protection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boxes/box_payload.h"
#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

// Key IDs kept of one pssh box; the count says how many it names.
const unsigned int kMaxKeyIds = 64;
// A senc box larger than this is not read entry by entry.
const long long kMaxSencBytes = 16LL << 20;

}  // namespace

bool ReadTrackEncryption(const std::vector<unsigned char>& p, TrackEncryption* out) {
    // version and flags, reserved, pattern (version 1) or reserved, isProtected, IV size, key ID
    if (p.size() < 4 + 4 + 16) return false;
    TrackEncryption tenc;
    tenc.bPresent = true;
    tenc.nVersion = p[0];
    if (tenc.nVersion > 0) {
        // The high four bits count encrypted blocks, the low four clear ones: 0x19 gives 1 and 9.
        tenc.nCryptBlocks = p[5] >> 4;
        tenc.nSkipBlocks = p[5] & 0x0F;
    }
    tenc.bProtected = p[6] != 0;
    tenc.nIvSize = p[7];
    std::memcpy(tenc.arKeyId, &p[8], 16);
    if (tenc.bProtected && tenc.nIvSize == 0 && p.size() > 24) {
        // Byte 24 is the IV's length, cut to the bytes behind it: a length of 16 in a 33-byte
        // payload keeps 8.
        const size_t size = std::min<size_t>(p[24], p.size() - 25);
        tenc.vConstantIv.assign(p.begin() + 25, p.begin() + 25 + static_cast<long>(size));
    }
    *out = std::move(tenc);
    return true;
}

bool ReadProtectionSystem(const std::vector<unsigned char>& p, ProtectionSystem* out) {
    if (p.size() < 4 + 16) return false;
    // The whole record is replaced on success, so dwPlace and llOffset go back to their defaults
    // and have to be set after this call.
    ProtectionSystem system;
    system.nVersion = p[0];
    std::memcpy(system.arSystemId, &p[4], 16);
    size_t at = 20;
    if (system.nVersion > 0) {
        if (p.size() < at + 4) return false;
        system.nKeyIdCount = Be32At(&p[at]);
        at += 4;
        // The walk goes on past the kMaxKeyIds that are kept, because `at` must pass every listed
        // ID to reach the data size: 100 IDs move it from 24 to 1624.
        for (unsigned int i = 0; i < system.nKeyIdCount && p.size() >= at + 16; ++i, at += 16)
            if (i < kMaxKeyIds)
                system.vKeyIds.emplace_back(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + 16));
    }
    if (p.size() >= at + 4) system.llDataSize = Be32At(&p[at]);
    *out = std::move(system);
    return true;
}

// Whether `count` entries of an IV of `ivSize` bytes (and their subsample ranges) fill
// the bytes exactly.
bool EntriesFit(const std::vector<unsigned char>& p, size_t at, unsigned int count, unsigned int ivSize,
                bool subsamples) {
    // `at` never passes p.size(), which keeps the unsigned subtractions below from wrapping; the
    // caller must start it within the payload. Two entries without subsamples in 16 bytes fit an
    // IV size of 8, but not 0 (bytes remain) or 16 (the second entry has no room).
    for (unsigned int i = 0; i < count; ++i) {
        if (p.size() - at < ivSize) return false;
        at += ivSize;
        if (!subsamples) continue;
        if (p.size() - at < 2) return false;
        const size_t ranges = Be16At(&p[at]);
        at += 2;
        // Each range takes 6 bytes. Dividing the room left compares whole ranges without
        // multiplying a count from the file.
        if ((p.size() - at) / 6 < ranges) return false;
        at += 6 * ranges;
    }
    return at == p.size();
}

void ReadSampleEncryption(const std::vector<unsigned char>& p, long long payloadOffset, SampleEncryptionBoxes* out) {
    // Set before the length check, so a box too short to read still counts as present.
    out->bSenc = true;
    if (p.size() < 8) return;
    out->bSubsamples = (Be24At(&p[1]) & 2) != 0;
    out->nSencSamples = Be32At(&p[4]);
    out->llSencDataOffset = payloadOffset >= 0 ? payloadOffset + 8 : -1;
    out->llSencBytes = static_cast<long long>(p.size()) - 8;
    const unsigned int sizes[] = {0, 8, 16};
    // More than one bit can be set: with no samples and no bytes after the header, all three sizes
    // fit and the result is 7.
    for (int i = 0; i < 3; ++i)
        if (EntriesFit(p, 8, out->nSencSamples, sizes[i], out->bSubsamples)) out->nFittingIvSizes |= 1u << i;
}

void ReadEncryptionChild(unsigned int type, mmStreamReader* reader, long long payload, bool inflated,
                         SampleEncryptionBoxes* out) {
    BoxPayload box(reader, payload);
    const long long start = inflated ? -1 : box.Start();
    if (type == FourCC("senc")) {
        if (payload > kMaxSencBytes) {
            // Too large to check entry by entry: the header says what it can.
            std::vector<unsigned char> head = box.BlockUpTo(8);
            ReadSampleEncryption(head, start, out);
            // These two must follow the call, which saw only the header and so stored 0 bytes and
            // a fit judged without entries. 7 rules out no IV size.
            out->llSencBytes = payload - 8;
            out->nFittingIvSizes = 7;
            return;
        }
        ReadSampleEncryption(box.BlockUpTo(payload), start, out);
    } else if (type == FourCC("saiz")) {
        ReadAuxiliaryInfoSizes(box.BlockUpTo(std::min(payload, kMaxSencBytes)), out);
    } else if (type == FourCC("saio")) {
        // Only the first offset is kept, and it ends by byte 24 even with the optional fields and
        // 64-bit offsets.
        ReadAuxiliaryInfoOffsets(box.BlockUpTo(std::min(payload, 64LL)), out);
    }
}

void ReadAuxiliaryInfoSizes(const std::vector<unsigned char>& p, SampleEncryptionBoxes* out) {
    out->bSaiz = true;
    size_t at = 4;
    if (p.size() >= 4 && (Be24At(&p[1]) & 1)) at += 8;  // aux_info_type and its parameter
    if (p.size() < at + 5) return;
    out->nSaizDefault = p[at];
    out->nSaizSamples = Be32At(&p[at + 1]);
    at += 5;
    if (out->nSaizDefault) {
        // Widened before multiplying, as the product of size and count can exceed 32 bits.
        out->llSaizBytes = static_cast<unsigned long long>(out->nSaizDefault) * out->nSaizSamples;
        return;
    }
    out->llSaizBytes = 0;
    // A count larger than the list adds only the sizes that are there.
    for (size_t i = 0; i < out->nSaizSamples && at + i < p.size(); ++i) out->llSaizBytes += p[at + i];
}

void ReadAuxiliaryInfoOffsets(const std::vector<unsigned char>& p, SampleEncryptionBoxes* out) {
    out->bSaio = true;
    size_t at = 4;
    if (p.size() >= 4 && (Be24At(&p[1]) & 1)) at += 8;
    if (p.size() < at + 4) return;
    out->nSaioEntries = Be32At(&p[at]);
    at += 4;
    const bool wide = !p.empty() && p[0] > 0;
    if (out->nSaioEntries > 0 && p.size() >= at + (wide ? 8 : 4))
        out->llSaioFirst = wide ? Be64At(&p[at]) : Be32At(&p[at]);
}

std::string ProtectionSystemName(const unsigned char* id) {
    static const struct {
        unsigned char id[16];
        const char* name;
    } kSystems[] = {
        {{0xED, 0xEF, 0x8B, 0xA9, 0x79, 0xD6, 0x4A, 0xCE, 0xA3, 0xC8, 0x27, 0xDC, 0xD5, 0x1D, 0x21, 0xED}, "Widevine"},
        {{0x9A, 0x04, 0xF0, 0x79, 0x98, 0x40, 0x42, 0x86, 0xAB, 0x92, 0xE6, 0x5B, 0xE0, 0x88, 0x5F, 0x95}, "PlayReady"},
        {{0x94, 0xCE, 0x86, 0xFB, 0x07, 0xFF, 0x4F, 0x43, 0xAD, 0xB8, 0x93, 0xD2, 0xFA, 0x96, 0x8C, 0xA2}, "FairPlay"},
        {{0x10, 0x77, 0xEF, 0xEC, 0xC0, 0xB2, 0x4D, 0x02, 0xAC, 0xE3, 0x3C, 0x1E, 0x52, 0xE2, 0xFB, 0x4B},
         "W3C common"},
        {{0xE2, 0x71, 0x9D, 0x58, 0xA9, 0x85, 0xB3, 0xC9, 0x78, 0x1A, 0xB0, 0x30, 0xAF, 0x78, 0xD3, 0x0E}, "ClearKey"},
        {{0x5E, 0x62, 0x9A, 0xF5, 0x38, 0xDA, 0x40, 0x63, 0x89, 0x77, 0x97, 0xFF, 0xBD, 0x99, 0x02, 0xD4}, "Marlin"},
        {{0xF2, 0x39, 0xE7, 0x69, 0xEF, 0xA3, 0x48, 0x50, 0x9C, 0x16, 0xA9, 0x03, 0xC6, 0x93, 0x2E, 0xFB},
         "Adobe Primetime"},
        {{0xAD, 0xB4, 0x1C, 0x24, 0x2D, 0xBF, 0x4A, 0x6D, 0x95, 0x8B, 0x44, 0x57, 0xC0, 0xD2, 0x7B, 0x95}, "Nagra"},
    };
    // `id` must point to 16 readable bytes.
    for (const auto& system : kSystems)
        if (std::memcmp(system.id, id, 16) == 0) return system.name;
    return {};
}

std::string UuidText(const unsigned char* id) {
    std::string text;
    // Two digits and the terminating null that snprintf writes.
    char digits[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        std::snprintf(digits, sizeof(digits), "%02x", id[i]);
        text += digits;
    }
    return text;
}
