#include "demux/mp4_demux.h"

#include <algorithm>
#include <set>
#include <vector>

#include "boxes/box_header.h"
#include "boxes/ftyp.h"
#include "boxes/limits.h"
#include "boxes/moof.h"
#include "boxes/moov.h"
#include "boxes/read_status.h"
#include "boxes/tag_items.h"
#include "boxes/time_units.h"
#include "boxes/trak.h"
#include "demux/host_codes.h"
#include "demux/sample_walk.h"
#include "demux/sound_stream.h"
#include "host/zor_log.h"

namespace {

const int kDefaultMaxBlockSize = 2097152;

bool StartsWithoutFileType(unsigned int type) {
    return type == FourCC("skip") || type == FourCC("wide") || type == FourCC("free") || type == FourCC("pnot") ||
           type == FourCC("moov") || type == FourCC("mdat");
}

// The host's size, when the stream really delivers its last byte; else 0. Only a size
// the bytes bear out may lift the fixed limits on claims of many samples.
long long ConfirmedSize(mmStreamReader* reader, long long size) {
    unsigned char last = 0;
    // A seek that fails leaves the stream where it was, whose byte proves nothing.
    if (reader->SetPos(size - 1) < 0) return 0;
    return reader->GetData(&last, 1) == 1 ? size : 0;
}

// Samples all tracks together may hold, and so blocks a walk may deliver: one per byte
// of the file. A sample that is not empty takes at least one byte, samples of different
// tracks do not share bytes, and the file's own boxes take bytes that no sample takes,
// which leaves room for the few empty samples real files have (each listed size of 0
// costs four bytes of its table). A size the stream does not bear out is the host's
// word, and bounded by a fixed limit.
long long SampleBudget(long long confirmedBytes, long long hostSize) {
    const long long bytes = confirmedBytes > 0 ? confirmedBytes : std::min(hostSize, kMaxSamplesOfUnconfirmedSize);
    return std::max(bytes, 0LL);
}

}  // namespace

const int Mp4Demux::m_arSupportedMode[12] = {MP4_FILE_MODE_MP4, MP4_FILE_MODE_3GP, MP4_FILE_MODE_3G2, MP4_FILE_MODE_PSP,
                                             MP4_FILE_MODE_MOV};

bool Mp4Demux::IsSupportedFormat(unsigned int fourcc) {
    if (fourcc == 0) return false;
    for (int mode : m_arSupportedMode) {
        const Mp4FileModeInfo* info = GetFileModeInfo(mode);
        if (info && info->dwFourCC == fourcc) return true;
    }
    return false;
}

Mp4Demux::Mp4Demux() = default;

Mp4Demux::~Mp4Demux() { Uninit(); }

bool Mp4Demux::Init(STREAM_READER reader, DEMUX_STYLE) {
    Uninit();
    m_Problems.Clear();
    bool opened = false;
    if (!reader.hStream || !reader.pfnRead || !reader.pfnSeek || !reader.pfnGetSize) {
        m_Problems.Report(ReadFailure::kStreamFailed, "the host's stream record lacks a handle or a callback");
    } else if (reader.pfnSeek(reader.hStream, 0, 0) < 0) {
        // Tables built from a stream that failed a read or a seek would describe bytes that
        // never arrived (zeros, or bytes from wherever the stream stood): the file does not open.
        m_Problems.Report(ReadFailure::kStreamFailed, "the stream cannot seek to its start");
    } else {
        opened = ReadFile(reader);
        KeepLiveSoundTables();
        m_Problems = m_pContext->m_Problems;
        if (m_pReader->HostFailed()) {
            // The bytes that did not arrive are the reason, whatever the readers made of them.
            m_Problems.ClearRefusal();
            m_Problems.Report(ReadFailure::kStreamFailed, "the stream failed a read or a seek");
            opened = false;
        }
        // Blocks are read where the host's stream stands when they are asked for, from a
        // fresh seek; the opening's bytes are done with.
        m_pReader->DropReadAhead();
        m_pReader->GrowOnSparseUse();
    }
    // A failure some reader noted that its parent did not count refused nothing.
    // The tables are complete now; each track's index is built when first asked for, so
    // an open for delivery or the probe costs what it did.
    if (opened) m_Problems.ClearRefusal();
    if (!opened && m_bLogRefusal) ZorLogEx(L"Mp4Demux::Open failed: %s", OpenError().Describe().c_str());
    return opened;
}

bool Mp4Demux::ReadFile(STREAM_READER reader) {
    m_pReader = std::make_unique<Mp4StreamReader>(reader);
    m_pContext = std::make_unique<Mp4Context>();

    long long fileSize = m_pReader->GetSize();
    m_llFileSize = fileSize;
    if (fileSize < 20) {
        m_pContext->m_Problems.Report(
            ReadFailure::kShortFile,
            "the file holds " + GroupedNumber(std::max(fileSize, 0LL)) + " bytes, too few for a movie");
        return false;
    }
    m_pContext->m_llFileBytes = ConfirmedSize(m_pReader.get(), fileSize);
    // The size is only being tried: a stream that cannot serve its claimed last byte is
    // a stream of unknown size, not a failed opening.
    m_pReader->ForgetHostFailure();
    m_pContext->SetSampleBudget(SampleBudget(m_pContext->m_llFileBytes, fileSize));
    m_pReader->SetPos(0);

    BoxHeader first;
    ReadBoxHeader(m_pReader.get(), fileSize, &first);
    // A box never reaches past the end of the file: bytes beyond it would only read
    // as zeros, and a huge declared size would make readers step through them.
    const long long size = std::min(first.size, fileSize);
    const unsigned int type = first.type;
    if (type == FourCC("ftyp")) {
        m_pFtyp = std::make_unique<BoxFTYP>();
        if (!m_pFtyp->ReadData(m_pReader.get(), size - first.headerSize, m_pContext.get())) {
            m_pContext->m_Problems.Report(ReadFailure::kTooShort, "too short for its brands");
            m_pContext->m_Problems.AttachTopLevel(type, 0);
            return false;
        }
        return ReadTopLevelBoxes(size, fileSize);  // the walk goes on after the file-type box
    }
    if (StartsWithoutFileType(type)) {
        m_pContext->SetMovMode();
        return ReadTopLevelBoxes(0, fileSize);
    }
    m_pContext->m_Problems.Report(ReadFailure::kUnknownFirstBox,
                                  "the file starts with '" + FourCCText(type) + "', neither ftyp nor a movie box");
    return false;
}

bool Mp4Demux::ReadTopLevelBoxes(long long start, long long fileSize) {
    bool readMovie = false;
    ReadProblems& problems = m_pContext->m_Problems;
    std::vector<TrunRun> fragmentRuns;  // room for one track fragment's runs, fragment after fragment
    std::string walkEnd;                // why the walk ended before the end of the file
    bool walkCut = false;               // ... the end of the file cut a box
    while (start < fileSize) {
        m_pReader->SetPos(start);
        BoxHeader header;
        if (!ReadBoxHeader(m_pReader.get(), fileSize - start, &header)) {
            walkEnd = "the file ends inside the box header at " + GroupedNumber(start);
            walkCut = true;
            break;
        }
        const unsigned int type = header.type;
        // To the end of the file, and never past it.
        const long long size = std::min(header.size, fileSize - start);
        // A box smaller than its own header has no payload and no defined successor:
        // the walk ends there.
        if (size < header.headerSize) {
            walkEnd = "the walk ends at the box at " + GroupedNumber(start) + ", smaller than its header";
            break;
        }
        const long long payload = size - header.headerSize;
        // A box cut by the end of the file: what it says of its bytes is kept for the reason.
        std::string cut;
        if (header.Has(kHeaderPastParent)) {
            const std::string claim =
                "the box claims " + GroupedNumber(header.size) + " bytes, the file holds " + GroupedNumber(size);
            cut = "; the file is cut: " + claim;
            walkCut = true;
            walkEnd = "the file ends inside the " + FourCCText(type) + " at " + GroupedNumber(start) + ": " + claim;
        }

        if (type == FourCC("moov")) {
            if (m_pMoov) {
                // A second movie box replaces the first, with the track records and
                // texts the first one left in the context.
                m_pMoov.reset();
                m_pContext->Clear();
                m_pContext->m_nCurTrack = -1;
            }
            m_pMoov = std::make_unique<BoxMOOV>();
            m_pContext->m_llMovieOffset = start;
            m_pContext->m_llMovieSize = header.size;
            if (!m_pMoov->ReadData(m_pReader.get(), payload, m_pContext.get())) return RefuseBox(type, start, cut);
            readMovie = true;
        } else if (type == FourCC("mdat")) {
            if (m_pContext->m_llFirstMediaData < 0) m_pContext->m_llFirstMediaData = start;
        } else if (type == FourCC("moof")) {
            // Once merged, the fragment's samples live in the track tables: its run rows
            // (16 bytes a sample) are never read again, so it is not kept.
            ++m_pContext->m_nFragmentCount;
            // A fragment that reaches past the end of the file has lost what it held there.
            if (header.Has(kHeaderPastParent)) {
                m_pContext->m_bFragmentCut = true;
                const bool first = problems.FirstTolerated().Empty();
                problems.Report(ReadFailure::kFragmentCut, "the file ends inside it: the box claims " +
                                                               GroupedNumber(header.size) + " bytes, the file holds " +
                                                               GroupedNumber(size));
                if (first) problems.AttachBox(type, start);
            }
            BoxMOOF fragment;
            fragment.m_llFileOffset = start;
            if (!fragment.ReadAndMerge(m_pReader.get(), payload, m_pContext.get(), m_pMoov.get(), &fragmentRuns))
                return RefuseBox(type, start, cut);
        } else if (type == FourCC("uuid") && IsXmpUuid(header.uuid) && !m_pContext->m_stMetadata.dwXmpSource) {
            MetadataFacts& metadata = m_pContext->m_stMetadata;
            metadata.dwXmpSource = type;
            metadata.llXmpOffset = start + header.headerSize;
            metadata.llXmpSize = static_cast<unsigned long long>(payload);
        }
        problems.AttachTopLevel(type, start);
        start += size;
    }
    if (!readMovie) {
        problems.Report(ReadFailure::kNoMovie, "no moov box in the file's " + GroupedNumber(fileSize) + " bytes" +
                                                   (walkEnd.empty() ? std::string() : "; " + walkEnd));
        if (walkCut) problems.MarkRefusalCut("");
    }
    return readMovie;
}

bool Mp4Demux::RefuseBox(unsigned int type, long long offset, const std::string& cut) {
    ReadProblems& problems = m_pContext->m_Problems;
    if (problems.Refusal().Empty()) problems.Report(ReadFailure::kBoxUnread, "does not read");
    problems.AttachTopLevel(type, offset);
    if (!cut.empty()) problems.MarkRefusalCut(cut);
    return false;
}

// A later media or sample-table box of a track releases the tables its record was
// given: such a record reads no tables at all.
void Mp4Demux::KeepLiveSoundTables() {
    if (!m_pContext) return;
    std::set<const BoxSTBL*> live;
    if (m_pMoov) {
        for (const auto& entry : m_pMoov->m_mapTracks)
            if (entry.second) live.insert(entry.second->Tables());
        for (const auto& replaced : m_pMoov->m_vReplacedTracks) live.insert(replaced->Tables());
    }
    for (int i = 0; i < m_pContext->GetTrackCount(); ++i) {
        Mp4Context::TRACK* track = m_pContext->GetTrackByIndex(i);
        if (track->m_pSoundTables && live.count(track->m_pSoundTables) == 0) track->m_pSoundTables = nullptr;
    }
}

bool Mp4Demux::ReadyToDemux() {
    if (!m_pMoov || !m_pContext) return false;
    int maxBlock = GetMaxBlockSize();
    // The tables are complete once the file is open: every block read checks against
    // this value instead of asking every track again.
    m_nMaxBlockSize = maxBlock;
    if (!m_pSample || m_pSample->m_nBufferSize < maxBlock) m_pSample = std::make_unique<BoxBase::SAMPLE>(maxBlock);
    Walk().ReadyToDemux();
    return true;
}

MovieWalk& Mp4Demux::Walk() {
    if (!m_pWalk) m_pWalk = std::make_unique<MovieWalk>(*m_pMoov);
    return *m_pWalk;
}

// The host code is a search of two tables; blocks of one kind nearly always share one
// codec, so the last answer for each kind is kept.
unsigned int Mp4Demux::CachedHostCodecCode(unsigned int fourcc, bool video) {
    CodeCache& cache = m_arCodeCache[video ? 1 : 0];
    if (!cache.bValid || cache.dwFourCC != fourcc) {
        cache.dwFourCC = fourcc;
        cache.dwHostCode = HostCodecCode(fourcc, video);
        cache.bValid = true;
    }
    return cache.dwHostCode;
}

int Mp4Demux::GetMaxBlockSize() {
    if (!m_pContext) return kDefaultMaxBlockSize;
    int largest = 0;
    for (int i = 0; i < m_pContext->GetTrackCount(); ++i) {
        int size = m_pContext->GetTrackByIndex(i)->m_nMaxSampleSize;
        if (size > largest) largest = size;
    }
    // Sample sizes come from the file: no sample can be larger than the file itself, so
    // a hostile size never makes the host (or the sample record) allocate beyond it.
    if (m_llFileSize > 0 && largest > m_llFileSize) largest = static_cast<int>(m_llFileSize);
    // The file's size is the host's word: a wrong or missing one must not lift the bound.
    return std::min(largest, kMaxSampleSize);
}

// Reads `size` bytes at `offset` into the host's buffer. Returns 1 when all arrived.
// A block larger than the maximum block size would overrun the host's buffer and a
// negative offset lies outside the file: both fail without reading.
int Mp4Demux::ReadSampleBytes(MEDIA_BLOCK* block, long long offset, int size) {
    if (size < 0 || size > m_nMaxBlockSize || offset < 0 || !block->pData) return 0;
    if (size == 0) return 1;
    // A failed seek leaves the stream anywhere: its bytes are not this block's.
    if (m_pReader->SetPos(offset) < 0) return 0;
    unsigned int got = m_pReader->ReadBlock(block->pData + block->nDataOffset, static_cast<unsigned int>(size));
    if (got > static_cast<unsigned int>(size)) got = 0;  // a host that claims more than asked
    block->nDataSize = static_cast<int>(got) + block->nDataOffset;
    return got == static_cast<unsigned int>(size) ? 1 : 0;
}

SoundStream* Mp4Demux::Sound(unsigned int trackID) {
    if (m_pLastSound && m_nLastSoundTrackID == trackID) return m_pLastSound;
    Mp4Context::TRACK* track = m_pContext->GetTrack(static_cast<int>(trackID));
    if (!track) return nullptr;
    std::unique_ptr<SoundStream>& slot = m_mapSoundStreams[track];
    if (!slot) slot = std::make_unique<SoundStream>(*track);
    m_pLastSound = slot.get();
    m_nLastSoundTrackID = trackID;
    return m_pLastSound;
}

void Mp4Demux::NoteBlock(unsigned int trackID, int firstSample, int sampleCount) {
    m_LastBlock.bValid = true;
    m_LastBlock.nTrackID = trackID;
    m_LastBlock.nFirstSample = static_cast<unsigned int>(std::max(firstSample, 0));
    m_LastBlock.nSampleCount = static_cast<unsigned int>(std::max(sampleCount, 0));
}

int Mp4Demux::GetBlock(MEDIA_BLOCK* block, STREAM_GET_FLAG flag) {
    if (!block) return 0;
    block->nDataSize = 0;
    block->nDataOffset = 0;
    // The sample record and the walk are made together, when the walk is made ready.
    if (!m_pMoov || !m_pContext || !m_pReader || !m_pSample || !m_pWalk) return 0;

    if (flag == STREAM_GET_BY_ID && block->dwStreamType == AV_STREAM_TYPE_AUDIO) {
        SoundStream* sound = Sound(block->dwStreamID);
        if (!sound) return 0;
        int budget = m_nMaxBlockSize;
        sound->m_llDataEnd = m_llFileSize;
        long long offset = 0;
        int size = 0;
        bool found = sound->GetBlock(block, budget, &offset, &size);
        if (!found) return 0;
        const int read = ReadSampleBytes(block, offset, size);
        if (read) NoteBlock(block->dwStreamID, sound->m_nRunFirst, sound->m_nRunCount);
        return read;
    }

    int r;
    if (flag == STREAM_GET_BY_ID) {
        r = m_pWalk->GetNextSampleInfo(m_pSample.get(), static_cast<int>(block->dwStreamID));
    } else {
        r = m_pWalk->GetNextSampleInfo(m_pSample.get());
        if (r) block->dwStreamID = static_cast<unsigned int>(m_pSample->m_nTrackID);
    }
    if (!r) return r;
    r = ReadSampleBytes(block, m_pSample->m_llOffset, m_pSample->m_nSize);
    bool video = m_pSample->m_bVideo != 0;
    block->dwStreamType = video ? AV_STREAM_TYPE_VIDEO : AV_STREAM_TYPE_AUDIO;
    block->dwFourCC = CachedHostCodecCode(m_pSample->m_dwCodec, video);
    block->llTimeStamp = ToHostTime(m_pSample->m_llTime, m_pSample->m_nTimescale);
    block->llTimeStamp2 = block->llTimeStamp;
    if (r) NoteBlock(block->dwStreamID, m_pSample->m_nSample, 1);  // a block whose bytes did not arrive is none
    return r;
}

long long Mp4Demux::Seek(long long time, int mode, unsigned int trackID) {
    if (!m_pContext) return -1;
    Mp4Context::TRACK* track = m_pContext->GetTrack(static_cast<int>(trackID));
    if (!track) return -1;
    if (track->m_dwHandler == FourCC("soun")) return Sound(trackID)->Seek(time, mode);
    if (!m_pMoov) return -1;
    return Walk().Seek(time, static_cast<int>(trackID), mode);
}

void Mp4Demux::Uninit() {
    m_pDerived.reset();  // it points into the records below
    m_pReader.reset();
    m_pWalk.reset();            // it reads the box tree
    m_mapSoundStreams.clear();  // they read the track records
    m_pLastSound = nullptr;
    m_nLastSoundTrackID = 0;
    m_pContext.reset();
    m_pFtyp.reset();
    m_pMoov.reset();
    m_pSample.reset();
    m_LastBlock = DeliveredBlock();
    m_llFileSize = 0;
    m_nMaxBlockSize = 0;
    m_arCodeCache[0] = m_arCodeCache[1] = CodeCache();
}
