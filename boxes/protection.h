// What a protected file says of its protection, as plain values: the track encryption
// defaults (tenc), the protection systems' headers (pssh) and the sample auxiliary
// information boxes that carry each sample's IV (senc, saiz, saio). Nothing is decrypted.
#pragma once

#include <string>
#include <vector>

// tenc: full box; version 1 adds the crypt and skip pattern.
struct TrackEncryption {
    bool bPresent = false;
    int nVersion = 0;
    unsigned int nCryptBlocks = 0;  // pattern: encrypted 16-byte blocks (cbcs, cens)
    unsigned int nSkipBlocks = 0;   // then blocks in the clear
    bool bProtected = false;        // default_isProtected
    unsigned int nIvSize = 0;       // default_Per_Sample_IV_Size: 0, 8 or 16
    unsigned char arKeyId[16] = {};
    std::vector<unsigned char> vConstantIv;  // with an IV size of 0
};

// pssh boxes kept of one file (or fragment).
const size_t kMaxProtectionSystems = 64;

// One pssh box.
struct ProtectionSystem {
    unsigned char arSystemId[16] = {};
    int nVersion = 0;
    std::vector<std::vector<unsigned char>> vKeyIds;  // version 1: the key IDs it names
    unsigned int nKeyIdCount = 0;                     // as declared
    unsigned long long llDataSize = 0;                // the system's own data
    unsigned int dwPlace = 0;                         // 'moov' or 'moof'
    long long llOffset = -1;                          // of the box; -1 inside a compressed movie header
};

// senc, saiz and saio of one sample table or track fragment.
struct SampleEncryptionBoxes {
    bool bSenc = false, bSaiz = false, bSaio = false;
    unsigned int nSencSamples = 0;       // senc sample_count
    bool bSubsamples = false;            // senc flag 2: subsample ranges follow each IV
    unsigned int nSaizSamples = 0;       // saiz sample_count
    unsigned int nSaizDefault = 0;       // default_sample_info_size (0: sizes listed)
    unsigned long long llSaizBytes = 0;  // the sizes summed
    unsigned int nSaioEntries = 0;       // saio entry_count
    long long llSencDataOffset = -1;     // file offset of the first sample's information in senc
    long long llSencBytes = 0;           // bytes of all samples' information
    // saio: its first offset as stored (a file offset in a sample table, relative to the
    // fragment's base in a track fragment).
    unsigned long long llSaioFirst = 0;
    // The IV sizes (bit 0: 0 bytes, bit 1: 8, bit 2: 16) with which senc's entries fill it exactly.
    unsigned int nFittingIvSizes = 0;
};

// What the track fragments of one track held, summed over the fragments.
struct FragmentEncryption {
    unsigned int nFragments = 0;  // track fragments merged
    unsigned int nWithSenc = 0, nWithSaiz = 0, nWithSaio = 0;
    unsigned long long llSencSamples = 0;    // senc sample counts, summed
    unsigned long long llRunSamples = 0;     // the runs' samples of the fragments that have a senc
    unsigned long long llAllRunSamples = 0;  // the runs' samples of every fragment
    // The first fragment (1-based) whose senc, saiz and runs disagree on their sample counts; 0 none.
    unsigned int nFirstMismatch = 0;
    unsigned int nFittingIvSizes = 7;  // as SampleEncryptionBoxes, over every senc
};

class mmStreamReader;

// Reads a senc, saiz or saio child of a sample table or track fragment into `out`; the
// senc's offset is left unknown (-1) where the reader's positions are not the file's.
void ReadEncryptionChild(unsigned int type, mmStreamReader* reader, long long payload, bool inflated,
                         SampleEncryptionBoxes* out);

// Reads a tenc payload (version and flags first); false when it is too short.
bool ReadTrackEncryption(const std::vector<unsigned char>& payload, TrackEncryption* out);
// Reads a pssh payload (version and flags first); false when it is too short.
bool ReadProtectionSystem(const std::vector<unsigned char>& payload, ProtectionSystem* out);
// The senc, saiz and saio readers: payloads with version and flags first.
void ReadSampleEncryption(const std::vector<unsigned char>& payload, long long payloadOffset,
                          SampleEncryptionBoxes* out);
void ReadAuxiliaryInfoSizes(const std::vector<unsigned char>& payload, SampleEncryptionBoxes* out);
void ReadAuxiliaryInfoOffsets(const std::vector<unsigned char>& payload, SampleEncryptionBoxes* out);

// The name of a protection system ID: "Widevine", "PlayReady", "FairPlay", "W3C common",
// "ClearKey", "Marlin", "Adobe Primetime", "Nagra"; empty for others.
std::string ProtectionSystemName(const unsigned char* systemId);
// A 16-byte ID as 8-4-4-4-12 hexadecimal digits.
std::string UuidText(const unsigned char* id);
