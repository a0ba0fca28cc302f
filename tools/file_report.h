// One file as every command that describes it sees it: what the probe's file-information
// record says, what the facts extension says of the file and its tracks, and why the
// file did not open when it did not. Gathered with one stream and one demux handle;
// `info` prints it as text and JSON, `report` draws it with the samples it reads on
// the same handle.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/media_info.h"
#include "host/streams.h"
#include "tools/facts.h"
#include "tools/plugin_host.h"
#include "tools/subtitle_facts.h"

namespace tool {

// One video or audio stream of the probe's record.
struct StreamEntry {
    bool bVideo = false;  // from the program's video list, else its audio list
    unsigned int dwType = 0, dwID = 0, dwFourCC = 0;
    std::string szName, szDescription;
    int nState = 0;
    double dbLength = 0;  // seconds
    unsigned int dwBitRate = 0;
    long long llStartPTS = 0, llPTSOffset = 0;  // 100-ns
    ZorVideoInfo stPicture = {};
    AudioInfo stSound = {};
};

struct SubPictureEntry {
    unsigned int dwType = 0, dwID = 0, dwFourCC = 0;
    std::string szLanguage, szDescription;
};

struct ProgramEntry {
    unsigned int dwNumber = 0, dwID = 0, dwBitrate = 0, dwReferenceStream = 0;
    double dbLength = 0;  // seconds
    std::vector<StreamEntry> vStreams;
    std::vector<SubPictureEntry> vSubPictures;
};

// The seven texts of the record, in its order, by the names every output uses.
extern const char* const kTagNames[MEDIA_META_COUNT];

struct FileReport {
    std::string szPath;
    long long llFileSize = -1;  // -1 when the file could not be read at all

    // Why the file was not described: it cannot be read, or the plug-in refuses it.
    // When the plug-in said why, stOpenError holds its record (bHasOpenError).
    std::string szError;
    bool bRefused = false;  // the file was read, and the plug-in's probe refused it
    bool bHasOpenError = false;
    MP4_OPEN_ERROR stOpenError = {};
    bool Described() const { return szError.empty(); }

    unsigned int dwFormat = 0;
    std::string szFormatName, szFormatDescription;
    double dbLength = 0;  // seconds
    unsigned int dwBitRate = 0;
    std::string arTags[MEDIA_META_COUNT];
    std::vector<ProgramEntry> vPrograms;

    // From the demux handle; bValid is false when the demuxer refuses what the probe
    // described, or the plug-in has no facts extension.
    FileFacts facts;
    TimedFacts timed;  // subtitles, captions, timed metadata and event messages
    std::unique_ptr<DemuxFile> pFile;
    std::string szDemuxError;  // why pFile is null

    const StreamEntry* FindStream(unsigned int id) const;
    const TrackFactsAndEdits* FindTrack(unsigned int id) const;
};

// Reads the stream before the probe does, on the same stream (the report's box tree).
using BeforeProbe = std::function<void(host::FileStream& stream)>;

// Fills `report` for the file at `path`; returns report->Described().
bool GatherFileReport(const Plugin& plugin, const std::string& path, FileReport* report,
                      const BeforeProbe& beforeProbe = {});

// The bit rate of a track: the probe's when it has one, else its bytes over its length
// (fragmented files, whose headers carry no rate). 0 when neither is known.
double TrackBitRate(const FileReport& report, const TrackFactsAndEdits& track);

// The JSON element of one file (the schema's "file" object): the facts, or its error.
Json FileReportJson(const FileReport& report);

// The track's length in seconds: the probe's for its streams, else the media header's.
double TrackSeconds(const FileReport& report, const TrackFactsAndEdits& track);

}  // namespace tool
