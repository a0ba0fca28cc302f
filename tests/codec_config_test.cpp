// Codec configurations and the stream facts they carry: on real files, the extra data
// equals ffprobe's where ffprobe keeps the file's own record; in memory, the readers of
// each configuration box and what they make of damaged ones.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "boxes/stream_facts.h"
#include "boxes/stsd.h"
#include "demux/mp3_header.h"
#include "demux/mp4_demux.h"
#include "host/media_info.h"
#include "host/streams.h"
#include "info/file_probe.h"
#include "support/box_writer.h"
#include "support/ffprobe_oracle.h"
#include "support/memory_input.h"
#include "support/movie_builder.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

struct FreeRecord {
    void operator()(MEDIA_EXTRA_DATA* record) const { FreeExtraData(record); }
};
using Record = std::unique_ptr<MEDIA_EXTRA_DATA, FreeRecord>;

std::vector<uint8_t> Pair0(const MEDIA_EXTRA_DATA* record) {
    if (!record || !record->pData[0]) return {};
    return std::vector<uint8_t>(record->pData[0], record->pData[0] + record->nDataSize[0]);
}

// ---- real files ----

class RealConfig : public ::testing::TestWithParam<const char*> {};

TEST_P(RealConfig, ExtraDataIsFfprobes) {
    const std::string path = oracle::TestDataPath(GetParam());
    oracle::Probe probe;
    std::map<int, oracle::Extradata> extradata;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(path, &probe, &error)) << error;
    ASSERT_TRUE(oracle::LoadExtradata(path, &extradata, &error)) << error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, &error);
    ASSERT_TRUE(stream) << error;
    Mp4Demux demux;
    ASSERT_TRUE(demux.Init(stream->Reader(), DEMUX_STYLE_DEFAULT));

    for (const oracle::Stream& s : probe.streams) {
        SCOPED_TRACE(s.codecName);
        const std::vector<uint8_t>& theirs = extradata[s.trackId].bytes;
        Record record(demux.GetExtraData(static_cast<unsigned int>(s.trackId)));
        ASSERT_TRUE(record);
        const std::vector<uint8_t> ours = Pair0(record.get());
        // ffprobe keeps the file's own record for these; for the others it builds its own
        // form (OpusHead, bare STREAMINFO) or keeps none.
        if (s.codecName == "h264" || s.codecName == "hevc" || s.codecName == "av1" || s.codecName == "aac" ||
            s.codecName == "mpeg4" || s.codecName == "alac") {
            EXPECT_EQ(ours, theirs);
        } else if (s.codecName == "flac") {
            // The dfLa payload: a full box header, the STREAMINFO block header, STREAMINFO.
            ASSERT_GE(ours.size(), 8 + theirs.size());
            EXPECT_EQ(std::vector<uint8_t>(ours.begin() + 8, ours.begin() + 8 + theirs.size()), theirs);
        } else if (s.codecName == "opus") {
            ASSERT_GE(ours.size(), 11u);
            EXPECT_EQ(ours[1], s.channels);  // OutputChannelCount
        } else if (s.codecName == "ac3") {
            EXPECT_EQ(ours.size(), 3u);
        } else if (s.codecName == "eac3" || s.codecName == "vp9") {
            EXPECT_FALSE(ours.empty());
        } else {
            EXPECT_EQ(ours, theirs);
        }
    }
}

struct ReleaseInfo {
    void operator()(MEDIA_FILE_INFO* info) const { MFIRelease(info); }
};

// Channel counts and rates are ffprobe's, also where the MP4 sample entry says 2 channels
// or a rate of 0. Encrypted streams go by their original codec and say they are encrypted.
TEST_P(RealConfig, ProbeFactsAreFfprobes) {
    const std::string path = oracle::TestDataPath(GetParam());
    oracle::Probe probe;
    std::string error;
    ASSERT_TRUE(oracle::LoadProbe(path, &probe, &error)) << error;
    std::unique_ptr<host::FileStream> stream = host::FileStream::Open(path, &error);
    ASSERT_TRUE(stream) << error;
    std::unique_ptr<MEDIA_FILE_INFO, ReleaseInfo> info(GetFileInfo(stream->Reader()));
    ASSERT_TRUE(info);
    ASSERT_EQ(info->nProgramCount, 1);
    const ProgramInfo& program = info->pPrograms[0];
    for (const oracle::Stream& s : probe.streams) {
        SCOPED_TRACE(s.codecName);
        const StreamInfo* found = nullptr;
        for (int i = 0; i < program.nVideoCount; ++i)
            if (program.pVideo[i].dwID == static_cast<unsigned int>(s.trackId)) found = &program.pVideo[i];
        for (int i = 0; i < program.nAudioCount; ++i)
            if (program.pAudio[i].dwID == static_cast<unsigned int>(s.trackId)) found = &program.pAudio[i];
        ASSERT_NE(found, nullptr);
        if (s.codecType == "audio") {
            EXPECT_EQ(found->stAudio.nChannels, s.channels);
            EXPECT_EQ(found->stAudio.nSampleRate, s.sampleRate);
        }
        if (std::string(GetParam()) == "cenc.mp4") {
            const std::wstring name = found->szName;
            EXPECT_EQ(std::wstring(found->szDescription), name + L", encrypted (cenc)");
        } else {
            EXPECT_STREQ(found->szDescription, found->szName);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, RealConfig,
                         ::testing::Values("h264_aac.mp4", "pcm.mov", "h263_aac.3gp", "metadata.mov", "aac_alac.mov",
                                           "aac_mono_51.mp4", "ac3_eac3.mp4", "hevc.mp4", "av1_opus.mp4",
                                           "vp9_opus.mp4", "flac_96k.mp4", "alac_96k.m4a", "mp3_mono.mp4", "cenc.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string name = p.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// ---- configuration boxes in memory ----

// A context with one current sound or video track of an MP4 file.
struct Track {
    explicit Track(const char* handler) {
        track = context.AddTrack(1);
        context.SetCurrentTrack(1);
        track->m_dwHandler = FourCCBytes(handler[0], handler[1], handler[2], handler[3]);
        context.m_nFileMode = MP4_FILE_MODE_MP4;
    }
    // Reads an stsd whose one entry has the given format, fixed part and children.
    void Read(const char* format, const Bytes& children) {
        const bool video = track->m_dwHandler == FourCC("vide");
        Bytes box;
        box.FullBox("stsd", 0, 0, [&](Bytes& d) {
            d.U32(1).Box(format, [&](Bytes& e) {
                e.Zeros(6).U16(1);
                if (video)
                    e.Zeros(16).U16(64).U16(48).Zeros(12).U16(1).Zeros(32).U16(24).U16(0xFFFF);
                else
                    e.Zeros(8).U16(2).U16(16).U16(0).U16(0).U32(48000u << 16);
                e.Append(children);
            });
        });
        box.U32(0x5E5E5E5E);  // a sentinel after the box
        MemoryInput in(box.data());
        in.reader()->Skip(8);
        BoxSTSD stsd;
        EXPECT_EQ(stsd.ReadData(in.reader(), static_cast<long long>(box.size()) - 12, &context), 1);
        EXPECT_EQ(in.reader()->GetPos(), static_cast<long long>(box.size()) - 4) << "not at the box end";
        // What the entry describes besides reaches the record with the whole track.
        stsd.DescribeTrack(track);
    }
    std::vector<uint8_t> Slot0() const {
        if (!track->m_pExtraData[0]) return {};
        return std::vector<uint8_t>(track->m_pExtraData[0].get(),
                                    track->m_pExtraData[0].get() + track->m_nExtraDataSize[0]);
    }
    int Channels() const { return StreamChannels(*track, context.GetFileMode()); }
    int Rate() const { return StreamSampleRate(*track, context.GetFileMode()); }

    Mp4Context context;
    Mp4Context::TRACK* track;
};

Bytes Child(const char* type, const std::vector<uint8_t>& payload) {
    Bytes b;
    b.Box(type, [&](Bytes& c) { c.Raw(payload.data(), payload.size()); });
    return b;
}

// A STREAMINFO of 96 kHz, 6 channels, 16 bits, inside a dfLa payload.
std::vector<uint8_t> Dfla(bool lastFlag = true, uint32_t declaredLength = 34) {
    std::vector<uint8_t> p = {
        0, 0, 0, 0, static_cast<uint8_t>(lastFlag ? 0x80 : 0x00), 0, 0, static_cast<uint8_t>(declaredLength)};
    std::vector<uint8_t> info = {0x10, 0x00, 0x10, 0x00, 0, 0, 0, 0, 0, 0, 0x17, 0x70, 0x0A, 0xF0, 0, 0, 0x5D, 0xC0};
    info.resize(34, 0);
    p.insert(p.end(), info.begin(), info.end());
    return p;
}

// An hvcC: 22 bytes of fields, then one array of one VPS unit of `unitBytes` bytes,
// whose length is declared as `declared`.
std::vector<uint8_t> Hvcc(uint16_t unitBytes, uint16_t declared) {
    std::vector<uint8_t> p(22, 0);
    p[0] = 1;
    p.push_back(1);                         // numOfArrays
    p.insert(p.end(), {0x20, 0x00, 0x01});  // VPS, one unit
    p.insert(p.end(), {uint8_t(declared >> 8), uint8_t(declared)});
    p.insert(p.end(), unitBytes, 0x40);
    return p;
}

struct SoundCase {
    const char* what;
    const char* format;
    const char* box;
    std::vector<uint8_t> payload;
    bool stored;   // whether slot 0 holds the payload
    int channels;  // the stream's channel count (the entry says 2)
    int rate;      // the stream's rate (the entry says 48000)
};

class SoundConfig : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundConfig, StoresWholeRecordsAndTakesTheirFacts) {
    const SoundCase& c = GetParam();
    Track t("soun");
    t.Read(c.format, Child(c.box, c.payload));
    EXPECT_EQ(t.Slot0(), c.stored ? c.payload : std::vector<uint8_t>{});
    EXPECT_EQ(t.Channels(), c.channels);
    EXPECT_EQ(t.track->m_nChannels, 2) << "the entry's own count stays";
    EXPECT_EQ(t.Rate(), c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, SoundConfig,
    ::testing::Values(
        // acmod 7 (3/2) with the LFE: 5.1; acmod 1 (1/0): mono; two bytes are no dac3.
        SoundCase{"dac3_51", "ac-3", "dac3", {0x10, 0x3D, 0xE0}, true, 6, 48000},
        SoundCase{"dac3_mono", "ac-3", "dac3", {0x10, 0x08, 0x00}, true, 1, 48000},
        SoundCase{"dac3_short", "ac-3", "dac3", {0x10, 0x3D}, false, 2, 48000},
        // One independent substream, acmod 7 with the LFE, no dependents; then one with a
        // dependent substream adding Lrs/Rrs (7.1); then two announced and one there.
        SoundCase{"dec3_51", "ec-3", "dec3", {0x0E, 0x00, 0x20, 0x0F, 0x00}, true, 6, 48000},
        SoundCase{"dec3_71", "ec-3", "dec3", {0x0E, 0x00, 0x20, 0x0F, 0x02, 0x80}, true, 8, 48000},
        SoundCase{"dec3_missing_substream", "ec-3", "dec3", {0x0E, 0x01, 0x20, 0x0F, 0x00}, false, 2, 48000},
        SoundCase{"dOps_mono", "Opus", "dOps", {0, 1, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 0}, true, 1, 48000},
        SoundCase{"dOps_short", "Opus", "dOps", {0, 1, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0}, false, 2, 48000},
        // Family 1 needs a stream count, a coupled count and a mapping byte per channel.
        SoundCase{"dOps_mapping_cut",
                  "Opus",
                  "dOps",
                  {0, 6, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 1, 4, 2, 0},
                  false,
                  2,
                  48000},
        SoundCase{"dfLa", "fLaC", "dfLa", Dfla(), true, 6, 96000},
        SoundCase{"dfLa_block_past_the_box", "fLaC", "dfLa", Dfla(true, 35), false, 2, 48000},
        SoundCase{"dfLa_without_streaminfo", "fLaC", "dfLa", {0, 0, 0, 0, 0x84, 0, 0, 0}, false, 2, 48000}),
    [](const ::testing::TestParamInfo<SoundCase>& p) { return std::string(p.param.what); });

TEST(SoundConfig, RateAbove65535ComesFromTheConfigurationOrTheTimescale) {
    // The 16.16 rate field cannot hold 96 kHz: writers leave it 0. Without a
    // configuration that names the rate, the media timescale does.
    Track flac("soun");
    flac.Read("fLaC", Child("dfLa", Dfla()));
    flac.track->m_nSampleRate = 0;
    EXPECT_EQ(flac.Rate(), 96000);

    Track alac("soun");
    alac.Read("alac", Bytes().FullBox("alac", 0, 0, [](Bytes& a) {
        a.U32(4096).U8(0).U8(24).U8(40).U8(10).U8(14).U8(2).U16(255).U32(0).U32(0).U32(192000);
    }));
    alac.track->m_nSampleRate = 0;
    EXPECT_EQ(alac.Rate(), 192000);

    Track opus("soun");
    opus.track->m_nTimescale = 96000;
    opus.track->m_nSampleRate = 0;
    EXPECT_EQ(opus.Rate(), 96000);
}

TEST(SoundConfig, AmrIsMonoWhateverTheEntrySays) {
    Track wide("soun");
    wide.Read("sawb", Bytes());
    EXPECT_EQ(wide.Channels(), 1);
    EXPECT_EQ(wide.track->m_nChannels, 2);
    Track narrow("soun");
    narrow.Read("samr", Bytes());
    EXPECT_EQ(narrow.Channels(), 1);
    EXPECT_EQ(narrow.Rate(), 8000);
}

TEST(SoundConfig, AacConfigurationGivesTheStreamsChannelsAndRate) {
    // The sample entry says 2 channels at 48 kHz.
    struct Case {
        std::vector<uint8_t> config;
        int channels;
        int rate;
    } cases[] = {
        {{0x11, 0x88}, 1, 48000},                             // LC, 48 kHz, mono
        {{0x11, 0x88, 0x56, 0xE5, 0}, 1, 48000},              // a sync extension without SBR
        {{0x11, 0xB0}, 6, 48000},                             // 5.1
        {{0x11, 0xB8}, 8, 48000},                             // configuration 7: 7.1
        {{0x11, 0x80}, 2, 48000},                             // configuration 0: the entry's count stays
        {{0x12, 0x88}, 1, 32000},                             // the entry's rate is not the stream's
        {{0x13, 0x08}, 1, 48000},                             // 24 kHz core, entry twice that: implicit SBR
        {{0x13, 0x08, 0x56, 0xE5, 0x98}, 1, 48000},           // signalled SBR at 48 kHz
        {{0x13, 0x88, 0x56, 0xE5, 0xA5, 0x48, 0}, 1, 44100},  // signalled SBR and PS
        {{0x2B, 0x09, 0x80}, 1, 48000},                       // object type 5: SBR's frequency follows
        {{0x11}, 2, 48000},                                   // one byte holds no channel configuration
        {{0x17, 0x80, 0x02, 0xEE}, 2, 48000},                 // an explicit rate needs 24 more bits first
        {{0x17, 0x80, 0x02, 0xEE, 0x08}, 1, 1500},
    };
    for (const Case& c : cases) {
        Bytes esds;
        const uint8_t n = static_cast<uint8_t>(c.config.size());
        esds.FullBox("esds", 0, 0, [&](Bytes& e) {
            e.U8(3).U8(3 + 2 + 13 + 2 + n + 3).U16(1).U8(0);
            e.U8(4).U8(13 + 2 + n).U8(0x40).U8(0x15).U24(0).U32(0).U32(0);
            e.U8(5).U8(n).Raw(c.config.data(), c.config.size());
            e.U8(6).U8(1).U8(2);
        });
        Track mp4("soun");
        mp4.Read("mp4a", esds);
        EXPECT_EQ(mp4.Slot0(), c.config);
        EXPECT_EQ(mp4.Channels(), c.channels) << int(c.config[0]) << " " << c.config.size();
        EXPECT_EQ(mp4.Rate(), c.rate) << int(c.config[0]) << " " << c.config.size();

        // A QuickTime sound entry carries the true count and keeps it.
        Track mov("soun");
        mov.context.m_nFileMode = MP4_FILE_MODE_MOV;
        mov.Read("mp4a", esds);
        EXPECT_EQ(mov.Channels(), 2);
        EXPECT_EQ(mov.Rate(), 48000);
    }
}

TEST(VideoConfig, RecordsAreStoredWholeUnlessTheyOverrunTheBox) {
    struct Case {
        const char* format;
        const char* box;
        std::vector<uint8_t> payload;
        bool stored;
    } cases[] = {
        {"hvc1", "hvcC", Hvcc(4, 4), true},
        {"hev1", "hvcC", Hvcc(4, 5), false},  // the unit runs past the box
        {"hvc1", "hvcC", std::vector<uint8_t>(22, 1), false},
        {"av01", "av1C", {0x81, 0x20, 0x00, 0x00, 0x0A, 0x0B}, true},
        {"av01", "av1C", {0x81, 0x20, 0x00}, false},
        {"av01", "av1C", {0x01, 0x20, 0x00, 0x00}, false},  // no marker bit
        {"vp09", "vpcC", {1, 0, 0, 0, 0, 10, 0x82, 2, 2, 2, 0, 0}, true},
        {"vp09", "vpcC", {1, 0, 0, 0, 0, 10, 0x82, 2, 2, 2, 0, 3, 1, 2}, false},  // init data cut
    };
    for (const Case& c : cases) {
        Track t("vide");
        t.Read(c.format, Child(c.box, c.payload));
        EXPECT_EQ(t.Slot0(), c.stored ? c.payload : std::vector<uint8_t>{}) << c.box << " " << c.payload.size();
        EXPECT_EQ(t.track->m_dwCodec, FourCCBytes(c.format[0], c.format[1], c.format[2], c.format[3]));
    }
}

TEST(Protection, EncryptedEntriesNameTheirOriginalFormatAndScheme) {
    Bytes sinf;
    sinf.Box("sinf", [](Bytes& s) {
        s.Box("frma", [](Bytes& f) { f.Type("mp4a"); });
        s.FullBox("schm", 0, 0, [](Bytes& m) { m.Type("cenc").U32(0x10000); });
        s.Box("schi", [](Bytes& i) { i.FullBox("tenc", 0, 0, [](Bytes& e) { e.Zeros(20); }); });
    });
    Bytes children;
    children.Append(Child("esds", {}));  // an esds without descriptors stores nothing
    children.Append(sinf);
    Track t("soun");
    t.Read("enca", children);
    EXPECT_EQ(t.track->m_dwCodec, FourCC("enca"));
    EXPECT_EQ(t.track->m_dwOriginalFormat, FourCC("mp4a"));
    EXPECT_EQ(t.track->m_dwProtectionScheme, FourCC("cenc"));
    EXPECT_TRUE(IsEncrypted(*t.track));
    EXPECT_EQ(StreamFormat(*t.track), FourCC("mp4a"));

    // A frma too short for its format names nothing.
    Track cut("vide");
    cut.Read("encv", Child("sinf", {0, 0, 0, 10, 'f', 'r', 'm', 'a', 'a', 'v'}));
    EXPECT_EQ(cut.track->m_dwOriginalFormat, 0u);
    EXPECT_EQ(StreamFormat(*cut.track), FourCC("encv"));
}

TEST(Description, EntriesOfOneTrackIDReplaceWhatTheyDescribeAndKeepTheRest) {
    // A later track of the same ID fills the same record: what its entry describes
    // replaces the record's, what it does not stays, and colour code points win over a
    // profile whichever comes first.
    Track t("vide");
    Bytes first;
    first.Append(Child("colr", {'n', 'c', 'l', 'x', 0, 9, 0, 16, 0, 9, 0x80}));
    first.Append(Child("pasp", {0, 0, 0, 12, 0, 0, 0, 11}));
    t.Read("avc1", first);
    Bytes second;
    second.Append(Child("colr", {'p', 'r', 'o', 'f', 0, 0, 0, 0}));
    second.Append(Child("btrt", {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}));
    t.Read("avc1", second);
    t.Read("avc1", {});
    const PictureFacts& picture = t.track->m_stPicture;
    EXPECT_EQ(picture.stColour.dwType, FourCC("nclx"));
    EXPECT_EQ(picture.stColour.nPrimaries, 9);
    EXPECT_EQ(picture.stColour.nFullRange, 1);
    EXPECT_EQ(picture.stAspect.nHorizontal, 12u);
    EXPECT_EQ(picture.stAspect.nVertical, 11u);
    EXPECT_TRUE(t.track->m_stBitRateBox.bPresent);
    EXPECT_EQ(t.track->m_stBitRateBox.nAvgBitRate, 3u);
}

TEST(Mp3Header, ChannelModeOfValidFramesOnly) {
    struct Case {
        std::vector<uint8_t> header;
        int channels;
    } cases[] = {
        {{0xFF, 0xFB, 0x50, 0xC4}, 1},  // MPEG-1 layer III, single channel
        {{0xFF, 0xFB, 0x90, 0x44}, 2},  // joint stereo
        {{0xFF, 0xF3, 0x40, 0xC0}, 1},  // MPEG-2
        {{0xFF, 0xFB, 0xF0, 0xC4}, 0},  // bit-rate index 15
        {{0xFF, 0xFB, 0x5C, 0xC4}, 0},  // sampling frequency 3
        {{0xFF, 0xF9, 0x50, 0xC4}, 0},  // layer 0
        {{0xFF, 0xEB, 0x50, 0xC4}, 0},  // version 1 (reserved)
        {{0xFF, 0xFB, 0x50, 0xC6}, 0},  // emphasis 2
        {{0x12, 0x34, 0x56, 0x78}, 0},  // no sync
        {{0xFF, 0xFB, 0x50}, 0},        // too short
    };
    for (const Case& c : cases)
        EXPECT_EQ(Mp3FrameChannels(c.header.data(), static_cast<int>(c.header.size())), c.channels)
            << std::hex << int(c.header[1]) << int(c.header[2]);
}

TEST(Mp3Header, FirstFrameGivesTheProbesChannelsInMp4FilesOnly) {
    struct Case {
        const char* what;
        std::vector<uint8_t> sample;
        const char* brand;  // "qt  " makes a QuickTime movie
        uint16_t entryChannels;
        int channels;
    } cases[] = {
        {"mono frame", {0xFF, 0xFB, 0x50, 0xC4, 0, 0, 0, 0}, "isom", 2, 1},
        {"stereo frame", {0xFF, 0xFB, 0x90, 0x44, 0, 0, 0, 0}, "isom", 2, 2},
        {"noise", {0x12, 0x34, 0x56, 0x78, 0, 0, 0, 0}, "isom", 2, 2},
        {"sample shorter than a header", {0xFF, 0xFB, 0x50}, "isom", 2, 2},
        {"entry not the placeholder", {0xFF, 0xFB, 0x50, 0xC4, 0, 0, 0, 0}, "isom", 6, 6},
        {"QuickTime entry", {0xFF, 0xFB, 0x50, 0xC4, 0, 0, 0, 0}, "qt  ", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxtest::MovieTrack t =
            boxtest::OnePerChunk(1, "soun", ".mp3", {boxtest::MdatAt(0)}, static_cast<uint32_t>(c.sample.size()));
        t.timescale = 44100;
        t.stts = {{1, 1152}};
        t.channels = c.entryChannels;
        Bytes file = boxtest::FileTypeBox(c.brand);
        file.Box("mdat", [&](Bytes& m) { m.Raw(c.sample.data(), c.sample.size()); });
        file.Append(boxtest::Moov({t}, 1000, 26));
        boxtest::MemoryFile memory(file);
        std::unique_ptr<MEDIA_FILE_INFO, ReleaseInfo> info(GetFileInfo(memory.Reader()));
        ASSERT_TRUE(info);
        ASSERT_EQ(info->pPrograms[0].nAudioCount, 1);
        EXPECT_EQ(info->pPrograms[0].pAudio[0].stAudio.nChannels, c.channels);
    }
}

}  // namespace
