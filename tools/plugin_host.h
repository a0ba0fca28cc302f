// The plug-in as this program hosts it: loaded with dlopen, reached only through its
// plain-named entry points and the two descriptor tables they return.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/media_info.h"
#include "host/streams.h"
#include "plugin/mp4_facts.h"
#include "plugin/plugin_api.h"

namespace tool {

class Plugin {
public:
    // The default plug-in sits in ../lib beside this program's own directory.
    static std::string DefaultPath();
    // Null with a one-line reason in *error when the library or an entry point is missing.
    static std::unique_ptr<Plugin> Load(const std::string& path, std::string* error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    std::string Version() const;
    // An entry point found by its plain name; null when the plug-in has none.
    void* Symbol(const char* name) const;
    // The table rows before the all-zero terminator.
    const std::vector<const DEMUX_INFO*>& DemuxModes() const { return m_vDemuxModes; }
    const std::vector<const FILE_FORMAT_INFO*>& FileFormats() const { return m_vFileFormats; }

    // The probe entry comes from the first file-format row; null when there is none.
    PFN_GET_FILE_INFO Probe() const;
    // The first demux row for the FourCC, or the first row of all for FourCC 0.
    const DEMUX_INFO* DemuxFor(unsigned int fourcc) const;

private:
    explicit Plugin(void* library) : m_pLibrary(library) {}

    void* m_pLibrary;
    PFN_GET_MULTI_VERSION m_pfnGetMultiVersion = nullptr;
    std::vector<const DEMUX_INFO*> m_vDemuxModes;
    std::vector<const FILE_FORMAT_INFO*> m_vFileFormats;
};

// Why the plug-in refuses the file behind `reader`, for people: "not a file the plug-in
// can read: moov at 48,180: trak at 48,296: no mdia". The plug-in's word when it says
// one (Mp4GetOpenError), else `fallback`.
std::string RefusalText(const Plugin& plugin, STREAM_READER reader, const std::string& fallback);
// The plug-in's record of why it refuses the file; false when it does not say (an
// older plug-in, or a file it does not refuse).
bool ReadRefusal(const Plugin& plugin, STREAM_READER reader, MP4_OPEN_ERROR* error);

struct TrackKind {
    unsigned int dwID;
    unsigned int dwType;    // AV_STREAM_TYPE
    unsigned int dwFourCC;  // codec code from the probe
    double dbLength;        // seconds
};

// One file probed and opened for demultiplexing. The demux handle reads through the
// file stream, so the handle is destroyed first.
class DemuxFile {
public:
    static std::unique_ptr<DemuxFile> Open(const Plugin& plugin, const std::string& path, std::string* error);
    // Without the probe, for a file whose container code is known already (its track
    // list then stays empty).
    static std::unique_ptr<DemuxFile> OpenKnown(const Plugin& plugin, const std::string& path, unsigned int fourcc,
                                                std::string* error);
    // On a stream already open (and perhaps probed, `info` then lists its tracks and is
    // handed to the demuxer): one file, one stream, whatever else reads it first.
    static std::unique_ptr<DemuxFile> FromStream(const Plugin& plugin, std::unique_ptr<host::FileStream> stream,
                                                 unsigned int fourcc, const MEDIA_FILE_INFO* info, std::string* error);
    ~DemuxFile();
    DemuxFile(const DemuxFile&) = delete;
    DemuxFile& operator=(const DemuxFile&) = delete;

    const DEMUX_INFO& Demux() const { return *m_pDemux; }
    void* Handle() const { return m_pHandle; }
    long long FileSize() const { return m_pStream->Size(); }
    const std::vector<TrackKind>& Tracks() const { return m_vTracks; }
    // Reads `size` bytes at `offset` of the file (for samples no block delivers); false
    // when the file does not hold them all.
    bool ReadAt(long long offset, void* buffer, unsigned int size) const;
    // Null when the probe lists no video or audio stream with that ID.
    const TrackKind* FindTrack(unsigned int id) const;

private:
    DemuxFile() = default;

    std::unique_ptr<host::FileStream> m_pStream;
    const DEMUX_INFO* m_pDemux = nullptr;
    void* m_pHandle = nullptr;
    std::vector<TrackKind> m_vTracks;
};

}  // namespace tool
