// Builds the subtitle, caption and timed-metadata facts of an open file. Reading moves
// the stream; every block read positions it itself.
#include "plugin/timed_facts.h"

#include <algorithm>
#include <memory>
#include <new>

#include "boxes/box_header.h"
#include "boxes/sample_index.h"
#include "boxes/stbl.h"
#include "io/big_endian.h"
#include "io/fourcc.h"
#include "io/mm_stream_reader.h"
#include "plugin/file_facts.h"

namespace {

// Cues are counted by reading each sample's first bytes; a track of more samples than
// this has its cues counted this far.
const unsigned int kMaxCountedSamples = 1 << 16;
const unsigned int kCueHeadBytes = 8;

// Captions are looked for in the first pictures, as a player finds them when it starts,
// and in the first bytes of each: SEI comes before the picture's slices.
const unsigned int kCaptionScanSamples = 300;
const unsigned int kCaptionScanBytes = 16 * 1024;

// An event message's texts and fields lie in its first bytes; the message itself is
// counted, not read. A file of more top-level boxes than this has its events listed
// this far.
const unsigned int kEventHeadBytes = 4096;
const unsigned int kMaxTopLevelBoxes = 1 << 20;
const size_t kMaxEvents = 1 << 16;

std::vector<unsigned char> ReadBytes(Mp4Demux* demux, long long offset, unsigned int size) {
    std::vector<unsigned char> bytes;
    mmStreamReader* reader = demux->GetReader();
    const long long fileSize = demux->GetFileSize();
    if (!reader || offset < 0 || size == 0 || (fileSize > 0 && offset >= fileSize)) return bytes;
    if (fileSize > 0) size = static_cast<unsigned int>(std::min<long long>(size, fileSize - offset));
    bytes.resize(size);
    reader->SetPos(offset);
    // A failed read may answer with a count it never delivered.
    unsigned int got = reader->GetData(bytes.data(), size);
    bytes.resize(std::min(got, size));
    return bytes;
}

// Whether a subtitle sample shows text: timed text has a 16-bit text length, WebVTT an
// empty cue box (vtte) where nothing is shown.
bool ShowsText(unsigned int format, const std::vector<unsigned char>& head, unsigned int size) {
    if (format == FourCC("tx3g") || format == FourCC("text")) return head.size() >= 2 && Be16At(head.data()) > 0;
    if (format == FourCC("wvtt"))
        return head.size() >= 8 && FourCCBytes(head[4], head[5], head[6], head[7]) != FourCC("vtte");
    return size > 0;
}

template <typename Visit>
void ForEachSample(Mp4Demux* demux, const SampleIndex& index, unsigned int limit, Visit visit) {
    std::vector<SampleFacts> step(std::min(limit, 4096U));
    unsigned int done = 0;
    while (done < limit && !step.empty()) {
        const int want = static_cast<int>(std::min<size_t>(step.size(), limit - done));
        const int filled = index.Get(done, step.data(), want, demux->GetFileSize());
        for (int i = 0; i < filled; ++i) visit(step[static_cast<size_t>(i)]);
        if (filled < want) return;
        done += static_cast<unsigned int>(filled);
    }
}

void CountCues(Mp4Demux* demux, const SampleIndex& index, TimedTrackFacts* out) {
    const unsigned int samples = index.SampleCount();
    const unsigned int counted = std::min(samples, kMaxCountedSamples);
    const unsigned int format = out->stEntry.dwFormat;
    const bool readsText = out->eKind == TimedKind::kSubtitles;
    ForEachSample(demux, index, counted, [&](const SampleFacts& sample) {
        if (sample.bMissing) return;
        if (!readsText) {
            ++out->nCues;
            return;
        }
        std::vector<unsigned char> head = ReadBytes(demux, sample.llOffset, std::min(sample.nSize, kCueHeadBytes));
        if (ShowsText(format, head, sample.nSize)) ++out->nCues;
    });
    out->bCuesCounted = counted == samples;
}

// The NAL length size of an avcC or hvcC record; 0 when the record is not one.
int NalLengthSize(unsigned int format, const unsigned char* config, int size) {
    if (!config) return 0;
    if ((format == FourCC("avc1") || format == FourCC("avc3")) && size >= 5) return (config[4] & 3) + 1;
    if ((format == FourCC("hvc1") || format == FourCC("hev1")) && size >= 22) return (config[21] & 3) + 1;
    return 0;
}

void ScanCaptions(Mp4Demux* demux, const SampleIndex& index, unsigned int format, int lengthSize,
                  TimedTrackFacts* out) {
    const bool hevc = format == FourCC("hvc1") || format == FourCC("hev1");
    ForEachSample(demux, index, std::min(index.SampleCount(), kCaptionScanSamples), [&](const SampleFacts& sample) {
        if (sample.bMissing) return;
        ++out->nCaptionScanned;
        std::vector<unsigned char> bytes = ReadBytes(demux, sample.llOffset, std::min(sample.nSize, kCaptionScanBytes));
        SeiCaptions found;
        CountSeiCaptions(bytes.data(), bytes.size(), lengthSize, hevc, &found);
        if (!found.bFound) return;
        ++out->nCaptionSamples;
        out->stCaptions.bFound = true;
        out->stCaptions.nCea608Pairs += found.nCea608Pairs;
        out->stCaptions.nCea708Pairs += found.nCea708Pairs;
    });
}

TimedTrackFacts BuildTrack(Mp4Demux* demux, const TrackFacts& facts) {
    TimedTrackFacts out;
    out.nTrackID = facts.nTrackID;
    Mp4Context::TRACK* track = demux->GetContext()->GetTrack(static_cast<int>(facts.nTrackID));
    BoxSTBL* tables = TablesOf(TrackBoxOf(demux, facts.nTrackID));
    if (!track || !tables) return out;
    out.stEntry = track->m_stTimedEntry;
    out.eKind = TimedKindOf(out.stEntry.dwFormat);
    if (out.eKind != TimedKind::kNone) CountCues(demux, tables->Index(), &out);
    // Encrypted pictures cannot be looked into.
    const unsigned int format = track->m_dwCodec;
    const int lengthSize = NalLengthSize(format, track->m_pExtraData[0].get(), track->m_nExtraDataSize[0]);
    if (facts.dwHandlerType == FourCC("vide") && lengthSize > 0)
        ScanCaptions(demux, tables->Index(), format, lengthSize, &out);
    return out;
}

// emsg version 0: scheme and value strings, then timescale, time delta, duration and ID;
// version 1: timescale, a 64-bit time, duration and ID, then the strings.
bool ReadEventMessage(const std::vector<unsigned char>& p, long long payload, EventMessage* out) {
    if (p.size() < 4) return false;
    out->nVersion = p[0];
    size_t pos = 4;
    auto text = [&](std::string* s) {
        auto end = std::find(p.begin() + static_cast<long>(pos), p.end(), 0);
        if (end == p.end()) return false;
        s->assign(p.begin() + static_cast<long>(pos), end);
        pos = static_cast<size_t>(end - p.begin()) + 1;
        return true;
    };
    if (out->nVersion == 0) {
        if (!text(&out->szScheme) || !text(&out->szValue) || p.size() < pos + 16) return false;
        out->nTimescale = Be32At(&p[pos]);
        out->llTime = Be32At(&p[pos + 4]);
        out->nDuration = Be32At(&p[pos + 8]);
        out->nId = Be32At(&p[pos + 12]);
        pos += 16;
    } else if (out->nVersion == 1) {
        if (p.size() < pos + 20) return false;
        out->nTimescale = Be32At(&p[pos]);
        out->llTime = Be64At(&p[pos + 4]);
        out->nDuration = Be32At(&p[pos + 12]);
        out->nId = Be32At(&p[pos + 16]);
        pos += 20;
        if (!text(&out->szScheme) || !text(&out->szValue)) return false;
    } else {
        return false;
    }
    out->llMessageBytes = static_cast<unsigned long long>(payload - static_cast<long long>(pos));
    return true;
}

void ReadEvents(Mp4Demux* demux, TimedFileFacts* out) {
    mmStreamReader* reader = demux->GetReader();
    const long long end = demux->GetFileSize();
    long long pos = 0;
    for (unsigned int boxes = 0; reader && pos < end && boxes < kMaxTopLevelBoxes; ++boxes) {
        reader->SetPos(pos);
        BoxHeader header;
        if (!ReadBoxHeader(reader, end - pos, &header)) return;
        const long long size = std::min(header.size, end - pos);
        if (size < header.headerSize) return;
        if (header.type == FourCC("emsg") && out->vEvents.size() < kMaxEvents) {
            const long long payload = size - header.headerSize;
            EventMessage message;
            message.llOffset = pos;
            std::vector<unsigned char> head =
                ReadBytes(demux, pos + header.headerSize,
                          static_cast<unsigned int>(std::min<long long>(payload, kEventHeadBytes)));
            if (ReadEventMessage(head, payload, &message)) out->vEvents.push_back(std::move(message));
        }
        pos += size;
    }
}

}  // namespace

const TimedFileFacts* TimedFactsOf(Mp4Demux* demux) {
    const FileFacts* facts = FactsOf(demux);
    if (!facts) return nullptr;
    if (!facts->pTimed) {
        std::shared_ptr<TimedFileFacts> timed(new (std::nothrow) TimedFileFacts());
        if (!timed) return nullptr;
        for (const TrackFacts& track : facts->vTracks) {
            timed->vTracks.push_back(BuildTrack(demux, track));
            timed->vTracks.back().bChapterTrack =
                std::any_of(facts->vTracks.begin(), facts->vTracks.end(),
                            [&](const TrackFacts& other) { return other.nChapterTrackID == track.nTrackID; });
        }
        ReadEvents(demux, timed.get());
        facts->pTimed = timed;
    }
    return facts->pTimed.get();
}

const char* TimedFormatName(unsigned int format) {
    switch (format) {
        case FourCC("tx3g"): return "3GPP Timed Text";
        case FourCC("text"): return "QuickTime Text";
        case FourCC("wvtt"): return "WebVTT";
        case FourCC("stpp"): return "TTML";
        case FourCC("sbtt"): return "Text subtitles";
        case FourCC("c608"): return "CEA-608";
        case FourCC("c708"): return "CEA-708";
        case FourCC("gpmd"): return "GoPro metadata";
        case FourCC("camm"): return "Camera motion metadata";
        case FourCC("mebx"): return "QuickTime metadata";
        case FourCC("rtmd"): return "Sony real-time metadata";
        case FourCC("djmd"): return "DJI metadata";
        case FourCC("mett"): return "Text metadata";
        case FourCC("metx"): return "XML metadata";
        default: return "";
    }
}
