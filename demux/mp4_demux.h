// One opened file: the host's stream, the movie context, the box tree with its merged
// fragments, and the two delivery engines (the box-tree walk and the per-track sound
// path).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boxes/box_base.h"
#include "boxes/read_status.h"
#include "host/demux_records.h"
#include "host/stream_reader.h"

class BoxFTYP;
class BoxMOOV;
class MovieWalk;
class SoundStream;
struct MEDIA_EXTRA_DATA;

class Mp4Demux {
public:
    Mp4Demux();
    ~Mp4Demux();
    Mp4Demux(const Mp4Demux&) = delete;
    Mp4Demux& operator=(const Mp4Demux&) = delete;

    // Whether a container FourCC names one of the supported file modes.
    static bool IsSupportedFormat(unsigned int fourcc);

    bool Init(STREAM_READER reader, DEMUX_STYLE style);
    bool ReadyToDemux();
    int GetBlock(MEDIA_BLOCK* block, STREAM_GET_FLAG flag);
    long long Seek(long long time, int mode, unsigned int trackID);
    int GetMaxBlockSize();
    MEDIA_EXTRA_DATA* GetExtraData(unsigned int trackID);
    Mp4Context* GetContext() { return m_pContext.get(); }
    // After Init: notes in the track records what only the first samples tell of their
    // streams (the channel mode of MP3 in MP4 files). Moves the reader; the delivery
    // engines position it for every block they read.
    void ReadFactsFromFirstSamples();
    // Hosts probe a file and then open it on the same stream: the probe's instance is
    // handed to that open instead of parsing the file a second time.
    // The probe, when done: forgets what it added to the records (the first samples'
    // facts) and notes the bytes that tell this file from another.
    void PrepareHandOver();
    // The open: whether this instance still describes the file `reader` reads now: the
    // same stream and callbacks, the same size, the same bytes at the start, the movie
    // box and the end. Then it stands as a fresh Init on `reader` would have left it.
    bool ResumeOpen(const STREAM_READER& reader);
    // Once the file is read: a sound track's record keeps its tables only while the
    // movie box holds them.
    void KeepLiveSoundTables();
    // For the facts entry points: the movie box with its tables, and the stream.
    BoxMOOV* GetMovie() { return m_pMoov.get(); }
    mmStreamReader* GetReader() { return m_pReader.get(); }
    long long GetFileSize() const { return m_llFileSize; }
    // What the layer above derives from this file once and keeps while it stays open (the
    // facts the facts entry points copy from); the demux only owns it.
    struct Derived {
        virtual ~Derived() = default;
    };
    Derived* GetDerived() { return m_pDerived.get(); }
    void SetDerived(std::unique_ptr<Derived> derived) { m_pDerived = std::move(derived); }
    void Uninit();
    void Destroy() { Uninit(); }
    // The last block GetBlock delivered: its track and its samples, in decode order.
    struct DeliveredBlock {
        bool bValid = false;
        unsigned int nTrackID = 0;
        unsigned int nFirstSample = 0;
        unsigned int nSampleCount = 0;
    };
    const DeliveredBlock& LastBlock() const { return m_LastBlock; }
    // Why the last Init failed (its refusal), or what the file lacks although it opened.
    const ReadProblem& OpenError() const {
        return m_Problems.Refusal().Empty() ? m_Problems.FirstTolerated() : m_Problems.Refusal();
    }
    // A failed Init says why in the host's log unless this is off.
    void LogRefusals(bool log) { m_bLogRefusal = log; }

    static const int m_arSupportedMode[12];

private:
    bool ReadFile(STREAM_READER reader);
    bool ReadTopLevelBoxes(long long start, long long fileSize);
    int ReadSampleBytes(MEDIA_BLOCK* block, long long offset, int size);
    void NoteBlock(unsigned int trackID, int firstSample, int sampleCount);
    // A top-level box that failed to read: named in the refusal, with `cut` when the
    // file ends inside it. Returns false.
    bool RefuseBox(unsigned int type, long long offset, const std::string& cut);

    std::unique_ptr<Mp4StreamReader> m_pReader;
    std::unique_ptr<Mp4Context> m_pContext;
    std::unique_ptr<BoxFTYP> m_pFtyp;
    std::unique_ptr<BoxMOOV> m_pMoov;
    // The sample walk over the movie box, made once the file is read.
    std::unique_ptr<MovieWalk> m_pWalk;
    MovieWalk& Walk();
    std::unique_ptr<BoxBase::SAMPLE> m_pSample;
    long long m_llFileSize = 0;  // bytes of the host's stream at Init
    int m_nMaxBlockSize = 0;     // GetMaxBlockSize() when the walk was made ready
    std::unique_ptr<Derived> m_pDerived;
    ReadProblems m_Problems;  // of the last Init
    bool m_bLogRefusal = true;
    DeliveredBlock m_LastBlock;

    // The file's bytes where one file is told from another (PrepareHandOver).
    std::vector<unsigned char> IdentityBytes();
    std::vector<unsigned char> m_vIdentity;
    long long m_llIdentitySize = -1;
    // What ReadFactsFromFirstSamples changed in a track record, to be put back.
    struct FirstSampleFacts {
        int nTrackIndex;
        int nMpegAudioLayer;
        int nConfigChannels;
    };
    std::vector<FirstSampleFacts> m_vBeforeFirstSamples;

    struct CodeCache {
        bool bValid = false;
        unsigned int dwFourCC = 0;
        unsigned int dwHostCode = 0;
    };
    unsigned int CachedHostCodecCode(unsigned int fourcc, bool video);
    CodeCache m_arCodeCache[2];  // sound, video
    // The per-stream sound path of each sound track asked for, made on its first use. The
    // one asked for last is kept: a host asks for one stream block after block.
    SoundStream* Sound(unsigned int trackID);
    std::map<const Mp4Context::TRACK*, std::unique_ptr<SoundStream>> m_mapSoundStreams;
    SoundStream* m_pLastSound = nullptr;
    unsigned int m_nLastSoundTrackID = 0;
};

// Writes a two-byte AudioSpecificConfig (five with the SBR extension when objectType is
// negative) into `out`, which holds at least 5 bytes; returns the bytes written.
int MakeAACExtraData(unsigned char* out, int objectType, int sampleRate, int channels);
