// Reads what ffprobe said about a fixture in tests/data/ (written by
// tests/data/make-test-data next to each file):
//   FILE.packets.tsv  one row per packet, in ffprobe's order (file order of its demuxer)
//   FILE.streams.tsv  one row per stream
//   FILE.format.tsv   key/value rows: format fields and "tag:NAME" metadata
//   FILE.extradata.tsv  one row per stream: the codec configuration ffprobe holds
// Columns are found by their header names, so added columns do not break readers.
//
//   oracle::Probe probe;
//   std::string error;
//   ASSERT_TRUE(oracle::LoadProbe(oracle::TestDataPath("h264_aac.mp4"), &probe, &error)) << error;
#pragma once

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace oracle {

// ffprobe prints "N/A" (or nothing) where it has no value.
constexpr int64_t kNoValue = INT64_MIN;

struct Packet {
    int streamIndex = -1;
    int trackId = 0;         // from the stream's "id" (0x1 -> 1): the tkhd track ID
    std::string codecType;   // "video", "audio", ...
    int64_t pts = kNoValue;  // stream time base; after the edit list, with composition offsets
    int64_t dts = kNoValue;  // stream time base; after the edit list
    int64_t duration = kNoValue;
    int64_t size = 0;
    int64_t pos = -1;      // file offset of the first byte
    std::string flags;     // "K_" key frame, "__" other, "KD" key frame to discard (priming)
    uint32_t adler32 = 0;  // zlib adler32 of the packet's bytes

    bool IsKey() const { return !flags.empty() && flags[0] == 'K'; }
    bool IsDiscarded() const { return flags.size() > 1 && flags[1] == 'D'; }
};

struct Stream {
    int index = -1;
    std::string id;  // as printed, "0x1"
    int trackId = 0;
    std::string codecType;
    std::string codecName;                     // "h264", "aac", "pcm_s16le", ...
    std::string codecTag;                      // sample-entry FourCC as printed: "avc1", "mp4a", "sowt", ...
    int width = 0, height = 0;                 // 0 for sound
    int sampleRate = 0, channels = 0;          // 0 for video
    int64_t timeBaseNum = 0, timeBaseDen = 0;  // 1/timescale
    int64_t startPts = kNoValue;
    int64_t durationTs = kNoValue;
    int64_t nbFrames = kNoValue;  // N/A for fragmented files
    // Sound: ffprobe's bits per coded sample (PCM widths, 4 for IMA ADPCM, 0 for
    // compressed codecs) and the lossless codecs' decoded depth (kNoValue where none).
    int bitsPerSample = 0;
    int64_t bitsPerRawSample = kNoValue;
};

struct Probe {
    std::vector<Stream> streams;
    std::vector<Packet> packets;
    std::vector<std::pair<std::string, std::string>> format;  // in file order

    // A format field ("duration", "tag:title", ...) or "" when absent.
    std::string Format(const std::string& key) const {
        for (const auto& kv : format)
            if (kv.first == key) return kv.second;
        return {};
    }
    const Stream* StreamOfTrack(int trackId) const {
        for (const Stream& s : streams)
            if (s.trackId == trackId) return &s;
        return nullptr;
    }
    // The interleaved walk ends for every track once any track has delivered its last
    // sample: how many of the packets (in file order) it delivers, when one packet is one
    // sample. Not so for PCM, where ffprobe joins a chunk's samples into one packet.
    size_t PacketsUntilFirstTrackEnds() const {
        std::map<int, size_t> lastOfTrack;
        for (size_t i = 0; i < packets.size(); ++i) lastOfTrack[packets[i].trackId] = i;
        size_t end = packets.size();
        for (const auto& kv : lastOfTrack)
            if (kv.second + 1 < end) end = kv.second + 1;
        return end;
    }
    std::vector<Packet> PacketsOfTrack(int trackId) const {
        std::vector<Packet> out;
        for (const Packet& p : packets)
            if (p.trackId == trackId) out.push_back(p);
        return out;
    }
};

inline std::string TestDataPath(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }

inline bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline uint32_t Adler32(const uint8_t* data, size_t size) {
    uLong sum = adler32(0L, Z_NULL, 0);
    while (size > 0) {  // zlib takes a uInt length
        uInt part = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        sum = adler32(sum, data, part);
        data += part;
        size -= part;
    }
    return static_cast<uint32_t>(sum);
}

namespace detail {

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// A TSV file as rows of name -> value, keyed by the header line.
inline bool ReadTable(const std::string& path, std::vector<std::map<std::string, std::string>>* rows,
                      std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot open " + path;
        return false;
    }
    std::string line;
    if (!std::getline(in, line)) {
        *error = path + " has no header";
        return false;
    }
    std::vector<std::string> header = SplitTabs(line);
    int lineNo = 1;
    while (std::getline(in, line)) {
        ++lineNo;
        if (line.empty()) continue;
        std::vector<std::string> fields = SplitTabs(line);
        if (fields.size() != header.size()) {
            *error = path + ":" + std::to_string(lineNo) + ": " + std::to_string(fields.size()) +
                     " fields, header has " + std::to_string(header.size());
            return false;
        }
        std::map<std::string, std::string> row;
        for (size_t i = 0; i < header.size(); ++i) row[header[i]] = fields[i];
        rows->push_back(std::move(row));
    }
    return true;
}

inline std::string Field(const std::map<std::string, std::string>& row, const char* name) {
    auto it = row.find(name);
    return it == row.end() ? std::string() : it->second;
}

// Whole decimal (or 0x-hex when base is 16) number, kNoValue for "N/A" or empty; sets *ok
// to false on anything else.
inline int64_t Number(const std::string& text, bool* ok, int base = 10) {
    if (text.empty() || text == "N/A") return kNoValue;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || end == text.c_str() || *end != '\0') {
        *ok = false;
        return kNoValue;
    }
    return v;
}

inline int SmallNumber(const std::string& text, bool* ok) {
    int64_t v = Number(text, ok);
    if (v == kNoValue) return 0;
    if (v < INT_MIN || v > INT_MAX) {
        *ok = false;
        return 0;
    }
    return static_cast<int>(v);
}

}  // namespace detail

// Loads MEDIA.streams.tsv, MEDIA.packets.tsv and MEDIA.format.tsv (the last is optional).
inline bool LoadProbe(const std::string& mediaPath, Probe* probe, std::string* error) {
    using detail::Field;
    using detail::Number;
    using detail::SmallNumber;
    *probe = Probe();
    bool ok = true;

    std::vector<std::map<std::string, std::string>> rows;
    if (!detail::ReadTable(mediaPath + ".streams.tsv", &rows, error)) return false;
    for (const auto& row : rows) {
        Stream s;
        s.index = SmallNumber(Field(row, "index"), &ok);
        s.id = Field(row, "id");
        s.trackId = SmallNumber(Field(row, "track_id"), &ok);
        s.codecType = Field(row, "codec_type");
        s.codecName = Field(row, "codec_name");
        s.codecTag = Field(row, "codec_tag_string");
        s.width = SmallNumber(Field(row, "width"), &ok);
        s.height = SmallNumber(Field(row, "height"), &ok);
        s.sampleRate = SmallNumber(Field(row, "sample_rate"), &ok);
        s.channels = SmallNumber(Field(row, "channels"), &ok);
        std::string timeBase = Field(row, "time_base");
        size_t slash = timeBase.find('/');
        if (slash != std::string::npos) {
            s.timeBaseNum = Number(timeBase.substr(0, slash), &ok);
            s.timeBaseDen = Number(timeBase.substr(slash + 1), &ok);
        }
        s.startPts = Number(Field(row, "start_pts"), &ok);
        s.durationTs = Number(Field(row, "duration_ts"), &ok);
        s.nbFrames = Number(Field(row, "nb_frames"), &ok);
        s.bitsPerSample = SmallNumber(Field(row, "bits_per_sample"), &ok);
        s.bitsPerRawSample = Number(Field(row, "bits_per_raw_sample"), &ok);
        probe->streams.push_back(s);
    }

    rows.clear();
    if (!detail::ReadTable(mediaPath + ".packets.tsv", &rows, error)) return false;
    for (const auto& row : rows) {
        Packet p;
        p.streamIndex = SmallNumber(Field(row, "stream_index"), &ok);
        p.trackId = SmallNumber(Field(row, "track_id"), &ok);
        p.codecType = Field(row, "codec_type");
        p.pts = Number(Field(row, "pts"), &ok);
        p.dts = Number(Field(row, "dts"), &ok);
        p.duration = Number(Field(row, "duration"), &ok);
        p.size = Number(Field(row, "size"), &ok);
        p.pos = Number(Field(row, "pos"), &ok);
        p.flags = Field(row, "flags");
        std::string hash = Field(row, "adler32");
        if (hash.compare(0, 8, "adler32:") == 0) hash = hash.substr(8);  // ffprobe's own spelling
        int64_t sum = Number(hash, &ok, 16);
        if (sum < 0 || sum > 0xFFFFFFFFll) ok = false;
        p.adler32 = static_cast<uint32_t>(sum);
        probe->packets.push_back(p);
    }

    std::ifstream format(mediaPath + ".format.tsv");
    std::string line;
    if (format && std::getline(format, line)) {  // header "key value"
        while (std::getline(format, line)) {
            size_t tab = line.find('\t');
            if (tab != std::string::npos) probe->format.emplace_back(line.substr(0, tab), line.substr(tab + 1));
        }
    }

    if (!ok) *error = "a number in the oracle of " + mediaPath + " does not parse";
    return ok;
}

// Loads MEDIA.extradata.tsv: for each stream's track ID, the codec configuration
// ffprobe holds for it (empty when it holds none), and its sample-entry tag.
struct Extradata {
    std::string codecTag;
    std::vector<uint8_t> bytes;
};
inline bool LoadExtradata(const std::string& mediaPath, std::map<int, Extradata>* out, std::string* error) {
    std::vector<std::map<std::string, std::string>> rows;
    if (!detail::ReadTable(mediaPath + ".extradata.tsv", &rows, error)) return false;
    bool ok = true;
    for (const auto& row : rows) {
        Extradata e;
        e.codecTag = detail::Field(row, "codec_tag_string");
        const std::string hex = detail::Field(row, "extradata");
        if (hex.size() % 2 != 0) ok = false;
        for (size_t i = 0; ok && i + 1 < hex.size(); i += 2) {
            char* end = nullptr;
            const std::string digits = hex.substr(i, 2);
            long v = std::strtol(digits.c_str(), &end, 16);
            if (*end != '\0') ok = false;
            e.bytes.push_back(static_cast<uint8_t>(v));
        }
        (*out)[detail::SmallNumber(detail::Field(row, "track_id"), &ok)] = e;
    }
    if (!ok) *error = "the extradata oracle of " + mediaPath + " does not parse";
    return ok;
}

}  // namespace oracle
