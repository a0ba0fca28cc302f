/*
 * Reads tags, cover art, XMP location and encryption facts through the plug-in and presents them
 * as text rows or JSON, and can also write a cover picture to a file or to standard output.
 * TagApi::Find resolves the plug-in functions, ReadTagFacts copies their records into a TagFacts,
 * and the row and JSON functions use only that. The bValid flag separates a plug-in that could not
 * answer from a file that has nothing to report. ExtractCover runs the same reading steps itself
 * before it fetches the picture bytes.
 */
#include "tools/tag_facts.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "tools/commands.h"
#include "tools/output_file.h"

namespace tool {

namespace {

// A file lists at most this many of each; the counts say how many there are.
const unsigned int kMaxListed = 10000;

// The plug-in's records start zeroed, with their size filled in before the call, so that the
// plug-in can tell which layout it is given.
template <typename Record>
Record Sized() {
    Record record{};
    record.cbSize = sizeof(Record);
    return record;
}

std::string Hex(const unsigned char* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) out += fmt::format("{:02x}", bytes[i]);
    return out;
}

// The id must have 16 bytes. Its 32 hex digits are grouped 8-4-4-4-12.
std::string Uuid(const unsigned char* id) {
    std::string hex = Hex(id, 16);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// Lines in info's manner: "Key : value", texts from the file escaped.
// "album_artist" -> "Album artist"; keys and free-form names as they are.
std::string Label(const MP4_TAG& tag) {
    std::string name = FieldText(tag.szName);
    // Names from mdta keys and from "----" tags are chosen by whoever wrote the file, so their
    // spelling is kept.
    if (tag.dwSource == MP4_FOURCC('m', 'd', 't', 'a') || tag.dwType == MP4_FOURCC('-', '-', '-', '-')) return name;
    if (tag.dwType == MP4_FOURCC('t', 'r', 'k', 'n')) return "Track position";
    if (tag.dwType == MP4_FOURCC('d', 'i', 's', 'k')) return "Part position";
    // This also guarantees a first character for the capital letter below.
    if (name.empty()) return "Tag " + FourCCText(tag.dwType);
    for (char& c : name)
        if (c == '_') c = ' ';
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes of UTF-8 text can be where char is signed.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The movie tags the probe's slots already show (artist, title, album, date, genre).
bool ShownBySlots(const MP4_TAG& tag) {
    if (tag.nTrackID != 0 || tag.dwSource == MP4_FOURCC('m', 'd', 't', 'a')) return false;
    std::string name = FieldText(tag.szName);
    return (tag.dwType & 0xFF) == 0xA9 && (name == "artist" || name == "title" || name == "album" || name == "date" ||
                                           name == "genre" || name == "encoder");
}

std::string PictureText(const MP4_COVER_ART& cover) {
    // Drops the six characters of "image/", so "image/jpeg" is shown as JPEG.
    std::string kind = cover.szMimeType[0] ? FieldText(cover.szMimeType).substr(6) : "unnamed picture";
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string text = kind;
    // The size in pixels is shown only when both sides are known.
    if (cover.nWidth && cover.nHeight) text += fmt::format(", {}x{} pixels", cover.nWidth, cover.nHeight);
    return text + fmt::format(", {} bytes", cover.llSize);
}

// Gives for example "pattern 1:9", or empty text when both counts are zero, which the caller takes
// as no pattern.
std::string PatternText(const MP4_TRACK_PROTECTION& p) {
    return p.nCryptByteBlock || p.nSkipByteBlock ? fmt::format("pattern {}:{}", p.nCryptByteBlock, p.nSkipByteBlock)
                                                 : std::string();
}

}  // namespace

// A function the plug-in does not have stays null, so each pointer is tested before use.
TagApi TagApi::Find(const Plugin& plugin) {
    TagApi api;
    api.pfnMetadata = reinterpret_cast<decltype(&Mp4GetMetadataFacts)>(plugin.Symbol("Mp4GetMetadataFacts"));
    api.pfnTag = reinterpret_cast<decltype(&Mp4GetTag)>(plugin.Symbol("Mp4GetTag"));
    api.pfnCover = reinterpret_cast<decltype(&Mp4GetCoverArt)>(plugin.Symbol("Mp4GetCoverArt"));
    api.pfnReadCover = reinterpret_cast<decltype(&Mp4ReadCoverArt)>(plugin.Symbol("Mp4ReadCoverArt"));
    api.pfnProtection = reinterpret_cast<decltype(&Mp4GetTrackProtection)>(plugin.Symbol("Mp4GetTrackProtection"));
    api.pfnSystem = reinterpret_cast<decltype(&Mp4GetProtectionSystem)>(plugin.Symbol("Mp4GetProtectionSystem"));
    return api;
}

TagFacts ReadTagFacts(const TagApi& api, const DemuxFile& file, const std::vector<unsigned int>& trackIDs) {
    TagFacts facts;
    facts.stCounts = Sized<MP4_METADATA_FACTS>();
    // All five reading functions are needed, and if one is missing or the counts cannot be read
    // the result stays invalid and its lists empty. The function that reads picture bytes is not
    // among them; ExtractCover tests that one itself.
    if (!api.pfnMetadata || !api.pfnTag || !api.pfnCover || !api.pfnProtection || !api.pfnSystem ||
        !api.pfnMetadata(file.Handle(), &facts.stCounts))
        return facts;
    facts.bValid = true;
    for (unsigned int i = 0; i < facts.stCounts.nTagCount && i < kMaxListed; ++i) {
        MP4_TAG tag = Sized<MP4_TAG>();
        // A record that cannot be read is skipped, so the list can be shorter than the count.
        if (api.pfnTag(file.Handle(), i, &tag)) facts.vTags.push_back(tag);
    }
    for (unsigned int i = 0; i < facts.stCounts.nCoverCount && i < kMaxListed; ++i) {
        MP4_COVER_ART cover = Sized<MP4_COVER_ART>();
        if (api.pfnCover(file.Handle(), i, &cover)) facts.vCovers.push_back(cover);
    }
    for (unsigned int id : trackIDs) {
        MP4_TRACK_PROTECTION protection = Sized<MP4_TRACK_PROTECTION>();
        // A track without a scheme is not protected and is left out, so each entry in the list
        // stands for a protected track.
        if (api.pfnProtection(file.Handle(), id, &protection) && protection.dwScheme)
            facts.vProtection.push_back(protection);
    }
    for (unsigned int i = 0; i < facts.stCounts.nProtectionSystemCount && i < kMaxListed; ++i) {
        MP4_PROTECTION_SYSTEM system = Sized<MP4_PROTECTION_SYSTEM>();
        if (api.pfnSystem(file.Handle(), i, &system)) facts.vSystems.push_back(system);
    }
    return facts;
}

FactRows MovieTagRows(const TagFacts& facts) {
    FactRows rows;
    // Track ID 0 marks a tag of the whole movie; tags of a single track are shown by TrackTagRows.
    for (const MP4_TAG& tag : facts.vTags)
        if (tag.nTrackID == 0 && !ShownBySlots(tag)) AddRow(&rows, Label(tag), WideToUtf8(tag.szValue));
    for (const MP4_COVER_ART& cover : facts.vCovers) AddRow(&rows, "Cover", PictureText(cover));
    if (facts.stCounts.dwXmpSource)
        AddRow(&rows, "XMP",
               fmt::format("{} bytes at offset {} ({})", facts.stCounts.llXmpSize, facts.stCounts.llXmpOffset,
                           FourCCText(facts.stCounts.dwXmpSource)));
    for (const MP4_PROTECTION_SYSTEM& s : facts.vSystems) {
        std::string keys;
        // The count comes from the file and may exceed the fixed array, so both limits apply.
        for (unsigned int k = 0; k < s.nKeyIdCount && k < MP4_MAX_KEY_IDS; ++k)
            keys += (k ? ", " : "") + Hex(s.arKeyIds[k], 16);
        AddRow(&rows, "Protection system",
               fmt::format("{} ({}), {} bytes of data, in {}{}",
                           s.szSystemName[0] ? FieldText(s.szSystemName) : "unknown", Uuid(s.arSystemId), s.llDataSize,
                           FourCCText(s.dwPlace), keys.empty() ? "" : ", key IDs " + keys));
    }
    return rows;
}

FactRows TrackTagRows(const TagFacts& facts, unsigned int trackID) {
    FactRows rows;
    for (const MP4_TAG& tag : facts.vTags)
        if (tag.nTrackID == trackID) AddRow(&rows, Label(tag), WideToUtf8(tag.szValue));
    for (const MP4_TRACK_PROTECTION& p : facts.vProtection) {
        if (p.nTrackID != trackID) continue;
        // The defaults row needs a tenc box, but the boxes row below is added for every protected
        // track.
        if (p.bTrackEncryption) {
            std::string defaults = "key ID " + Hex(p.arDefaultKeyId, 16);
            // An IV size of zero means that samples carry no IV of their own and share the
            // constant one.
            defaults += p.nDefaultIvSize ? fmt::format(", {}-byte IVs", p.nDefaultIvSize)
                                         : fmt::format(", constant IV {}", Hex(p.arConstantIv, p.nConstantIvSize));
            if (!PatternText(p).empty()) defaults += ", " + PatternText(p);
            if (!p.bDefaultProtected) defaults += ", samples in the clear by default";
            AddRow(&rows, "Encryption defaults", defaults);
        }
        // Each name brings its own trailing space, so the verdict can follow directly, as in "senc
        // saio (consistent)" or "none (consistent)".
        std::string boxes = std::string(p.bSenc ? "senc " : "") + (p.bSaiz ? "saiz " : "") + (p.bSaio ? "saio " : "");
        AddRow(&rows, "Encryption boxes",
               (boxes.empty() ? std::string("none ") : boxes) +
                   (p.bConsistent ? "(consistent)" : "(" + FieldText(p.szInconsistency) + ")"));
    }
    return rows;
}

void AddTagFactsJson(const TagFacts& facts, Json* out) {
    // Without valid facts no member is added. With them, tags, covers and protection systems are
    // written even when empty, so an empty array means that the file was examined and nothing was
    // listed.
    if (!facts.bValid) return;
    Json tags = Json::array();
    for (const MP4_TAG& t : facts.vTags) {
        Json tag = {{"source", FourCCJson(t.dwSource)},
                    {"name", FieldText(t.szName)},
                    {"value", WideToUtf8(t.szValue)},
                    {"value_bytes", t.llValueBytes}};
        if (t.nTrackID) tag["track_id"] = t.nTrackID;
        // For mdta tags the type field holds an index into the key table, not a four-character
        // code, so it goes out as a number under another name.
        if (t.dwSource == MP4_FOURCC('m', 'd', 't', 'a'))
            tag["key_index"] = t.dwType;
        else
            tag["type"] = FourCCJson(t.dwType);
        if (t.szKey[0]) tag["key"] = WideToUtf8(t.szKey);
        // Zero is a real data type; a negative value means there is none.
        if (t.nDataType >= 0) tag["data_type"] = t.nDataType;
        if (t.szLanguage[0]) tag["language"] = FieldText(t.szLanguage);
        tags.push_back(tag);
    }
    (*out)["tags"] = tags;
    Json covers = Json::array();
    for (const MP4_COVER_ART& c : facts.vCovers) {
        Json cover = {{"data_type", c.nDataType}, {"size_bytes", c.llSize}};
        if (c.szMimeType[0]) cover["mime_type"] = FieldText(c.szMimeType);
        // A negative offset means that no position is known, while 0 would be written.
        if (c.llOffset >= 0) cover["offset"] = c.llOffset;
        if (c.nWidth && c.nHeight) cover["width"] = c.nWidth, cover["height"] = c.nHeight;
        covers.push_back(cover);
    }
    (*out)["covers"] = covers;
    if (facts.stCounts.dwXmpSource)
        (*out)["xmp"] = {{"source", FourCCJson(facts.stCounts.dwXmpSource)},
                         {"offset", facts.stCounts.llXmpOffset},
                         {"size_bytes", facts.stCounts.llXmpSize}};
    Json systems = Json::array();
    for (const MP4_PROTECTION_SYSTEM& s : facts.vSystems) {
        Json system = {{"system_id", Uuid(s.arSystemId)},
                       {"version", s.nVersion},
                       {"data_bytes", s.llDataSize},
                       {"place", FourCCJson(s.dwPlace)}};
        if (s.szSystemName[0]) system["system_name"] = FieldText(s.szSystemName);
        if (s.llOffset >= 0) system["offset"] = s.llOffset;
        // Only versions above 0 of the box list key IDs, so version 0 gets no members for them,
        // not an empty list.
        if (s.nVersion > 0) {
            Json keys = Json::array();
            for (unsigned int k = 0; k < s.nKeyIdCount && k < MP4_MAX_KEY_IDS; ++k)
                keys.push_back(Hex(s.arKeyIds[k], 16));
            system["key_ids"] = keys;
            // The full count from the file; it can be larger than the list above, which stops at
            // MP4_MAX_KEY_IDS.
            system["key_id_count"] = s.nKeyIdCount;
        }
        systems.push_back(system);
    }
    (*out)["protection_systems"] = systems;
    // The rest edits the track objects in place and needs them to be there already.
    if (!out->contains("tracks")) return;
    for (Json& track : (*out)["tracks"]) {
        for (const MP4_TRACK_PROTECTION& p : facts.vProtection) {
            if (!track.contains("id") || track["id"] != p.nTrackID) continue;
            // The scheme version holds the major number in the high 16 bits and the minor in the
            // low 16, so 0x00010000 is written as "1.0".
            Json protection = {
                {"scheme", FourCCJson(p.dwScheme)},
                {"scheme_version", fmt::format("{}.{}", p.nSchemeVersion >> 16, p.nSchemeVersion & 0xFFFF)},
                {"original_format", FourCCJson(p.dwOriginalFormat)},
                {"senc", p.bSenc != 0},
                {"saiz", p.bSaiz != 0},
                {"saio", p.bSaio != 0},
                {"senc_samples", p.llSencSamples},
                {"consistent", p.bConsistent != 0}};
            if (p.szInconsistency[0]) protection["inconsistency"] = FieldText(p.szInconsistency);
            if (p.bTrackEncryption) {
                Json tenc = {{"version", p.nTencVersion},
                             {"protected", p.bDefaultProtected != 0},
                             {"iv_size_bytes", p.nDefaultIvSize},
                             {"key_id", Hex(p.arDefaultKeyId, 16)}};
                // Version 0 of the box has no pattern fields, so they are left out and not
                // reported as zero.
                if (p.nTencVersion > 0)
                    tenc["crypt_byte_block"] = p.nCryptByteBlock, tenc["skip_byte_block"] = p.nSkipByteBlock;
                if (p.nConstantIvSize) tenc["constant_iv"] = Hex(p.arConstantIv, p.nConstantIvSize);
                protection["tenc"] = tenc;
            }
            track["protection"] = protection;
        }
    }
}

// Takes the first cover listed. Everything that can fail while reading is checked before the
// output is created, so a file without a usable picture leaves no new output behind.
int ExtractCover(const Plugin& plugin, const std::string& input, const std::string& output, bool json) {
    std::string error;
    std::unique_ptr<DemuxFile> file = DemuxFile::Open(plugin, input, &error);
    if (!file) return ReportFileError(input, error);
    TagApi api = TagApi::Find(plugin);
    if (!api.pfnReadCover) return ReportFileError(input, "the plug-in offers no cover art");
    // No track IDs are passed, because track protection plays no part here.
    TagFacts facts = ReadTagFacts(api, *file, {});
    if (facts.vCovers.empty()) return ReportFileError(input, "the file holds no cover art");
    const MP4_COVER_ART& cover = facts.vCovers[0];
    std::vector<unsigned char> bytes(static_cast<size_t>(cover.llSize));
    // An empty picture skips the read and counts as complete, which produces an empty output.
    const long long got = bytes.empty() ? 0 : api.pfnReadCover(file->Handle(), 0, bytes.data(), bytes.size());
    // A short read is refused, so a truncated picture is not written.
    if (got != static_cast<long long>(bytes.size()))
        return ReportFileError(input, "the cover picture lies past the end of the file");
    const bool toStdout = output == "-";
    std::unique_ptr<OutputFile> out;
    if (!toStdout) {
        out = OutputFile::Create(output, input, &error);
        if (!out) return ReportFileError(input, error);
    }
    FILE* stream = toStdout ? stdout : out->Stream();
    // The order matters: Commit runs only after every byte was accepted, so a failed write is
    // never committed. Standard output is flushed instead, since a full disk or closed pipe may
    // show up only then.
    if ((!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) ||
        (toStdout ? std::fflush(stdout) != 0 : !out->Commit()))
        return ReportFileError(input, "cannot write " + output);
    if (json) {
        Json summary = {{"file", input}, {"output", output}, {"bytes", bytes.size()}, {"data_type", cover.nDataType}};
        if (cover.szMimeType[0]) summary["mime_type"] = FieldText(cover.szMimeType);
        if (cover.nWidth && cover.nHeight) summary["width"] = cover.nWidth, summary["height"] = cover.nHeight;
        // When the picture itself goes to standard output the summary moves to standard error, so
        // the two do not mix, and quiet mode drops it. With a file as output the summary is the
        // requested result and is printed even in quiet mode.
        if (!toStdout || !Quiet()) fmt::print(toStdout ? stderr : stdout, "{}\n", JsonLine(summary));
    } else if (!Quiet()) {
        // The message for people goes to standard error in both cases.
        fmt::print(stderr, "cover art: {} to {}\n", PictureText(cover), toStdout ? "standard output" : output);
    }
    return kExitOk;
}

}  // namespace tool
