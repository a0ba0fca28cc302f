// The sample entries of subtitle, caption and timed-metadata tracks: 3GPP timed text
// (tx3g), QuickTime text, WebVTT (wvtt with vttC and vlab), TTML (stpp), CEA-608/708
// (c608, c708), text and XML metadata (mett, metx) and the camera metadata formats
// (gpmd, camm, mebx with its key table, rtmd, djmd). None of them is delivered; what
// their entries say is shown.
#pragma once

#include <string>
#include <vector>

// What kind of timed track an entry format makes.
enum class TimedKind { kNone, kSubtitles, kCaptions, kMetadata };

// One key of a mebx entry's key table: the local ID the samples' boxes are typed by,
// the key's namespace ('mdta', 'udta') and its value ("com.apple.quicktime.location.ISO6709").
struct MetadataKey {
    unsigned int nLocalId = 0;
    unsigned int dwNamespace = 0;
    std::string szValue;
    unsigned int dwDataType = 0;  // dtyp: the well-known type (1 UTF-8, 23 float32 ...) in the basic namespace, else 0
};

struct TimedEntry {
    unsigned int dwFormat = 0;  // 0: no such entry
    // stpp, metx: the XML namespace(s) and schema locations; stpp: its auxiliary MIME
    // types; mett, sbtt: the MIME format; mett, metx, sbtt: the content encoding.
    std::string szNamespace, szSchemaLocation, szMimeTypes, szContentEncoding;
    std::string szConfig;            // wvtt: the vttC text (the WebVTT file header)
    std::string szLabel;             // wvtt: the vlab source label
    std::string szFontName;          // tx3g: the first font of its font table
    std::vector<MetadataKey> vKeys;  // mebx
};

// The kind of track an entry of this format is; kNone for the others.
TimedKind TimedKindOf(unsigned int format);

// Reads an entry from its format field on (`entry` holds what the file has of it); the
// format must be one TimedKindOf names. Fields the entry is too short for stay empty.
void ReadTimedEntry(const std::vector<unsigned char>& entry, TimedEntry* out);
