// What the probe says a sound stream is, where one sample-entry format serves several
// codecs (an mp4a entry names its codec in the esds, and for MPEG-4 audio again in the
// AudioSpecificConfig; one MPEG audio entry serves three layers), the sound depth of every
// kind of entry, and the sample-entry format of tracks of every handler.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/file_probe.h"
#include "io/fourcc.h"
#include "plugin/entry_points.h"
#include "plugin/mp4_facts.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MdatAt;
using boxtest::MemoryFile;
using boxtest::MovieTrack;
using boxtest::OnePerChunk;

namespace {

struct ReleaseInfo {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};
using Info = std::unique_ptr<MEDIA_FILE_INFO, ReleaseInfo>;

struct FreeRecord {
    void operator()(MEDIA_EXTRA_DATA* record) const { FreeExtraData(record); }
};
using Record = std::unique_ptr<MEDIA_EXTRA_DATA, FreeRecord>;

// Packs bit fields most significant bit first, as codec configurations are written.
class Bits {
public:
    Bits& Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (used_ % 8 == 0) bytes_.push_back(0);
            if (value >> i & 1) bytes_.back() = static_cast<uint8_t>(bytes_.back() | 0x80 >> (used_ % 8));
            ++used_;
        }
        return *this;
    }
    std::vector<uint8_t> bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int used_ = 0;
};

// An esds of the object type, with decoder-specific information when `info` holds any.
Bytes Esds(uint8_t objectType, const std::vector<uint8_t>& info = {}) {
    Bytes b;
    b.FullBox("esds", 0, 0, [&](Bytes& e) {
        const uint32_t n = static_cast<uint32_t>(info.size());
        const uint32_t infoBytes = n ? 2 + n : 0;
        e.U8(3).U8(3 + 2 + 13 + infoBytes + 3).U16(1).U8(0);
        e.U8(4).U8(13 + infoBytes).U8(objectType).U8(0x15).U24(0).U32(0).U32(0);
        if (n) e.U8(5).U8(n).Raw(info.data(), info.size());
        e.U8(6).U8(1).U8(2);
    });
    return b;
}

// A sound track of one 4-byte sample, the first bytes of the media data.
MovieTrack Sound(const std::string& format, uint16_t bits = 16, uint32_t rate = 48000, uint16_t channels = 2) {
    MovieTrack t = OnePerChunk(1, "soun", "mp4a", {MdatAt(0)}, 4);
    t.format = format;
    t.timescale = rate;
    t.sampleBits = bits;
    t.sampleRate = rate;
    t.channels = channels;
    return t;
}

struct Probed {
    Info info;
    Record extra;
    const StreamInfo* Audio() const {
        return info && info->pPrograms[0].nAudioCount > 0 ? &info->pPrograms[0].pAudio[0] : nullptr;
    }
};

Probed ProbeSound(const MovieTrack& t, const std::vector<uint8_t>& media = std::vector<uint8_t>(4, 0)) {
    Bytes file = boxtest::Mp4File(media, boxtest::Moov({t}, 1000));
    Probed out;
    MemoryFile probeFile(file);
    out.info = Info(GetFileInfo(probeFile.Reader()));
    MemoryFile demuxFile(file);
    Mp4Demux demux;
    if (demux.Init(demuxFile.Reader(), DEMUX_STYLE_DEFAULT)) out.extra = Record(demux.GetExtraData(t.id));
    return out;
}

// AudioSpecificConfig of ALS (object type 36 through the escape), 48 kHz stereo 16-bit
// in its ALSSpecificConfig, behind an explicit frequency field that says 48,016 Hz, as
// the old conformance encoder wrote it.
std::vector<uint8_t> AlsConfig() {
    Bits b;
    b.Put(31, 5).Put(36 - 32, 6).Put(15, 4).Put(48016, 24).Put(0, 4).Put(0, 5);     // ..., fillBits
    b.Put(0x414C5300, 32).Put(48000, 32).Put(4800, 32).Put(2 - 1, 16);              // "ALS\0", rate, samples, channels
    b.Put(0, 3).Put(1, 3).Put(0, 1).Put(0, 1).Put(2048, 16).Put(0, 32).Put(0, 32);  // type, 16-bit, ...
    return b.bytes();
}

// HE-AAC v2 signalled explicitly: object type 29, a mono core at 24 kHz, SBR to 48 kHz,
// an AAC LC core.
std::vector<uint8_t> ExplicitPsConfig() {
    return Bits().Put(29, 5).Put(6, 4).Put(1, 4).Put(3, 4).Put(2, 5).Put(0, 3).bytes();
}

// The same backward-compatibly: an AAC LC mono core, then the SBR and PS sync extensions.
std::vector<uint8_t> CompatiblePsConfig() {
    return Bits()
        .Put(2, 5)
        .Put(6, 4)
        .Put(1, 4)
        .Put(0, 3)
        .Put(0x2B7, 11)
        .Put(5, 5)
        .Put(1, 1)
        .Put(3, 4)
        .Put(0x548, 11)
        .Put(1, 1)
        .bytes();
}

struct IdentityCase {
    const char* what;
    uint8_t objectType;
    std::vector<uint8_t> config;  // decoder-specific information, empty for none
    std::vector<uint8_t> media;   // the first sample's bytes
    unsigned int code;            // the host code stays that of the entry
    const wchar_t* name;
    int channels;
    int rate;
    bool builtAacConfig;  // no configuration in the file: one is built for the host
};

class CodecIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(CodecIdentity, NamesTheCodecTheConfigurationAndFramesSay) {
    const IdentityCase& c = GetParam();
    MovieTrack t = Sound("mp4a");
    t.config = Esds(c.objectType, c.config);
    Probed p = ProbeSound(t, c.media);
    ASSERT_NE(p.Audio(), nullptr);
    const StreamInfo& s = *p.Audio();
    EXPECT_EQ(s.dwFourCC, c.code);
    EXPECT_STREQ(s.szName, c.name);
    EXPECT_EQ(s.stAudio.nChannels, c.channels);
    EXPECT_EQ(s.stAudio.nSampleRate, c.rate);
    EXPECT_EQ(s.stAudio.nBitsPerSample, c.what == std::string("ALS") ? 16 : 0);
    ASSERT_TRUE(p.extra);
    if (c.config.empty())
        EXPECT_EQ(p.extra->nDataSize[0], c.builtAacConfig ? 2u : 0u);
    else
        EXPECT_EQ(std::vector<uint8_t>(p.extra->pData[0], p.extra->pData[0] + p.extra->nDataSize[0]), c.config);
}

const std::vector<uint8_t> kLayer2Frame = {0xFF, 0xFD, 0x80, 0x04};  // MPEG-1 Layer II, 44.1 kHz, stereo
const std::vector<uint8_t> kLayer3Frame = {0xFF, 0xFB, 0x90, 0xC4};  // MPEG-1 Layer III, single channel
const std::vector<uint8_t> kSilence(4, 0);

INSTANTIATE_TEST_SUITE_P(
    Esds, CodecIdentity,
    ::testing::Values(
        IdentityCase{"AAC", 0x40, {0x11, 0x90}, kSilence, FourCC("AAC "), L"AAC", 2, 48000, false},
        IdentityCase{"AAC, no configuration", 0x40, {}, kSilence, FourCC("AAC "), L"AAC", 2, 48000, true},
        IdentityCase{"AC-3", 0xA5, {}, kSilence, FourCC("AAC "), L"AC3", 2, 48000, false},
        IdentityCase{"E-AC-3", 0xA6, {}, kSilence, FourCC("AAC "), L"E-AC-3", 2, 48000, false},
        IdentityCase{"DTS", 0xA9, {}, kSilence, FourCC("AAC "), L"DTS", 2, 48000, false},
        IdentityCase{"Vorbis", 0xDD, {}, kSilence, FourCC("AAC "), L"Vorbis", 2, 48000, false},
        IdentityCase{"private", 0xC0, {}, kSilence, FourCC("AAC "), L"Unknown", 2, 48000, false},
        IdentityCase{"ALS", 0x40, AlsConfig(), kSilence, FourCC("AAC "), L"MPEG-4 ALS", 2, 48000, false},
        IdentityCase{"HE-AAC v2", 0x40, ExplicitPsConfig(), kSilence, FourCC("AAC "), L"AAC", 2, 48000, false},
        IdentityCase{"HE-AAC v2, compatible", 0x40, CompatiblePsConfig(), kSilence, FourCC("AAC "), L"AAC", 2, 48000,
                     false},
        IdentityCase{"Layer II", 0x6B, {}, kLayer2Frame, FourCC("MP3 "), L"MPEG-1 Audio Layer 2", 2, 48000, false},
        IdentityCase{"Layer III", 0x6B, {}, kLayer3Frame, FourCC("MP3 "), L"MPEG-1 Audio Layer 3", 1, 48000, false}),
    [](const ::testing::TestParamInfo<IdentityCase>& p) {
        std::string name;
        for (const char* c = p.param.what; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

struct DepthCase {
    std::string format;
    uint16_t sampleBits;  // the entry's sample size field
    unsigned int code;
    const wchar_t* name;
    int depth;
    int bytesPerSecond;  // 2 channels at 8000 Hz
};

class SoundDepth : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SoundDepth, IsTheStreamsOwnAndNamesUncompressedSound) {
    const DepthCase& c = GetParam();
    Probed p = ProbeSound(Sound(c.format, c.sampleBits, 8000));
    ASSERT_NE(p.Audio(), nullptr);
    const StreamInfo& s = *p.Audio();
    EXPECT_EQ(s.dwFourCC, c.code);
    EXPECT_STREQ(s.szName, c.name);
    EXPECT_EQ(s.stAudio.nBitsPerSample, c.depth);
    EXPECT_EQ(s.stAudio.nAvgBytesPerSec, c.bytesPerSecond);
}

// Codecs without a depth keep the byte rate of 16-bit decoded sound.
INSTANTIATE_TEST_SUITE_P(
    Formats, SoundDepth,
    ::testing::Values(DepthCase{"sowt", 16, FourCC("PCM "), L"PCM", 16, 32000},
                      DepthCase{"twos", 8, FourCC("PCM "), L"PCM", 8, 16000},  // made sowt by its size field
                      DepthCase{"raw ", 8, FourCC("PCM8"), L"PCM U8", 8, 16000},
                      DepthCase{"in24", 24, FourCC("IN24"), L"PCM 24-bit", 24, 48000},
                      DepthCase{"in32", 32, FourCC("IN32"), L"PCM 32-bit", 32, 64000},
                      DepthCase{"fl32", 32, FourCC("fl32"), L"PCM 32-bit float", 32, 64000},
                      DepthCase{"fl64", 64, FourCC("fl64"), L"PCM 64-bit float", 64, 128000},
                      DepthCase{"alaw", 16, FourCC("alaw"), L"A-law", 8, 16000},
                      DepthCase{"ulaw", 16, FourCC("ULAW"), L"u-law", 8, 16000},
                      DepthCase{"ima4", 16, FourCC("IMA4"), L"IMA-4 ADPCM", 4, 8000},
                      DepthCase{"mp4a", 16, FourCC("AAC "), L"AAC", 0, 32000},
                      DepthCase{".mp3", 16, FourCC("MP3 "), L"MPEG-1 Audio Layer 3", 0, 32000},
                      DepthCase{"ac-3", 16, FourCC("AC3 "), L"AC3", 0, 32000},
                      DepthCase{"samr", 16, FourCC("samr"), L"amr-nb", 0, 16000}));  // mono, 8000 Hz

TEST(CodecIdentity, LosslessConfigurationsNameTheirDepth) {
    // ALACSpecificConfig: frame length, compatible version, bit depth 24, ..., 2 channels,
    // ..., 44,100 Hz.
    MovieTrack alac = Sound("alac", 16, 44100);
    alac.config.FullBox("alac", 0, 0, [](Bytes& a) {
        a.U32(4096).U8(0).U8(24).U8(40).U8(10).U8(14).U8(2).U16(255).U32(0).U32(0).U32(44100);
    });
    Probed p = ProbeSound(alac);
    ASSERT_NE(p.Audio(), nullptr);
    EXPECT_EQ(p.Audio()->stAudio.nBitsPerSample, 24);
    EXPECT_EQ(p.Audio()->stAudio.nAvgBytesPerSec, 2 * 44100 * 3);
}

TEST(CodecIdentity, VideoWithoutSamplesHasFrameRateZero) {
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {}, 4);
    video.stts = {};
    Bytes file = boxtest::Mp4File({}, boxtest::Moov({video}, 1000));
    MemoryFile memory(file);
    Info info(GetFileInfo(memory.Reader()));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->pPrograms[0].nVideoCount, 1);
    EXPECT_EQ(info->pPrograms[0].pVideo[0].stVideo.dbFrameRate, 0.0);
    EXPECT_EQ(info->pPrograms[0].pVideo[0].stVideo.nFrameCount, 0);
}

struct EntryCase {
    const char* handler;
    const char* format;
};

class SampleEntryFormat : public ::testing::TestWithParam<EntryCase> {};

// Text, subtitle, metadata and caption tracks have no entry reader; their facts still
// name the entry.
TEST_P(SampleEntryFormat, IsInTheTrackFactsForEveryHandler) {
    const EntryCase& c = GetParam();
    MovieTrack video = OnePerChunk(1, "vide", "avc1", {MdatAt(0)}, 4);
    MovieTrack other = OnePerChunk(2, c.handler, c.format, {MdatAt(4)}, 4);
    Bytes file = boxtest::Mp4File(std::vector<uint8_t>(8, 0), boxtest::Moov({video, other}, 1000));
    MemoryFile memory(file);
    void* demux = DemuxCreate(memory.Reader(), FourCC("mp41"), DEMUX_STYLE_DEFAULT, nullptr, nullptr);
    ASSERT_NE(demux, nullptr);
    MP4_TRACK_FACTS facts;
    ASSERT_EQ(Mp4GetTrackFacts(demux, 1, &facts), 1);
    EXPECT_EQ(facts.nTrackID, 2u);
    auto code = [](const char* t) { return FourCCBytes(t[0], t[1], t[2], t[3]); };
    EXPECT_EQ(facts.dwHandlerType, code(c.handler));
    EXPECT_EQ(facts.dwSampleEntry, code(c.format));
    ASSERT_EQ(Mp4GetTrackFacts(demux, 0, &facts), 1);
    EXPECT_EQ(facts.dwSampleEntry, FourCC("avc1"));
    DemuxDestroy(demux);
}

INSTANTIATE_TEST_SUITE_P(Handlers, SampleEntryFormat,
                         ::testing::Values(EntryCase{"sbtl", "tx3g"}, EntryCase{"text", "tx3g"},
                                           EntryCase{"text", "wvtt"}, EntryCase{"subt", "stpp"},
                                           EntryCase{"text", "text"}, EntryCase{"sdsm", "mp4s"},
                                           EntryCase{"meta", "mebx"}, EntryCase{"meta", "gpmd"},
                                           EntryCase{"meta", "camm"}, EntryCase{"meta", "fdsc"},
                                           EntryCase{"meta", "it35"}, EntryCase{"clcp", "c608"},
                                           EntryCase{"hint", "rtp "}),
                         [](const ::testing::TestParamInfo<EntryCase>& p) {
                             std::string name = std::string(p.param.handler) + "_" + p.param.format;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

}  // namespace
