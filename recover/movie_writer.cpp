// The new file: the media data copied as it was, in one mdat, and a movie header that
// describes the samples found in it. Chunk offsets grow to 64 bits when the file passes
// 4 GiB; a track whose pictures are reordered gets composition offsets and an edit that
// starts the presentation at its first picture.
#include <algorithm>

#include "recover/box_out.h"
#include "recover/recover.h"

namespace recover {

namespace {

// Units per second in mvhd, tkhd and the edit's duration, so those count milliseconds; mdhd and
// the sample tables use the track's own timescale.
const uint32_t kMovieTimescale = 1000;

// What the sample tables need from one track, computed once so that repeated Build calls need not
// walk the samples to group them again. The two vectors run in parallel, one entry per chunk.
struct TrackTables {
    std::vector<uint64_t> vChunkOffsets;  // in the input
    std::vector<uint32_t> vChunkSamples;
    uint64_t llSampleCount = 0;
    uint64_t llDuration = 0;  // media timescale, without the composition delay
};

// Groups a track's samples into chunks. A PCM Sample is a whole run of frames, so it becomes a
// chunk by itself and counts as many samples as it has frames: 4096 bytes at 4 bytes a frame are
// 1024 samples. In other codecs a Sample counts as one, and a chunk starts where bNewChunk is set
// or at the first sample.
TrackTables Tables(const Track& track) {
    TrackTables tables;
    const TrackSetup& setup = track.stSetup;
    const bool pcm = setup.eCodec == Codec::kPcm;
    for (const Sample& sample : track.vSamples) {
        const uint32_t count = pcm ? sample.nSize / setup.nPcmFrameBytes : 1;
        if (pcm || sample.bNewChunk || tables.vChunkOffsets.empty()) {
            tables.vChunkOffsets.push_back(sample.llOffset);
            tables.vChunkSamples.push_back(0);
        }
        tables.vChunkSamples.back() += count;
        tables.llSampleCount += count;
    }
    tables.llDuration = tables.llSampleCount * setup.nSampleDuration;
    return tables;
}

// Rounds down to whole milliseconds: 450450 units at 90000 per second become 5005. A track without
// a timescale counts as having no length, which avoids a division by zero.
uint64_t ToMovieTime(uint64_t duration, uint32_t timescale) {
    return timescale == 0 ? 0 : duration * kMovieTimescale / timescale;
}

// The identity transform, needed by both mvhd and tkhd: the ones on the diagonal are 16.16 fixed
// point, except the last, which is 2.30 and therefore 0x40000000.
void Matrix(BoxOut& out) { out.U32(0x10000).U32(0).U32(0).U32(0).U32(0x10000).U32(0).U32(0).U32(0).U32(0x40000000); }

class MovieHeader {
public:
    // Both arguments are kept by reference and must outlive this object. rangeOut runs parallel to
    // the media ranges and gives where each one starts within the new mdat's payload.
    MovieHeader(const Recovery& recovery, const std::vector<uint64_t>& rangeOut)
        : m_stRecovery(recovery), m_vRangeOut(rangeOut) {
        for (const Track& track : recovery.vTracks) m_vTables.push_back(Tables(track));
    }

    // The moov box with chunk offsets counted from `mediaStart` in the new file.
    std::vector<unsigned char> Build(uint64_t mediaStart, bool wideOffsets) const {
        BoxOut out;
        // The movie lasts as long as its longest track.
        uint64_t movieDuration = 0;
        for (size_t i = 0; i < m_vTables.size(); ++i)
            movieDuration = std::max(movieDuration,
                                     ToMovieTime(m_vTables[i].llDuration, m_stRecovery.vTracks[i].stSetup.nTimescale));
        const size_t moov = out.Open("moov");
        // Version 1 of the box has 64-bit times and durations; it is used only when the duration
        // does not fit in 32 bits.
        const bool wide = movieDuration > 0xFFFFFFFFull;
        size_t mvhd = out.OpenFull("mvhd", wide ? 1 : 0, 0);
        if (wide)
            out.U64(0).U64(0).U32(kMovieTimescale).U64(movieDuration);
        else
            out.U32(0).U32(0).U32(kMovieTimescale).U32(static_cast<uint32_t>(movieDuration));
        out.U32(0x10000).U16(0x100).Zeros(10);
        Matrix(out);
        // The next free track number: Trak numbers the tracks from 1, so two tracks give 3 here.
        out.Zeros(24).U32(static_cast<uint32_t>(m_vTables.size() + 1));
        out.Close(mvhd);
        for (size_t i = 0; i < m_vTables.size(); ++i) Trak(out, i, mediaStart, wideOffsets);
        out.Close(moov);
        return out.Bytes();
    }

private:
    // Maps a position in the input to its place in the new file. upper_bound finds the first range
    // that starts after the position, so the one before it holds the sample; this needs the ranges
    // sorted by start. With ranges 48 to 1000 and 5000 to 9000, input 5100 falls in the second and
    // lands at mediaStart + 952 + 100.
    uint64_t OutputOffset(uint64_t input, uint64_t mediaStart) const {
        const std::vector<ByteRange>& ranges = m_stRecovery.stMedia.vRanges;
        size_t r = static_cast<size_t>(
            std::upper_bound(ranges.begin(), ranges.end(), input,
                             [](uint64_t at, const ByteRange& range) { return at < range.llStart; }) -
            ranges.begin());
        r = r == 0 ? 0 : r - 1;
        return mediaStart + m_vRangeOut[r] + (input - ranges[r].llStart);
    }

    void Trak(BoxOut& out, size_t index, uint64_t mediaStart, bool wideOffsets) const {
        const Track& track = m_stRecovery.vTracks[index];
        const TrackSetup& setup = track.stSetup;
        const TrackTables& tables = m_vTables[index];
        // Reordered pictures start at the first one shown; sound skips the encoder's delay
        // as the reference did.
        const uint64_t delay = track.nCompositionDelay > 0
                                   ? static_cast<uint64_t>(track.nCompositionDelay) * setup.nSampleDuration
                               : setup.bVideo ? 0
                                              : static_cast<uint64_t>(setup.llEditMediaTime);
        const uint64_t movieDuration = ToMovieTime(tables.llDuration, setup.nTimescale);
        // One flag serves tkhd, elst and mdhd, so it must cover the duration in milliseconds as
        // well as the one in media units.
        const bool wide = movieDuration > 0xFFFFFFFFull || tables.llDuration > 0xFFFFFFFFull;
        const size_t trak = out.Open("trak");
        // Flags 3 mark the track as enabled and used in the movie; players may ignore a track
        // without them.
        size_t tkhd = out.OpenFull("tkhd", wide ? 1 : 0, 3);
        if (wide)
            out.U64(0).U64(0).U32(static_cast<uint32_t>(index + 1)).U32(0).U64(movieDuration);
        else
            out.U32(0).U32(0).U32(static_cast<uint32_t>(index + 1)).U32(0).U32(static_cast<uint32_t>(movieDuration));
        // Sound tracks share alternate group 1, so a player picks one of them instead of mixing,
        // and have volume 1.0 in 8.8 fixed point; video has 0 for both.
        out.Zeros(8).U16(0).U16(setup.bVideo ? 0 : 1).U16(setup.bVideo ? 0 : 0x100).U16(0);
        Matrix(out);
        // Width and height are 16.16 fixed point, hence the shift: 1920 is stored as 0x07800000.
        out.U32(setup.bVideo ? setup.nWidth << 16 : 0).U32(setup.bVideo ? setup.nHeight << 16 : 0);
        out.Close(tkhd);
        // The single edit starts at media time `delay` and lasts for the rest of the track. A
        // delay as long as the track would leave nothing to show, and the subtraction below would
        // wrap, so then no edit is written.
        if (delay > 0 && delay < tables.llDuration) {
            size_t edts = out.Open("edts");
            size_t elst = out.OpenFull("elst", wide ? 1 : 0, 0);
            out.U32(1);
            // The edit's length is in movie time but its start is in media time; mixing up the two
            // scales would shift the track.
            const uint64_t shown = ToMovieTime(tables.llDuration - delay, setup.nTimescale);
            if (wide)
                out.U64(shown).U64(delay);
            else
                out.U32(static_cast<uint32_t>(shown)).U32(static_cast<uint32_t>(delay));
            out.U32(0x10000);
            out.Close(elst);
            out.Close(edts);
        }
        const size_t mdia = out.Open("mdia");
        size_t mdhd = out.OpenFull("mdhd", wide ? 1 : 0, 0);
        if (wide)
            out.U64(0).U64(0).U32(setup.nTimescale).U64(tables.llDuration);
        else
            out.U32(0).U32(0).U32(setup.nTimescale).U32(static_cast<uint32_t>(tables.llDuration));
        out.U16(setup.nLanguage).U16(0);
        out.Close(mdhd);
        size_t hdlr = out.OpenFull("hdlr", 0, 0);
        const char* name = setup.bVideo ? "VideoHandler" : "SoundHandler";
        // The length is raised by one to include the terminating zero, which the box format
        // requires after the name.
        out.U32(0).Type(setup.bVideo ? "vide" : "soun").Zeros(12).Raw(name, std::char_traits<char>::length(name) + 1);
        out.Close(hdlr);
        const size_t minf = out.Open("minf");
        if (setup.bVideo) {
            size_t vmhd = out.OpenFull("vmhd", 0, 1);
            out.Zeros(8);
            out.Close(vmhd);
        } else {
            size_t smhd = out.OpenFull("smhd", 0, 0);
            out.Zeros(4);
            out.Close(smhd);
        }
        size_t dinf = out.Open("dinf");
        size_t dref = out.OpenFull("dref", 0, 0);
        out.U32(1);
        // Flag 1 says that the media is in this same file, so the box carries no location.
        size_t url = out.OpenFull("url ", 0, 1);
        out.Close(url);
        out.Close(dref);
        out.Close(dinf);
        Stbl(out, track, tables, mediaStart, wideOffsets);
        out.Close(minf);
        out.Close(mdia);
        out.Close(trak);
    }

    void Stbl(BoxOut& out, const Track& track, const TrackTables& tables, uint64_t mediaStart, bool wideOffsets) const {
        const TrackSetup& setup = track.stSetup;
        const bool pcm = setup.eCodec == Codec::kPcm;
        const size_t stbl = out.Open("stbl");
        size_t stsd = out.OpenFull("stsd", 0, 0);
        out.U32(1).Raw(setup.vSampleEntry);
        out.Close(stsd);
        size_t stts = out.OpenFull("stts", 0, 0);
        // One run covers the whole track because its samples share one duration.
        out.U32(1).U32(static_cast<uint32_t>(tables.llSampleCount)).U32(setup.nSampleDuration);
        out.Close(stts);
        if (!track.vCompositionOffsets.empty()) {
            std::vector<std::pair<uint32_t, uint32_t>> runs;
            for (int32_t offset : track.vCompositionOffsets) {
                // Offsets are counted in frames until here. SetCompositionOffsets raises them by
                // the largest reordering, so none is negative and the unsigned version 0 of the
                // box is enough. Offsets 1, 1, 2 at 512 units a frame give the runs (2, 512) and
                // (1, 1024).
                const uint32_t value = static_cast<uint32_t>(offset) * setup.nSampleDuration;
                if (!runs.empty() && runs.back().second == value)
                    ++runs.back().first;
                else
                    runs.push_back({1, value});
            }
            size_t ctts = out.OpenFull("ctts", 0, 0);
            out.U32(static_cast<uint32_t>(runs.size()));
            for (const auto& run : runs) out.U32(run.first).U32(run.second);
            out.Close(ctts);
        }
        // Without this box each sample counts as a sync sample, so it is written only for video
        // that has at least one picture which is not a key. Sample numbers start at 1.
        if (setup.bVideo &&
            std::any_of(track.vSamples.begin(), track.vSamples.end(), [](const Sample& s) { return !s.bKey; })) {
            size_t stss = out.OpenFull("stss", 0, 0);
            uint32_t keys = 0;
            for (const Sample& sample : track.vSamples) keys += sample.bKey ? 1 : 0;
            out.U32(keys);
            for (size_t i = 0; i < track.vSamples.size(); ++i)
                if (track.vSamples[i].bKey) out.U32(static_cast<uint32_t>(i + 1));
            out.Close(stss);
        }
        std::vector<std::pair<uint32_t, uint32_t>> rows;  // first chunk, samples per chunk
        // A row holds until the next one, so a chunk adds one only when its sample count differs:
        // counts 5, 5, 3 give (1, 5) and (3, 3).
        for (size_t i = 0; i < tables.vChunkSamples.size(); ++i)
            if (rows.empty() || rows.back().second != tables.vChunkSamples[i])
                rows.push_back({static_cast<uint32_t>(i + 1), tables.vChunkSamples[i]});
        size_t stsc = out.OpenFull("stsc", 0, 0);
        out.U32(static_cast<uint32_t>(rows.size()));
        for (const auto& row : rows) out.U32(row.first).U32(row.second).U32(1);
        out.Close(stsc);
        size_t stsz = out.OpenFull("stsz", 0, 0);
        // A common size is stored once with no list behind it. For PCM it is the size of a frame,
        // not of the run held in a Sample. front() needs at least one sample, which holds for the
        // tracks Recover returns, as it drops empty ones.
        const bool sameSize = pcm || std::all_of(track.vSamples.begin(), track.vSamples.end(), [&](const Sample& s) {
                                  return s.nSize == track.vSamples.front().nSize;
                              });
        if (sameSize) {
            out.U32(pcm ? setup.nPcmFrameBytes : track.vSamples.front().nSize)
                .U32(static_cast<uint32_t>(tables.llSampleCount));
        } else {
            out.U32(0).U32(static_cast<uint32_t>(track.vSamples.size()));
            for (const Sample& sample : track.vSamples) out.U32(sample.nSize);
        }
        out.Close(stsz);
        size_t stco = out.OpenFull(wideOffsets ? "co64" : "stco", 0, 0);
        out.U32(static_cast<uint32_t>(tables.vChunkOffsets.size()));
        for (uint64_t offset : tables.vChunkOffsets) {
            const uint64_t placed = OutputOffset(offset, mediaStart);
            if (wideOffsets)
                out.U64(placed);
            else
                out.U32(static_cast<uint32_t>(placed));
        }
        out.Close(stco);
        out.Close(stbl);
    }

    const Recovery& m_stRecovery;
    const std::vector<uint64_t>& m_vRangeOut;
    std::vector<TrackTables> m_vTables;
};

// File type bytes carried by the recovery are written unchanged, so they must be a complete box;
// otherwise a general MP4 one is built.
std::vector<unsigned char> FileType(const Recovery& recovery) {
    if (!recovery.vFileType.empty()) return recovery.vFileType;
    BoxOut out;
    size_t ftyp = out.Open("ftyp");
    out.Type("isom").U32(0x200).Type("isom").Type("iso2").Type("avc1").Type("mp41");
    out.Close(ftyp);
    return out.Bytes();
}

}  // namespace

// Writes file type, media and movie header, with the header before the media when `faststart` is
// set. The chunk offsets depend on the header's size and that size on the offsets' width, so sizes
// are settled first and the header is built last. Returns false at the first failed write, leaving
// what was already written in the sink.
bool WriteMovie(const unsigned char* file, const Recovery& recovery, bool faststart, ByteSink* sink) {
    std::vector<uint64_t> rangeOut;
    uint64_t mediaBytes = 0;
    for (const ByteRange& range : recovery.stMedia.vRanges) {
        // Ranges are joined without gaps: lengths of 952 and 300 give starts 0 and 952 and 1252
        // bytes in total.
        rangeOut.push_back(mediaBytes);
        mediaBytes += range.llEnd - range.llStart;
    }
    const std::vector<unsigned char> fileType = FileType(recovery);
    // The margin of 16 keeps payload plus header within a 32-bit size; beyond it the longer mdat
    // header is needed.
    const bool wideMdat = mediaBytes > 0xFFFFFFFFull - 16;
    const uint64_t mdatHeader = wideMdat ? 16 : 8;
    MovieHeader header(recovery, rangeOut);
    // Box sizes do not depend on the offsets' values, only on their width.
    const uint64_t narrowSize = header.Build(0, false).size();
    // The end of the media bounds the chunk offsets, so narrow ones suffice if it fits in 32 bits.
    // A header that comes after the media moves nothing and is not counted.
    const uint64_t end = fileType.size() + (faststart ? narrowSize : 0) + mdatHeader + mediaBytes;
    const bool wideOffsets = end > 0xFFFFFFFFull;
    const uint64_t moovSize = wideOffsets ? header.Build(0, true).size() : narrowSize;
    const uint64_t mediaStart = fileType.size() + (faststart ? moovSize : 0) + mdatHeader;
    // This must have exactly moovSize bytes: with faststart a different length would shift the
    // media away from the offsets just computed.
    const std::vector<unsigned char> moov = header.Build(mediaStart, wideOffsets);

    if (!sink->Write(fileType.data(), fileType.size())) return false;
    if (faststart && !sink->Write(moov.data(), moov.size())) return false;
    BoxOut mdat;
    // A size field of 1 tells readers that the real size follows the type as 64 bits.
    if (wideMdat)
        mdat.U32(1).Type("mdat").U64(mediaBytes + 16);
    else
        mdat.U32(static_cast<uint32_t>(mediaBytes + 8)).Type("mdat");
    if (!sink->Write(mdat.Bytes().data(), mdat.Size())) return false;
    // Must follow the same order as the loop that filled rangeOut, since OutputOffset relies on
    // it.
    for (const ByteRange& range : recovery.stMedia.vRanges)
        if (!sink->Write(file + range.llStart, static_cast<size_t>(range.llEnd - range.llStart))) return false;
    return faststart || sink->Write(moov.data(), moov.size());
}

}  // namespace recover
