// What a healthy file from the same device says about its tracks: sample entries,
// timescales, track order, frame durations and constant sample sizes.
#include <cstring>
#include <initializer_list>
#include <map>
#include <optional>

#include "io/big_endian.h"
#include "recover/recover.h"

namespace recover {

namespace {

// A view into the caller's file rather than a copy: pPayload points just past the box header and
// llSize counts payload bytes alone. The file's bytes must outlive it, so ReadTrack copies
// whatever it wants to keep into the TrackSetup.
struct Box {
    const unsigned char* pPayload = nullptr;
    uint64_t llSize = 0;
};

// The children of a box's payload with this type, in order.
std::vector<Box> Children(const Box& parent, const char* type) {
    std::vector<Box> found;
    uint64_t at = 0;
    // The size test below keeps at from passing the end, so this subtraction cannot wrap. Fewer
    // than eight trailing bytes cannot hold a header and are ignored.
    while (parent.llSize - at >= 8) {
        const unsigned char* header = parent.pPayload + at;
        uint64_t size = Be32At(header), headerSize = 8;
        // A 32-bit size of 1 means the real size is in the eight bytes after the type, which makes
        // the header 16 bytes long.
        if (size == 1) {
            if (parent.llSize - at < 16) break;
            size = Be64At(header + 8);
            headerSize = 16;
        } else if (size == 0) {
            // Size 0 means the box runs to the end of its parent.
            size = parent.llSize - at;
        }
        // A size smaller than the header could stop at from advancing, and one past the parent
        // would lead reads outside it. The walk ends here, but children found earlier are still
        // returned.
        if (size < headerSize || size > parent.llSize - at) break;
        if (std::memcmp(header + 4, type, 4) == 0) found.push_back({header + headerSize, size - headerSize});
        at += size;
    }
    return found;
}

// When the type occurs more than once, the first box wins.
std::optional<Box> Child(const Box& parent, const char* type) {
    std::vector<Box> found = Children(parent, type);
    if (found.empty()) return std::nullopt;
    return found.front();
}

// Descends one level per name, searching inside the payload found by the step before. One missing
// level makes the whole lookup empty.
std::optional<Box> Path(Box box, std::initializer_list<const char*> types) {
    for (const char* type : types) {
        std::optional<Box> next = Child(box, type);
        if (!next) return std::nullopt;
        box = *next;
    }
    return box;
}

// The decoder-specific information inside an esds payload, and the object type.
std::vector<unsigned char> EsdsConfig(const unsigned char* p, uint64_t size, uint32_t* objectType) {
    const unsigned char* end = p + size;
    p += 4;  // version and flags
    // Reads a descriptor's tag and length, moving p to its body, and succeeds if the body fits.
    // The length has seven bits per byte, and a set high bit means another byte follows, up to
    // four: 80 80 80 22 gives 34.
    auto descriptor = [&](uint32_t* tag, uint64_t* length) {
        if (end - p < 2) return false;
        *tag = *p++;
        *length = 0;
        for (int i = 0; i < 4 && p < end; ++i) {
            const unsigned char byte = *p++;
            *length = *length << 7 | (byte & 0x7Fu);
            if (!(byte & 0x80)) break;
        }
        return *length <= static_cast<uint64_t>(end - p);
    };
    uint32_t tag = 0;
    uint64_t length = 0;
    while (descriptor(&tag, &length)) {
        // Tags 3 and 4 contain other descriptors, so just their own fields are stepped over and
        // the next pass reads what is nested inside. Unrelated tags are skipped whole.
        if (tag == 3) {
            if (length < 3) break;
            const unsigned char flags = p[2];
            p += 3;
            // The flag bits announce optional fields: a two-byte id, a string led by its length
            // byte, and another two-byte id. They must be passed to land on the nested descriptor.
            if (flags & 0x80) p += 2;
            if (flags & 0x40 && p < end) p += 1 + *p;
            if (flags & 0x20) p += 2;
            if (p > end) break;
        } else if (tag == 4) {
            if (length < 13) break;
            *objectType = p[0];
            p += 13;
        } else if (tag == 5) {
            return std::vector<unsigned char>(p, p + length);
        } else {
            p += length;
        }
    }
    // No decoder information was found. objectType may still be set from tag 4, and ReadTrack uses
    // it to recognise MPEG audio.
    return {};
}

Codec CodecOfEntry(const unsigned char* type) {
    auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (is("avc1") || is("avc3")) return Codec::kAvc;
    if (is("hvc1") || is("hev1")) return Codec::kHevc;
    if (is("mp4a")) return Codec::kAac;
    if (is("sowt") || is("twos") || is("raw ") || is("lpcm") || is("in24") || is("in32") || is("fl32") || is("fl64") ||
        is("ipcm"))
        return Codec::kPcm;
    if (is(".mp3")) return Codec::kMp3;
    if (is("ac-3")) return Codec::kAc3;
    return Codec::kUnknown;
}

// Fills setup from one trak and returns false when a needed box is missing or too short. Setup may
// be partly filled by then, so the caller drops it.
bool ReadTrack(const Box& trak, TrackSetup* setup) {
    std::optional<Box> mdhd = Path(trak, {"mdia", "mdhd"});
    std::optional<Box> hdlr = Path(trak, {"mdia", "hdlr"});
    std::optional<Box> stbl = Path(trak, {"mdia", "minf", "stbl"});
    std::optional<Box> tkhd = Child(trak, "tkhd");
    if (!mdhd || !hdlr || !stbl || !tkhd || hdlr->llSize < 12 || mdhd->llSize < 24) return false;
    setup->nHandler = Be32At(hdlr->pPayload + 8);
    // Version 1 stores the two times and the duration in eight bytes instead of four, which moves
    // the timescale from 12 to 20 and the language from 20 to 32.
    const bool wide = mdhd->pPayload[0] == 1;
    if (wide && mdhd->llSize < 36) return false;
    setup->nTimescale = Be32At(mdhd->pPayload + (wide ? 20 : 12));
    setup->nLanguage = static_cast<uint16_t>(Be16At(mdhd->pPayload + (wide ? 32 : 20)));
    const uint64_t tkhdSize = tkhd->pPayload[0] == 1 ? 92 : 80;
    if (tkhd->llSize >= tkhdSize) {
        setup->nWidth = Be32At(tkhd->pPayload + tkhdSize - 8) >> 16;
        setup->nHeight = Be32At(tkhd->pPayload + tkhdSize - 4) >> 16;
    }
    // One edit that skips the encoder's delay: the recording has the same delay.
    if (std::optional<Box> elst = Path(trak, {"edts", "elst"});
        elst && elst->llSize >= 8 && Be32At(elst->pPayload + 4) == 1) {
        // One edit after the eight leading bytes takes 12 bytes in version 0 and 20 in version 1,
        // hence the totals of 20 and 28.
        const bool wideEdit = elst->pPayload[0] == 1;
        if (elst->llSize >= (wideEdit ? 28u : 20u)) {
            const int64_t mediaTime = wideEdit ? static_cast<int64_t>(Be64At(elst->pPayload + 16))
                                               : static_cast<int32_t>(Be32At(elst->pPayload + 12));
            // A media time of -1 marks an empty edit, so negative values are ignored and the field
            // stays 0.
            if (mediaTime > 0) setup->llEditMediaTime = mediaTime;
        }
    }
    std::optional<Box> stsd = Child(*stbl, "stsd");
    if (!stsd || stsd->llSize < 16) return false;
    // Past version, flags and entry count. The first entry alone describes the track, even when
    // the table holds more.
    const unsigned char* entry = stsd->pPayload + 8;
    const uint64_t entrySize = Be32At(entry);
    if (entrySize < 16 || entrySize > stsd->llSize - 8) return false;
    setup->vSampleEntry.assign(entry, entry + entrySize);
    setup->eCodec = CodecOfEntry(entry + 4);
    setup->bVideo = setup->nHandler == 0x76696465;  // vide
    const Box entryBox{entry + 8, entrySize - 8};
    // A visual entry has 78 bytes of fixed fields after its 8-byte header, and the configuration
    // box follows them.
    if (setup->bVideo && entrySize >= 8 + 78) {
        const Box children{entry + 8 + 78, entrySize - 8 - 78};
        std::optional<Box> config = Child(children, setup->eCodec == Codec::kHevc ? "hvcC" : "avcC");
        if (config) setup->vConfig.assign(config->pPayload, config->pPayload + config->llSize);
        if (setup->nWidth == 0) {
            setup->nWidth = Be16At(entry + 32);
            setup->nHeight = Be16At(entry + 34);
        }
    } else if (setup->nHandler == 0x736F756E && entrySize >= 8 + 28) {
        const uint32_t version = Be16At(entryBox.pPayload + 8);
        setup->nChannels = Be16At(entryBox.pPayload + 16);
        setup->nSampleRate = Be32At(entryBox.pPayload + 24) >> 16;
        // QuickTime versions 1 and 2 of the sound entry add 16 and 36 bytes of fields before the
        // child boxes.
        const uint64_t skip = version == 1 ? 28 + 16 : version == 2 ? 28 + 36 : 28;
        if (entryBox.llSize >= skip) {
            const Box children{entryBox.pPayload + skip, entryBox.llSize - skip};
            std::optional<Box> esds = Child(children, "esds");
            // QuickTime files may put the esds one level down, inside a wave box.
            if (!esds) {
                std::optional<Box> wave = Child(children, "wave");
                if (wave) esds = Child(*wave, "esds");
            }
            uint32_t objectType = 0;
            if (esds && esds->llSize > 4) setup->vConfig = EsdsConfig(esds->pPayload, esds->llSize, &objectType);
            // MPEG-1 and MPEG-2 audio in an mp4a entry: frames with headers.
            if (setup->eCodec == Codec::kAac && (objectType == 0x6B || objectType == 0x69)) setup->eCodec = Codec::kMp3;
        }
        if (setup->nSampleRate == 0) setup->nSampleRate = setup->nTimescale;
    }
    // The most common duration; constant sizes for PCM.
    if (std::optional<Box> stts = Child(*stbl, "stts"); stts && stts->llSize >= 8) {
        // The loop is bounded by the box size as well as by the stated count, so a wrong count
        // cannot lead it past the table.
        const uint64_t count = Be32At(stts->pPayload + 4);
        std::map<uint32_t, uint64_t> seen;
        for (uint64_t i = 0; i < count && 8 + i * 8 + 8 <= stts->llSize; ++i)
            seen[Be32At(stts->pPayload + 8 + i * 8 + 4)] += Be32At(stts->pPayload + 8 + i * 8);
        uint64_t best = 0;
        // Runs with the same duration were added up, so 100 samples of 1001, one of 2002 and 50 of
        // 1001 give 1001 with 150 votes. The map is sorted, so the shorter duration wins a tie.
        // Zero durations are passed over.
        for (const auto& duration : seen)
            if (duration.second > best && duration.first > 0) {
                best = duration.second;
                setup->nSampleDuration = duration.first;
            }
    }
    if (std::optional<Box> stsz = Child(*stbl, "stsz"); stsz && stsz->llSize >= 12 && setup->eCodec == Codec::kPcm)
        setup->nPcmFrameBytes = Be32At(stsz->pPayload + 4);
    // A zero here means sizes are listed sample by sample or the box is missing. PCM has no
    // headers to split by, so the track is unusable without a fixed frame size.
    if (setup->eCodec == Codec::kPcm && setup->nPcmFrameBytes == 0) return false;
    return true;
}

}  // namespace

// Appends to tracks without clearing it, so the caller should pass an empty vector. Both file type
// and error belong to the caller, and fileType may be filled even when the result is false.
bool ReadReference(const unsigned char* file, uint64_t size, std::vector<TrackSetup>* tracks,
                   std::vector<unsigned char>* fileType, std::string* error) {
    const Box whole{file, size};
    std::optional<Box> moov = Child(whole, "moov");
    if (!moov) {
        *error = "the reference has no movie header";
        return false;
    }
    if (std::optional<Box> ftyp = Child(whole, "ftyp"))
        fileType->assign(ftyp->pPayload - 8, ftyp->pPayload + ftyp->llSize);
    for (const Box& trak : Children(*moov, "trak")) {
        TrackSetup setup;
        // An unusable trak is left out and does not fail the file. The call fails if none remains.
        if (!ReadTrack(trak, &setup)) continue;
        if (setup.nHandler != 0x76696465 && setup.nHandler != 0x736F756E) continue;
        if (setup.eCodec == Codec::kUnknown) continue;
        tracks->push_back(std::move(setup));
    }
    if (tracks->empty()) {
        *error = "the reference has no video or sound track this tool can split";
        return false;
    }
    return true;
}

}  // namespace recover
