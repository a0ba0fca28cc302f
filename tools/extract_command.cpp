// mp4demux extract: one track's blocks, concatenated, and its codec configuration.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "host/media_info.h"
#include "tools/block_reader.h"
#include "tools/commands.h"

namespace tool {

namespace {

// Below this size extraction is over before a bar would be worth drawing.
const long long kProgressFileSize = 64LL << 20;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f && f != stdout) std::fclose(f);
    }
};
using OutputFile = std::unique_ptr<FILE, FileCloser>;

struct ExtraDataDeleter {
    void operator()(MEDIA_EXTRA_DATA* record) const { FreeExtraData(record); }
};

class ProgressBar {
public:
    ProgressBar(bool shown, const TrackKind* track, long long fileSize)
        : m_bShown(shown), m_llLength(track ? static_cast<long long>(track->dbLength * 1e7) : 0),
          m_llFileSize(fileSize) {}
    ~ProgressBar() { Finish(); }

    // Clears the bar so that later messages start on a clean line.
    void Finish() {
        if (m_bShown && m_nPercent >= 0) fmt::print(stderr, "\r{:60}\r", "");
        m_nPercent = -1;
    }

    // By time within the track when its length is known, else by bytes of the file.
    void Update(long long time, unsigned long long bytes) {
        if (!m_bShown) return;
        double done = m_llLength > 0 ? static_cast<double>(time) / static_cast<double>(m_llLength)
                                     : static_cast<double>(bytes) / static_cast<double>(m_llFileSize);
        int percent = done < 0 ? 0 : done > 1 ? 100 : static_cast<int>(done * 100);
        if (percent == m_nPercent) return;
        m_nPercent = percent;
        int filled = percent / 2;
        fmt::print(stderr, "\r[{:#<{}}{:.<{}}] {:3}%", "", filled, "", 50 - filled, percent);
        std::fflush(stderr);
    }

private:
    bool m_bShown;
    long long m_llLength;
    long long m_llFileSize;
    int m_nPercent = -1;
};

// Writes the configuration when the track has one; false only when writing fails.
bool WriteConfiguration(const DemuxFile& file, unsigned int track, const std::string& path, size_t* written,
                        std::string* error) {
    *written = 0;
    std::unique_ptr<MEDIA_EXTRA_DATA, ExtraDataDeleter> extra(file.Demux().pfnGetExtraData(file.Handle(), track));
    if (!extra || !extra->pData[0] || extra->nDataSize[0] == 0) return true;
    OutputFile out(std::fopen(path.c_str(), "wb"));
    if (!out || std::fwrite(extra->pData[0], 1, extra->nDataSize[0], out.get()) != extra->nDataSize[0]) {
        *error = "cannot write " + path;
        return false;
    }
    if (std::fclose(out.release()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    *written = extra->nDataSize[0];
    return true;
}

}  // namespace

int RunExtract(const Plugin& plugin, const ExtractOptions& options) {
    std::string error;
    std::unique_ptr<DemuxFile> file = DemuxFile::Open(plugin, options.szFile, &error);
    if (!file) return ReportFileError(options.szFile, error);

    const TrackKind* listed = file->FindTrack(options.nTrack);
    TrackKind unlisted = {options.nTrack, AV_STREAM_TYPE_VIDEO, 0, 0.0};
    std::unique_ptr<BlockReader> reader = BlockReader::Create(*file, listed ? listed : &unlisted, &error);
    if (!reader) return ReportFileError(options.szFile, error);

    bool toStdout = options.szOutput == "-";
    OutputFile out(toStdout ? stdout : std::fopen(options.szOutput.c_str(), "wb"));
    if (!out) return ReportFileError(options.szFile, "cannot create " + options.szOutput);

    ProgressBar progress(isatty(STDERR_FILENO) && file->FileSize() >= kProgressFileSize, listed, file->FileSize());
    long long blocks = 0;
    unsigned long long bytes = 0;
    Block block;
    while (reader->Next(&block)) {
        if (std::fwrite(block.pData, 1, block.nSize, out.get()) != block.nSize)
            return ReportFileError(options.szFile, "cannot write " + options.szOutput);
        ++blocks;
        bytes += block.nSize;
        progress.Update(block.llTime, bytes);
    }
    progress.Finish();
    if (std::fflush(out.get()) != 0 || (!toStdout && std::fclose(out.release()) != 0))
        return ReportFileError(options.szFile, "cannot write " + options.szOutput);
    WarnAboutReading(options.szFile, *reader);
    if (!listed && blocks == 0)
        return ReportFileError(options.szFile, fmt::format("no video or audio track {}", options.nTrack));

    // Standard output carries the blocks; the configuration then has no file name to go to.
    size_t configBytes = 0;
    std::string configPath = options.szOutput + ".config";
    if (!toStdout && !WriteConfiguration(*file, options.nTrack, configPath, &configBytes, &error))
        return ReportFileError(options.szFile, error);

    fmt::print(stderr, "track {}: {} blocks, {} bytes to {}", options.nTrack, blocks, bytes,
               toStdout ? "standard output" : options.szOutput);
    if (configBytes) fmt::print(stderr, "; {} bytes of codec configuration to {}", configBytes, configPath);
    fmt::print(stderr, "\n");
    return kExitOk;
}

}  // namespace tool
