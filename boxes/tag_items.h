// Every tag of a file as a list of plain values, beside the seven text slots the probe
// fills: iTunes items (ilst, also those a `keys` box names), QuickTime text items and
// 3GPP asset boxes in udta, a track's own name (udta/name, titl), the cover pictures and
// where an XMP packet lies. Read for people and tools; no delivery path reads them.
#pragma once

#include <string>
#include <vector>

struct TagItem {
    unsigned int nTrackID = 0;  // 0: the movie's; else the track whose udta holds it
    unsigned int dwSource = 0;  // 'ilst', 'mdta' (an ilst item a keys box names), 'udta' (QuickTime text), '3gpp'
    unsigned int dwType =
        0;                // the item's box type ('trkn', 0xA9 'n' 'a' 'm', '----', 'titl'); the key index for 'mdta'
    std::string szName;   // as ffprobe names the tag ("title", "album_artist"); the key or "mean:name" otherwise
    std::string szKey;    // free-form: "mean:name"; keyed: the key ("com.apple.quicktime.make"); else empty
    int nDataType = -1;   // the data box's type indicator (1 UTF-8, 21 signed integer, 0 implicit); -1 none
    std::string szValue;  // UTF-8 text form: "3/12", "120", "Yes"; cut to kMaxTagValueBytes
    unsigned long long llValueBytes = 0;  // the value's bytes in the file
    std::string szLanguage;               // QuickTime and 3GPP texts: ISO 639-2/T, empty when unset
};

struct CoverArt {
    int nDataType = 0;        // 13 JPEG, 14 PNG, 27 BMP, 0 unnamed
    long long llOffset = -1;  // file offset of the picture's bytes; -1 inside a compressed movie header
    unsigned long long llSize = 0;
    unsigned int nWidth = 0;  // from the picture's own header; 0 when it does not say
    unsigned int nHeight = 0;
    std::vector<unsigned char> vBytes;  // the picture itself, kept only where it has no file offset
};

struct MetadataFacts {
    std::vector<TagItem> vTags;     // in file order
    std::vector<CoverArt> vCovers;  // in file order
    // The XMP packet (a uuid box BE7ACFCB-..., QuickTime's XMP_): its payload's offset and size.
    unsigned int dwXmpSource = 0;  // 'uuid', 'XMP_'; 0 without one
    long long llXmpOffset = -1;
    unsigned long long llXmpSize = 0;
};

// Texts longer than this are cut in the list (the slots keep their own rule).
const size_t kMaxTagValueBytes = 4096;
// Tags kept of one file; more are not listed.
const size_t kMaxTags = 4096;

// ffprobe's name of an item or QuickTime text type, empty for types it does not name.
std::string TagNameOf(unsigned int type);

// An ilst item's payload (its data, mean and name children) as a tag; false when it
// holds no data box. Pictures (covr) come through ReadCoverArt instead.
bool ReadIlstItem(unsigned int type, const std::vector<unsigned char>& payload, TagItem* out);

// A QuickTime text item directly in udta: 16-bit length, language, text. False when it
// holds no text.
bool ReadQuickTimeTextItem(unsigned int type, const std::vector<unsigned char>& payload, TagItem* out);

// A 3GPP asset box (titl, dscp, cprt, perf, auth, gnre, albm, yrrc, kywd, clsf, rtng,
// loci): a full box, then language and a UTF-8 or UTF-16 text. False for other types.
bool ReadThreeGppAsset(unsigned int type, const std::vector<unsigned char>& payload, TagItem* out);

// Width and height from the first bytes of a JPEG, PNG or BMP picture; false when they
// do not say.
bool PictureSize(const std::vector<unsigned char>& head, unsigned int* width, unsigned int* height);

// The keys of a `keys` box payload (after version and flags): entry count, then each
// key's size, namespace and name. Index 0 is key 1.
std::vector<std::string> ReadMetadataKeys(const std::vector<unsigned char>& payload);

// Whether a uuid box's 16-byte type is that of an XMP packet.
bool IsXmpUuid(const unsigned char* uuid);
