// The shared corpus of real-world files (CORPUS_DIR) and its manifest, which sits one
// folder up (MANIFEST.tsv). The files are used in place, never copied; a test that needs
// them skips when the folder is absent:
//
//   if (!corpus::Available()) GTEST_SKIP() << "no corpus at " << corpus::Dir();
//   for (const corpus::Entry& e : corpus::Entries()) { ... e.path ... e.ffprobeOpens ... }
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace corpus {

struct Entry {
    std::string name;           // file name inside the corpus folder
    std::string path;           // full path
    uint64_t size = 0;          // bytes on disk
    bool inManifest = false;    // the manifest has a row for it
    bool ffprobeOpens = false;  // the manifest's ffprobe_opens column starts with "yes"
    std::string ffprobeNote;    // that column as written ("yes | v:h264,a:aac; dur=..." or "no: reason")
    std::string exercises;      // the manifest's description of what the file exercises
};

inline std::string Dir() { return CORPUS_DIR; }

inline std::string ManifestPath() { return (std::filesystem::path(Dir()).parent_path() / "MANIFEST.tsv").string(); }

inline bool Available() {
    std::error_code ec;
    return std::filesystem::is_directory(Dir(), ec);
}

// Names of the regular files in the corpus folder, sorted; empty when it is absent.
inline std::vector<std::string> Files() {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(Dir(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Manifest rows by file name; empty when the manifest is absent. Columns are found by
// their header names.
inline std::map<std::string, Entry> Manifest() {
    std::map<std::string, Entry> rows;
    std::ifstream in(ManifestPath());
    std::string line;
    if (!in || !std::getline(in, line)) return rows;
    auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        size_t start = 0, tab;
        while ((tab = text.find('\t', start)) != std::string::npos) {
            fields.push_back(text.substr(start, tab - start));
            start = tab + 1;
        }
        fields.push_back(text.substr(start));
        return fields;
    };
    std::vector<std::string> header = split(line);
    auto column = [&](const char* name) {
        auto it = std::find(header.begin(), header.end(), name);
        return it == header.end() ? header.size() : static_cast<size_t>(it - header.begin());
    };
    const size_t fileCol = column("file"), opensCol = column("ffprobe_opens"), exercisesCol = column("exercises");
    if (fileCol == header.size()) return rows;
    while (std::getline(in, line)) {
        std::vector<std::string> fields = split(line);
        if (fileCol >= fields.size() || fields[fileCol].empty()) continue;
        Entry e;
        e.name = fields[fileCol];
        e.path = (std::filesystem::path(Dir()) / e.name).string();
        e.inManifest = true;
        if (opensCol < fields.size()) {
            e.ffprobeNote = fields[opensCol];
            e.ffprobeOpens = e.ffprobeNote.compare(0, 3, "yes") == 0;
        }
        if (exercisesCol < fields.size()) e.exercises = fields[exercisesCol];
        rows[e.name] = e;
    }
    return rows;
}

// Every file present in the corpus folder, with its manifest row when there is one.
inline std::vector<Entry> Entries() {
    std::map<std::string, Entry> manifest = Manifest();
    std::vector<Entry> entries;
    for (const std::string& name : Files()) {
        Entry e;
        auto it = manifest.find(name);
        if (it != manifest.end()) e = it->second;
        e.name = name;
        e.path = (std::filesystem::path(Dir()) / name).string();
        std::error_code ec;
        uintmax_t size = std::filesystem::file_size(e.path, ec);
        e.size = ec ? 0 : static_cast<uint64_t>(size);
        entries.push_back(e);
    }
    return entries;
}

}  // namespace corpus
