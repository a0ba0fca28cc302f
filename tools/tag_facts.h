// The plug-in's tag, cover art and protection entry points as this program uses them:
// read once per file, shown in info's text and JSON and written by extract --cover.
#pragma once

#include <string>
#include <vector>

#include "plugin/mp4_facts.h"
#include "tools/plugin_host.h"
#include "tools/text.h"

namespace tool {

struct TagApi {
    decltype(&Mp4GetMetadataFacts) pfnMetadata = nullptr;
    decltype(&Mp4GetTag) pfnTag = nullptr;
    decltype(&Mp4GetCoverArt) pfnCover = nullptr;
    decltype(&Mp4ReadCoverArt) pfnReadCover = nullptr;
    decltype(&Mp4GetTrackProtection) pfnProtection = nullptr;
    decltype(&Mp4GetProtectionSystem) pfnSystem = nullptr;
    // Null members for an older plug-in.
    static TagApi Find(const Plugin& plugin);
};

struct TagFacts {
    bool bValid = false;  // the plug-in has the entry points and the file gave its counts
    MP4_METADATA_FACTS stCounts = {};
    std::vector<MP4_TAG> vTags;
    std::vector<MP4_COVER_ART> vCovers;
    std::vector<MP4_TRACK_PROTECTION> vProtection;  // of the protected tracks only
    std::vector<MP4_PROTECTION_SYSTEM> vSystems;
};

TagFacts ReadTagFacts(const TagApi& api, const DemuxFile& file, const std::vector<unsigned int>& trackIDs);

// Named rows: the movie's tags, cover pictures, XMP packet and protection systems; a
// track's own tags and protection.
FactRows MovieTagRows(const TagFacts& facts);
FactRows TrackTagRows(const TagFacts& facts, unsigned int trackID);

// Adds "tags", "covers", "xmp" and "protection_systems" to the facts object, and each
// protected track's "protection" to its track object (matched by "id").
void AddTagFactsJson(const TagFacts& facts, Json* factsObject);

// Writes the file's first cover picture to `output` ("-" for standard output); returns
// the program's exit status.
int ExtractCover(const Plugin& plugin, const std::string& input, const std::string& output, bool json);

}  // namespace tool
