/*
 * Hosts the demultiplexer library and opens media files through it. Load resolves the entry points
 * and turns the library's two descriptor tables into vectors of row pointers, from which the probe
 * and the demux functions are later taken. Opening a file leads from a file stream through the
 * optional probe to FromStream, which creates the demux handle on that same stream. The rows and
 * the functions they point to belong to the loaded library, so a Plugin has to outlive the
 * DemuxFile objects made from it.
 */
#include "tools/plugin_host.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <utility>

#include "tools/input.h"

namespace tool {

namespace {

// The tables end with an all-zero row; a table without one must not run us off the end.
const size_t kMaxTableRows = 256;

// Compares the raw memory of the row, padding included, so one non-zero byte is enough to keep a
// row in the table.
template <typename Row>
bool IsTerminator(const Row* row) {
    static const Row zero{};
    return std::memcmp(row, &zero, sizeof(Row)) == 0;
}

// Stores pointers into the table rather than copies, so the result is good while the table's
// memory is. A null table gives an empty vector, and reading stops after kMaxTableRows rows.
template <typename Row>
std::vector<const Row*> TableRows(const Row* table) {
    std::vector<const Row*> rows;
    for (size_t i = 0; table && i < kMaxTableRows && !IsTerminator(&table[i]); ++i) rows.push_back(&table[i]);
    return rows;
}

// Flattens the programs into one list: the video streams of a program, then its audio streams,
// then the next program. Null info, as OpenKnown passes down, gives an empty list.
std::vector<TrackKind> TracksOf(const MEDIA_FILE_INFO* info) {
    std::vector<TrackKind> tracks;
    if (!info || !info->pPrograms) return tracks;
    auto add = [&tracks](const StreamInfo* streams, int count) {
        for (int i = 0; streams && i < count; ++i)
            tracks.push_back({streams[i].dwID, streams[i].dwType, streams[i].dwFourCC, streams[i].dbLength});
    };
    for (int p = 0; p < info->nProgramCount; ++p) {
        add(info->pPrograms[p].pVideo, info->pPrograms[p].nVideoCount);
        add(info->pPrograms[p].pAudio, info->pPrograms[p].nAudioCount);
    }
    return tracks;
}

// Lets a unique_ptr hand the probe's result back through MFIRelease on each return path of Open.
struct FileInfoDeleter {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};

}  // namespace

std::string Plugin::DefaultPath() {
    char self[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    // A bare name without a slash makes dlopen search the system's library path.
    if (length <= 0) return "libmp4demux.so";
    std::string path(self, static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash);
    // Beside the build tree's bin/ lies lib/; an installed tree may put the libraries in
    // a multiarch folder (lib/x86_64-linux-gnu under /usr).
    const std::string inBuildTree = path + "/../lib/libmp4demux.so";
    if (access(inBuildTree.c_str(), F_OK) == 0) return inBuildTree;
    return path + "/" MP4DEMUX_BIN_TO_LIB "/libmp4demux.so";
}

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved symbol fail here, with a reason to report, instead of at some
    // later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        *error = "cannot load plug-in: " + std::string(reason ? reason : path);
        return nullptr;
    }
    // From here the Plugin owns the library, so the early return below also closes it.
    std::unique_ptr<Plugin> plugin(new Plugin(library));
    auto getDemuxInfo = reinterpret_cast<PFN_GET_DEMUX_INFO_ARRAY>(dlsym(library, "GetDemuxInfoArray"));
    auto getFileInfoSupport = reinterpret_cast<PFN_GET_FILE_INFO_SUPPORT>(dlsym(library, "GetFileInfoSupport"));
    plugin->m_pfnGetMultiVersion = reinterpret_cast<PFN_GET_MULTI_VERSION>(dlsym(library, "GetMultiVersion"));
    if (!getDemuxInfo || !getFileInfoSupport || !plugin->m_pfnGetMultiVersion) {
        *error = path + ": not a demux plug-in (GetDemuxInfoArray, GetFileInfoSupport or GetMultiVersion missing)";
        return nullptr;
    }
    plugin->m_vDemuxModes = TableRows(getDemuxInfo());
    plugin->m_vFileFormats = TableRows(getFileInfoSupport());
    return plugin;
}

Plugin::~Plugin() { dlclose(m_pLibrary); }

std::string Plugin::Version() const {
    char text[64] = {};
    m_pfnGetMultiVersion(text);
    text[sizeof(text) - 1] = '\0';
    return text;
}

void* Plugin::Symbol(const char* name) const { return dlsym(m_pLibrary, name); }

PFN_GET_FILE_INFO Plugin::Probe() const {
    return m_vFileFormats.empty() ? nullptr : m_vFileFormats.front()->pfnGetFileInfo;
}

const DEMUX_INFO* Plugin::DemuxFor(unsigned int fourcc) const {
    for (const DEMUX_INFO* mode : m_vDemuxModes)
        if (fourcc == 0 || mode->dwFourCC == fourcc) return mode;
    return nullptr;
}

// *error is reset even when the result is false. True needs all four: the entry point exists, its
// call succeeds, the refusal flag is set and the reason is not empty.
bool ReadRefusal(const Plugin& plugin, STREAM_READER reader, MP4_OPEN_ERROR* error) {
    using GetOpenError = int (*)(const STREAM_READER*, MP4_OPEN_ERROR*);
    auto getOpenError = reinterpret_cast<GetOpenError>(plugin.Symbol("Mp4GetOpenError"));
    *error = MP4_OPEN_ERROR{};
    error->cbSize = sizeof(*error);
    if (!getOpenError || !getOpenError(&reader, error) || !error->bRefused || !error->szReason[0]) return false;
    error->szReason[sizeof(error->szReason) - 1] = '\0';
    return true;
}

std::string RefusalText(const Plugin& plugin, STREAM_READER reader, const std::string& fallback) {
    MP4_OPEN_ERROR error;
    if (!ReadRefusal(plugin, reader, &error)) return fallback;
    return "not a file the plug-in can read: " + std::string(error.szReason);
}

std::unique_ptr<DemuxFile> DemuxFile::Open(const Plugin& plugin, const std::string& path, std::string* error) {
    std::unique_ptr<host::FileStream> stream = OpenInput(path, error);
    if (!stream) return nullptr;
    PFN_GET_FILE_INFO probe = plugin.Probe();
    if (!probe) {
        *error = "the plug-in offers no file probe";
        return nullptr;
    }
    // The probe's result is released when Open returns, which is why TracksOf copies the values
    // that DemuxFile keeps.
    std::unique_ptr<MEDIA_FILE_INFO, FileInfoDeleter> info(probe(stream->Reader()));
    if (!info) {
        *error = RefusalText(plugin, stream->Reader(), "not a file the plug-in can read (probe failed)");
        return nullptr;
    }
    return FromStream(plugin, std::move(stream), info->dwFourCC, info.get(), error);
}

std::unique_ptr<DemuxFile> DemuxFile::OpenKnown(const Plugin& plugin, const std::string& path, unsigned int fourcc,
                                                std::string* error) {
    std::unique_ptr<host::FileStream> stream = OpenInput(path, error);
    if (!stream) return nullptr;
    return FromStream(plugin, std::move(stream), fourcc, nullptr, error);
}

std::unique_ptr<DemuxFile> DemuxFile::FromStream(const Plugin& plugin, std::unique_ptr<host::FileStream> stream,
                                                 unsigned int fourcc, const MEDIA_FILE_INFO* info, std::string* error) {
    std::unique_ptr<DemuxFile> file(new DemuxFile());
    file->m_pStream = std::move(stream);
    file->m_vTracks = TracksOf(info);
    file->m_pDemux = plugin.DemuxFor(fourcc);
    const DEMUX_INFO* demux = file->m_pDemux;
    // Delivery needs every function; the facts alone need a handle.
    const bool usable =
        demux && demux->pfnCreate && demux->pfnDestroy &&
        (!info || (demux->pfnGetMaxBlockSize && demux->pfnGetBlock && demux->pfnSeek && demux->pfnGetExtraData));
    if (!usable) {
        *error = "the plug-in has no demuxer for this file's format";
        return nullptr;
    }
    // The probe reads through this same stream and may leave it anywhere, so it is rewound before
    // the demuxer is created.
    file->m_pStream->Seek(0, 0);
    file->m_pHandle = demux->pfnCreate(file->m_pStream->Reader(), demux->dwFourCC, DEMUX_STYLE_DEFAULT, nullptr, info);
    if (!file->m_pHandle) {
        *error = RefusalText(plugin, file->m_pStream->Reader(), "the plug-in cannot demultiplex this file");
        return nullptr;
    }
    return file;
}

// The body runs before the members are destroyed, so m_pStream still exists while the handle is
// taken down.
DemuxFile::~DemuxFile() {
    if (m_pHandle) m_pDemux->pfnDestroy(m_pHandle);
}

bool DemuxFile::ReadAt(long long offset, void* buffer, unsigned int size) const {
    // Subtracting instead of adding offset and size cannot overflow. With 100 bytes in the file
    // and offset 90, a size of 10 passes and 11 is refused.
    if (offset < 0 || offset > m_pStream->Size() || size > m_pStream->Size() - offset) return false;
    if (m_pStream->Seek(offset, SEEK_SET) != 0) return false;
    return size == 0 || m_pStream->Read(buffer, size) == static_cast<int>(size);
}

const TrackKind* DemuxFile::FindTrack(unsigned int id) const {
    for (const TrackKind& track : m_vTracks)
        if (track.dwID == id) return &track;
    return nullptr;
}

}  // namespace tool
