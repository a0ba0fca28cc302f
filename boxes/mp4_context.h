// The movie context: what the box readers learn about a file, poured into one object
// from which the demux engine and the probe take it. Each track is a TRACK record;
// box readers always fill the current track.
#pragma once

#include <climits>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boxes/channel_layout.h"
#include "boxes/edit_list.h"
#include "boxes/file_mode.h"
#include "boxes/itunsmpb.h"
#include "boxes/picture_facts.h"
#include "boxes/protection.h"
#include "boxes/read_status.h"
#include "boxes/timed_entry.h"
#include "boxes/tag_items.h"

class BoxSTBL;

// Time-to-sample row.
struct tagSTTS {
    unsigned int m_nCount;
    unsigned int m_nDelta;
};

// Sample-to-chunk row (first chunk is 1-based).
struct tagSTSC {
    unsigned int m_nFirstChunk;
    unsigned int m_nSamplesPerChunk;
    unsigned int m_nDescIndex;
};

// The sample entry of a timecode track (tmcd).
struct TimecodeEntry {
    bool bPresent = false;
    unsigned int nFlags = 0;  // 1: drop frame, 2: wraps at 24 hours, 4: negative times allowed
    unsigned int nTimescale = 0;
    unsigned int nFrameDuration = 0;
    unsigned int nFrames = 0;  // frames per second the count rolls over at
};

// One chapter of a Nero chapter list (chpl).
struct NeroChapter {
    long long llStart = 0;  // 100-ns units
    std::string szTitle;    // UTF-8
};

class Mp4Context {
public:
    static const int kMetaSlots = 7;
    static const int kMetaLength = 260;

    // One track. Its edit list is its EditList; the delivery paths (demux/) play it
    // from copies of their own, with cursors of their own.
    struct TRACK : EditList {
        TRACK() = default;
        TRACK(const TRACK&) = delete;
        TRACK& operator=(const TRACK&) = delete;

        // Replaces the blob of slot 0..3 with a new buffer of a multiple of 16 bytes,
        // between size + 1 and size + 16 bytes; the caller sets the slot's size.
        unsigned char* MalocExtraData(int slot, int size);

        unsigned int m_nTrackID = 0;
        unsigned int m_dwHandler = 0;
        unsigned int m_dwCodec = 0;
        unsigned char m_szCompressor[32] = {};
        int m_nBitRate = 0;
        int m_nMaxSampleSize = 0;
        int m_nTimescale = 0;
        long long m_llDuration = 0;
        int m_nWidth = 0;
        int m_nHeight = 0;
        int m_nDepth = 0;
        int m_nSampleCount = 0;
        int m_nRateNum = 0;
        int m_nRateDen = 0;
        int m_nSampleRate = 0;
        int m_nBitsPerSample = 0;
        int m_nChannels = 0;
        int m_nCompressionID = 0;
        int m_nSamplesPerPacket = 0;
        int m_nBytesPerFrame = 0;
        std::unique_ptr<unsigned char[]> m_pExtraData[4];
        int m_nExtraDataSize[4] = {};
        // The sample table the sound path reads (the last one read for this sound track).
        BoxSTBL* m_pSoundTables = nullptr;  // not owned
        int m_nConstSampleCount = 0;
        int m_nConstSampleSize = 0;
        // Protected tracks (encv, enca): the sample entry's format before protection
        // (sinf/frma) and the scheme (sinf/schm); both 0 for a track in the clear.
        unsigned int m_dwOriginalFormat = 0;
        unsigned int m_dwProtectionScheme = 0;
        unsigned int m_nSchemeVersion = 0;  // schm
        TrackEncryption m_stEncryption;     // sinf/schi/tenc
        // What the codec's own configuration (esds, dac3, dec3, dOps, dfLa, the alac
        // atom, the first MP3 frame) says of the sound; 0 where it says nothing. MP4
        // writers put placeholders in the sample entry, and a 16.16 rate cannot hold
        // more than 65,535 Hz. m_nChannels and m_nSampleRate stay the entry's: frame
        // sizes and the AAC configuration built for tracks without one follow them.
        int m_nConfigChannels = 0;
        int m_nConfigSampleRate = 0;
        // Bits per decoded sample where the configuration names them (alac, dfLa, the ALS
        // configuration, a version 2 sound description); 0 where it does not.
        int m_nConfigBitsPerSample = 0;
        // What the configuration and first frame say of the codec itself: the esds object
        // type indication (0 without one), the AudioSpecificConfig's audio object type
        // (0 without one), the layer of the first MPEG audio frame (1 to 3, 0 unknown).
        unsigned int m_nObjectType = 0;
        unsigned int m_nAudioObjectType = 0;
        int m_nMpegAudioLayer = 0;
        // The format of the first sample entry as the file has it, for every handler
        // (readers may change m_dwCodec; other handlers have no entry reader).
        unsigned int m_dwEntryFormat = 0;

        // Facts for people and players (plugin/mp4_facts.h); no delivery path reads them.
        int m_arMatrix[9] = {};                        // tkhd, as stored
        unsigned int m_nTrackFlags = 0;                // tkhd
        unsigned int m_nDisplayWidth = 0;              // tkhd, 16.16
        unsigned int m_nDisplayHeight = 0;             // tkhd, 16.16
        unsigned int m_wLanguage = 0;                  // mdhd, packed as stored
        unsigned long long m_llMediaCreationTime = 0;  // mdhd, seconds since 1904
        std::string m_szHandlerName;                   // hdlr, the name's bytes
        std::string m_szExtendedLanguage;              // elng
        unsigned int m_nChapterTrackID = 0;            // tref/chap, first listed
        TimecodeEntry m_stTimecode;                    // tmcd sample entry
        TimedEntry m_stTimedEntry;                     // subtitle, caption and timed-metadata entries
        PictureFacts m_stPicture;                      // the visual entry's colr, pasp, mdcv ... boxes
        BitRateBox m_stBitRateBox;                     // btrt
        ChannelLayout m_stBoxLayout;                   // chan or chnl
        ChannelLayout m_stConfigLayout;                // dac3, dec3 or dOps
    };

    Mp4Context();
    ~Mp4Context();
    Mp4Context(const Mp4Context&) = delete;
    Mp4Context& operator=(const Mp4Context&) = delete;

    void Clear();
    TRACK* AddTrack(int trackID);
    TRACK* GetTrack(int trackID);
    TRACK* GetTrackByIndex(int index) { return m_vTracks[index].get(); }
    int GetTrackID(int index) const { return static_cast<int>(m_vTracks[index]->m_nTrackID); }
    int GetTrackCount() const { return static_cast<int>(m_vTracks.size()); }
    void SetCurrentTrack(int trackID);
    TRACK* GetCurrentTrack();

    void SetTimescale(int timescale) { m_nTimescale = timescale; }
    int GetTimescale() const { return m_nTimescale; }
    void SetDuration(long long duration) { m_llDuration = duration; }
    long long GetDuration() const { return m_llDuration; }

    // File mode, decided by the ftyp brands (file_mode.cpp).
    MP4_FILE_MODE GetFileMode() const { return m_nFileMode; }
    bool SetMajorBrand(unsigned int brand);
    bool SetCompatibleBrand(unsigned int brand);
    void SetMinorVersion(int) {}
    void SetMovMode() { m_nFileMode = MP4_FILE_MODE_MOV; }

    // Slots: 0 artist, 1 title, 2 track, 3 album, 4 date, 5 genre, 6 publisher.
    wchar_t m_szMeta[kMetaSlots][kMetaLength];
    MP4_FILE_MODE m_nFileMode = MP4_FILE_MODE_NONE;
    int m_nTimescale = 1000;
    long long m_llDuration = 0;
    // Bytes the stream is known to hold: the host's size once its last byte has been
    // read, 0 while unknown. Claims of many samples are measured against it; without
    // it the fixed limits of boxes/limits.h apply.
    long long m_llFileBytes = 0;
    std::vector<std::unique_ptr<TRACK>> m_vTracks;
    int m_nCurTrack = -1;
    // Samples the tracks may still take, of the file's budget (demux/mp4_demux.cpp);
    // unbounded for a context that no file opening set up.
    void SetSampleBudget(long long samples) { m_llSampleBudget = m_llKeepBudget = m_llFileSampleBudget = samples; }
    // Grants up to `wanted` samples from the budget and returns how many.
    unsigned int TakeSamples(unsigned long long wanted);
    // What the budget still holds, or `declared` if less; nothing is taken.
    unsigned int SamplesLeft(unsigned int declared) const;
    // What the readers keep of a file: the rows of its tables and edit lists, and the
    // bytes of its texts and configuration blobs, all tracks together. A file holds each
    // row and byte it lists, so only an inflated movie header can list more than the
    // file's budget (one per byte); the rest of such a list is not kept.
    // Rows of a table the budget still has room for, or `declared` if fewer; nothing is taken.
    unsigned int RowsTheFileHolds(unsigned int declared) const;
    // Takes what was kept from the budget.
    void KeepRows(unsigned long long rows);
    // Bytes of a text or blob that may be kept, up to `wanted`; they are taken.
    long long KeepBytes(long long wanted);
    long long m_llSampleBudget = LLONG_MAX;
    long long m_llKeepBudget = LLONG_MAX;
    // The whole budget the file opened with, which nothing takes from: what edits that
    // replay media may deliver of one track.
    long long m_llFileSampleBudget = LLONG_MAX;
    // Bytes announced by every compressed movie header of the file so far; Clear keeps
    // it, so a file with many `cmov` boxes shares one inflation limit among them.
    unsigned long long m_llInflatedMovieBytes = 0;

    // Facts for people and players (plugin/mp4_facts.h); no delivery path reads them.
    unsigned int m_dwMajorBrand = 0;
    unsigned int m_nMinorVersion = 0;
    std::vector<unsigned int> m_vCompatibleBrands;
    unsigned long long m_llCreationTime = 0;      // mvhd, seconds since 1904
    unsigned long long m_llModificationTime = 0;  // mvhd
    wchar_t m_szEncoder[kMetaLength] = {};        // ©too, ©swr or ©enc
    std::vector<NeroChapter> m_vNeroChapters;
    GaplessInfo m_stGapless;         // the iTunSMPB item
    MetadataFacts m_stMetadata;      // the movie's tags, cover pictures and XMP packet
    std::vector<ProtectionSystem> m_vProtectionSystems;  // pssh boxes of the movie and its fragments
    long long m_llMovieOffset = -1;  // the moov box in force
    long long m_llMovieSize = 0;     // as declared
    long long m_llFirstMediaData = -1;
    int m_nFragmentCount = 0;
    // A movie fragment reached past the end of the file or lacked a field its boxes name:
    // what it held is not all there (the pieces that are whole were merged).
    bool m_bFragmentCut = false;
    bool m_bCompressedMovie = false;
    // Why the file did not open, or what it lacks; Clear keeps them.
    ReadProblems m_Problems;
    int m_nInflatedDepth = 0;  // reading an inflated movie header: its offsets are not the file's

private:
    // Index of the first record with each track ID, so a file with thousands of tracks
    // does not cost a scan of all of them per track header.
    std::map<unsigned int, int> m_mapFirstTrack;
    int FindFirstTrack(unsigned int trackID) const;
};
