// mp4demux recover: rebuilds a playable file from a recording whose movie header was
// never written. The input is only read (mapped read-only); the new file is written
// beside its target and renamed into place.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "recover/recover.h"
#include "tools/commands.h"
#include "tools/output_file.h"
#include "tools/text.h"

namespace tool {

namespace {

// A whole file mapped read-only.
class MappedFile {
public:
    // Null with a reason in *error on failure. An empty file is a success whose data pointer is
    // null and whose size is 0, so callers have to go by the size.
    static std::unique_ptr<MappedFile> Open(const std::string& path, std::string* error) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) {
            *error = "cannot open the file";
            return nullptr;
        }
        struct stat st;
        // A directory, pipe or device is turned away here, because st_size gives the length of the
        // content for a regular file.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            *error = "not a regular file";
            return nullptr;
        }
        const size_t size = static_cast<size_t>(st.st_size);
        // mmap rejects a length of zero, so an empty file skips it; the null pointer differs from
        // MAP_FAILED and passes the check below. The mapping stays valid after the descriptor is
        // closed.
        void* data = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (data == MAP_FAILED) {
            *error = "cannot map the file";
            return nullptr;
        }
        // This is a hint for read-ahead. Its result is ignored, since the mapping works without
        // it.
        if (data) ::madvise(data, size, MADV_SEQUENTIAL);
        return std::unique_ptr<MappedFile>(new MappedFile(static_cast<const unsigned char*>(data), size));
    }
    ~MappedFile() {
        if (m_pData) ::munmap(const_cast<unsigned char*>(m_pData), m_nSize);
    }
    // A copy would unmap the same pages a second time.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* Data() const { return m_pData; }
    size_t Size() const { return m_nSize; }

private:
    MappedFile(const unsigned char* data, size_t size) : m_pData(data), m_nSize(size) {}
    const unsigned char* m_pData;
    size_t m_nSize;
};

// Hands the bytes WriteMovie produces to a stdio stream that it neither owns nor closes. A short
// write counts as a failure. A true result means that stdio took the bytes, which may still sit in
// its buffer.
class FileSink : public recover::ByteSink {
public:
    explicit FileSink(FILE* file) : m_pFile(file) {}
    bool Write(const unsigned char* data, size_t size) override {
        return size == 0 || std::fwrite(data, 1, size, m_pFile) == size;
    }

private:
    FILE* m_pFile;
};

// PCM tracks are counted from their bytes instead of the sample list: 4,000 bytes in frames of 4
// bytes make 1,000 samples. A partial frame at the end is dropped, and a frame size of 0 is
// treated as 1 to avoid dividing by zero.
uint64_t SampleCount(const recover::Track& track) {
    if (track.stSetup.eCodec != recover::Codec::kPcm) return track.vSamples.size();
    return track.llBytes / std::max(1u, track.stSetup.nPcmFrameBytes);
}

// Takes the one sample duration of the setup for the whole track: 300 samples of 1001 ticks at a
// timescale of 30000 last 10.01 s. The count becomes a double first, so the product cannot
// overflow an integer. A timescale of 0 gives 0.
double Seconds(const recover::Track& track) {
    const recover::TrackSetup& setup = track.stSetup;
    if (setup.nTimescale == 0) return 0;
    return static_cast<double>(SampleCount(track)) * setup.nSampleDuration / setup.nTimescale;
}

// The key flags matter for video alone; in other tracks each sample counts as a key sample.
uint64_t KeyCount(const recover::Track& track) {
    uint64_t keys = 0;
    for (const recover::Sample& sample : track.vSamples) keys += sample.bKey ? 1 : 0;
    return track.stSetup.bVideo ? keys : SampleCount(track);
}

// Limits the text report; the JSON output lists all the gaps.
const size_t kGapsShown = 20;

}  // namespace

// Maps the input, reads the optional reference, recovers the tracks, writes the movie and then
// reports, as JSON or as text. Errors leave through ReportFileError before anything of the final
// report is printed.
int RunRecover(const RecoverOptions& options) {
    std::string error;
    std::unique_ptr<MappedFile> input = MappedFile::Open(options.szFile, &error);
    if (!input) return ReportFileError(options.szFile, error);

    std::vector<recover::TrackSetup> reference;
    std::vector<unsigned char> fileType;
    // Declared outside the block so that the reference stays mapped until the function returns,
    // past the recovery and the writing that use what was read from it.
    std::unique_ptr<MappedFile> referenceFile;
    if (!options.szReference.empty()) {
        // Has to come before the output is created, since committing the output under this name
        // would replace the reference.
        if (IsSameFile(options.szOutput, options.szReference))
            return ReportFileError(options.szReference,
                                   options.szOutput + " is the reference file; choose another output");
        referenceFile = MappedFile::Open(options.szReference, &error);
        if (!referenceFile) return ReportFileError(options.szReference, error);
        if (!recover::ReadReference(referenceFile->Data(), referenceFile->Size(), &reference, &fileType, &error))
            return ReportFileError(options.szReference, error);
    }
    recover::Options recoverOptions;
    recoverOptions.szPcm = options.szPcm;
    recover::Recovery recovery = recover::Recover(input->Data(), input->Size(), reference, recoverOptions);
    // Stays empty when no reference was given.
    recovery.vFileType = fileType;

    // Without tracks the function leaves before OutputFile::Create, so no output is started. In
    // JSON mode a line with a null output is still printed before the error is reported.
    if (recovery.vTracks.empty()) {
        if (options.bJson)
            fmt::print("{}\n", JsonLine({{"file", options.szFile},
                                         {"output", nullptr},
                                         {"tracks", Json::array()},
                                         {"media_bytes", recovery.llMediaBytes}}));
        return ReportFileError(options.szFile, recovery.llMediaBytes == 0
                                                   ? "no media data found"
                                                   : "no samples recognised in the media data (a --reference "
                                                     "file from the same device, or --pcm, may help)");
    }
    std::unique_ptr<OutputFile> output = OutputFile::Create(options.szOutput, options.szFile, &error);
    if (!output) return ReportFileError(options.szFile, error);
    FileSink sink(output->Stream());
    // Commit runs only after WriteMovie has succeeded, so a failed write is not put in place of
    // the target. The sample bytes come from the mapped input, which must therefore stay mapped up
    // to here.
    if (!recover::WriteMovie(input->Data(), recovery, options.bFaststart, &sink) || !output->Commit())
        return ReportFileError(options.szFile, "cannot write " + options.szOutput);

    // Bytes that fit no track change the exit status although the output file has been written.
    const int status = recovery.llUnassignedBytes > 0 ? kExitIncomplete : kExitOk;
    if (options.bJson) {
        Json tracks = Json::array();
        for (size_t i = 0; i < recovery.vTracks.size(); ++i) {
            const recover::Track& track = recovery.vTracks[i];
            tracks.push_back({{"track", i + 1},
                              {"type", track.stSetup.bVideo ? "video" : "audio"},
                              {"codec", recover::CodecName(track.stSetup.eCodec)},
                              {"samples", SampleCount(track)},
                              {"key_samples", KeyCount(track)},
                              {"bytes", track.llBytes},
                              {"seconds", Seconds(track)},
                              {"timescale", track.stSetup.nTimescale},
                              {"sample_duration", track.stSetup.nSampleDuration},
                              {"durations_from", track.szDurationSource},
                              {"durations_assumed", track.stSetup.bDurationAssumed},
                              {"reordered", !track.vCompositionOffsets.empty()},
                              {"confidence", recover::TrackConfidence(recovery, track)}});
        }
        Json gaps = Json::array();
        // llEnd is one past the last byte: a gap from 100 to 150 is reported with size 50.
        for (const recover::Gap& gap : recovery.vUnassigned)
            gaps.push_back({{"offset", gap.llStart}, {"size", gap.llEnd - gap.llStart}, {"zeros", gap.bZeros}});
        Json media = Json::array();
        for (const recover::ByteRange& range : recovery.stMedia.vRanges)
            media.push_back({{"offset", range.llStart}, {"size", range.llEnd - range.llStart}});
        Json notes = Json::array();
        for (const std::string& note : recovery.stMedia.vNotes) notes.push_back(note);
        for (const std::string& note : recovery.vNotes) notes.push_back(note);
        // The notes travel inside this single line on standard output, so Quiet() has no effect in
        // JSON mode.
        fmt::print("{}\n",
                   JsonLine({{"file", options.szFile},
                             {"output", options.szOutput},
                             {"reference", options.szReference.empty() ? Json(nullptr) : Json(options.szReference)},
                             {"media", media},
                             {"media_bytes", recovery.llMediaBytes},
                             {"unassigned_bytes", recovery.llUnassignedBytes},
                             {"tracks", tracks},
                             {"unassigned", gaps},
                             {"notes", notes}}));
        return status;
    }
    fmt::print("{} -> {}: {} bytes of media data, {} left unassigned\n", TerminalText(options.szFile),
               TerminalText(options.szOutput), recovery.llMediaBytes, recovery.llUnassignedBytes);
    for (size_t i = 0; i < recovery.vTracks.size(); ++i) {
        const recover::Track& track = recovery.vTracks[i];
        fmt::print(
            "track {}: {} {}, {} samples ({} key), {} bytes, {:.3f} s; durations from {}{}; confidence "
            "{:.2f}\n",
            i + 1, track.stSetup.bVideo ? "video" : "audio", recover::CodecName(track.stSetup.eCodec),
            SampleCount(track), KeyCount(track), track.llBytes, Seconds(track), track.szDurationSource,
            track.vCompositionOffsets.empty() ? "" : "; pictures reordered", recover::TrackConfidence(recovery, track));
    }
    // With 25 gaps, 20 are printed here and the line after the loop says that 5 more follow.
    for (size_t i = 0; i < recovery.vUnassigned.size() && i < kGapsShown; ++i) {
        const recover::Gap& gap = recovery.vUnassigned[i];
        fmt::print("unassigned: {} bytes at {}{}\n", gap.llEnd - gap.llStart, gap.llStart,
                   gap.bZeros ? " (zeros)" : "");
    }
    if (recovery.vUnassigned.size() > kGapsShown)
        fmt::print("unassigned: {} more stretches\n", recovery.vUnassigned.size() - kGapsShown);
    // Notes go to standard error, which keeps standard output to the result itself.
    if (!Quiet()) {
        for (const std::string& note : recovery.stMedia.vNotes)
            fmt::print(stderr, "mp4demux: {}: note: {}\n", options.szFile, note);
        for (const std::string& note : recovery.vNotes)
            fmt::print(stderr, "mp4demux: {}: note: {}\n", options.szFile, note);
    }
    return status;
}

}  // namespace tool
