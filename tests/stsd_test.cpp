// Sample descriptions: sound entries of each version in MP4 and MOV files, the PCM
// adjustments and packet defaults, visual entries, esds, avcC, wave and the extra data
// they leave in slot 0, and damaged sizes that must never read outside the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "boxes/esds.h"
#include "boxes/stsd.h"
#include "support/box_writer.h"
#include "support/memory_input.h"

using boxtest::Bytes;
using boxtest::MemoryInput;

namespace {

// Two of these words follow each box in Movie::Read, so a reader that runs on has real bytes there
// to take up instead of hitting the end of the input.
const uint32_t kSentinel = 0x5E5E5E5E;

// FourCC of a four-character text held in a variable.
unsigned int Code(const char* text) { return FourCCBytes(text[0], text[1], text[2], text[3]); }

// Forwards to a reader over test bytes and remembers the furthest byte any read
// touched, so a test can tell whether a box reader looked past its box.
class WatchedReader : public mmComposedReader {
public:
    // The inner reader is borrowed, not owned, and must outlive this object.
    explicit WatchedReader(mmStreamReader* inner) : inner_(inner) {}
    unsigned int GetByte() override {
        Touch(1);
        return inner_->GetByte();
    }
    // The range is noted before the read, because Touch works from the current position. It is the
    // requested count that is noted, so asking for too much is caught even if fewer bytes come
    // back.
    unsigned int GetData(void* buffer, unsigned int count) override {
        Touch(count);
        return inner_->GetData(buffer, count);
    }
    long long GetPos() override { return inner_->GetPos(); }
    long long SetPos(long long position) override { return inner_->SetPos(position); }
    long long GetSize() override { return inner_->GetSize(); }
    // Moves are passed on without being recorded: stepping past the box end is not a read.
    // Movie::Read catches it through its check of the final position.
    long long Skip(long long count) override { return inner_->Skip(count); }
    bool IsEnd() override { return inner_->IsEnd(); }
    long long furthest() const { return furthest_; }

private:
    // Position 8 with a count of 4 gives 12, the offset just after the last byte read. A box of 12
    // bytes may reach exactly that and no more.
    void Touch(long long count) { furthest_ = std::max(furthest_, inner_->GetPos() + count); }
    mmStreamReader* inner_;
    long long furthest_ = 0;
};

// A context with one current track of the given handler, in an MP4 or a MOV file.
struct Movie {
    // The track must be both added and made current before a read, since box readers are handed
    // only the context and look up the track there. The handler has to be set as well, because it
    // decides how stsd reads its entry.
    explicit Movie(const char* handler, bool mov = false) {
        track = context.AddTrack(1);
        context.SetCurrentTrack(1);
        track->m_dwHandler = Code(handler);
        context.m_nFileMode = mov ? MP4_FILE_MODE_MOV : MP4_FILE_MODE_MP4;
    }

    // Reads one box (built into `box`) with `reader` and checks that it ended exactly
    // at the box end and read nothing beyond it (the bytes after it are a sentinel).
    int Read(BoxBase& reader, const Bytes& box) {
        // Uses EXPECT checks throughout, since a function that returns a value cannot use the
        // ASSERT forms. The result is handed back even when a check has failed.
        Bytes bytes;
        bytes.Append(box).U32(kSentinel).U32(kSentinel);
        MemoryInput in(bytes.data());
        WatchedReader watched(in.reader());
        // ReadData starts behind the 8 bytes of size and type, which the caller has already
        // consumed, and is given only the payload length, hence end - 8 below.
        watched.Skip(8);
        long long end = static_cast<long long>(box.size());
        int result = reader.ReadData(&watched, end - 8, &context);
        EXPECT_EQ(watched.GetPos(), end) << "reader does not stand at the box end";
        EXPECT_LE(watched.furthest(), end) << "read past the box";
        return result;
    }
    // The box object is gone on return, so only what it left in the track can be checked. Tests
    // that ask the box itself, for example with HasEntry, create it and call Read directly.
    int ReadStsd(const Bytes& box) {
        BoxSTSD stsd;
        return Read(stsd, box);
    }

    // Gives an empty vector both for a null slot and for a stored length of 0. A test that must
    // tell these apart looks at m_pExtraData[0] itself.
    std::vector<uint8_t> Slot0() const {
        if (!track->m_pExtraData[0]) return {};
        return std::vector<uint8_t>(track->m_pExtraData[0].get(),
                                    track->m_pExtraData[0].get() + track->m_nExtraDataSize[0]);
    }

    Mp4Context context;
    Mp4Context::TRACK* track;
};

// stsd with one entry whose body (everything after the format) is given.
Bytes Stsd(const char* format, const Bytes::Body& entryBody) {
    Bytes box;
    // The count of 1 comes after the version and flags, then the entry is written as a box of its
    // own, so its size always matches its body.
    box.FullBox("stsd", 0, 0, [&](Bytes& b) { b.U32(1).Box(format, entryBody); });
    return box;
}

// The version 0 sound description after the format field.
void SoundV0(Bytes& b, int version, int channels, int sampleSize, int compressionID = 0, int rate = 44100) {
    // These fields take 28 bytes, the least a sound entry needs after its format. The compression
    // ID goes through uint16_t, so -2 is written as 0xFFFE. The rate is 16.16 fixed point and is
    // made unsigned before the shift, because 44100 << 16 does not fit a signed 32-bit int.
    b.Zeros(6).U16(1).U16(version).U16(0).U32(0).U16(channels).U16(sampleSize);
    b.U16(static_cast<uint16_t>(compressionID)).U16(0).U32(static_cast<uint32_t>(rate) << 16);
}

void SoundV1(Bytes& b, int channels, int sampleSize, int compressionID, uint32_t samplesPerPacket,
             uint32_t bytesPerFrame) {
    // Version 1 adds 16 bytes to the 28: samples per packet, bytes per packet, bytes per frame and
    // bytes per sample. The fixed 1000 and 2 differ from the expected packet values, so a reader
    // that takes a neighbouring field is noticed.
    SoundV0(b, 1, channels, sampleSize, compressionID);
    b.U32(samplesPerPacket).U32(1000).U32(bytesPerFrame).U32(2);
}

uint64_t DoubleBits(double value) {
    uint64_t bits;
    // Copying the bytes is the defined way to get at the bit pattern; reading the double through
    // an integer pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void SoundV2(Bytes& b, uint64_t rateBits, uint32_t channels) {
    // The older fields hold only fixed values here: 3 channels, 16 bits, ID -2 and a rate of 1.
    // The real rate and channel count follow. The 72 is the size of the whole entry: 8 bytes of
    // header, 28 of version 0 fields and 36 added below.
    SoundV0(b, 2, 3, 16, -2, 1);
    b.U32(72).U64(rateBits).U32(channels).Zeros(20);
}

// esds payload: ES descriptor, decoder configuration with `objectType`, decoder-specific
// information of `dsiLength` bytes (declared as `declaredDsi`), SL configuration.
void EsdsBody(Bytes& b, uint8_t objectType, std::vector<uint8_t> dsi, int declaredDsi = -1) {
    // A negative declaredDsi means the true length. Any other value changes only the innermost
    // length, while the enclosing descriptors keep their correct sizes, so a test damages exactly
    // one field.
    int dsiLength = declaredDsi < 0 ? static_cast<int>(dsi.size()) : declaredDsi;
    // The length covers 3 bytes of ID and flags, a 2-byte header and 13 bytes of decoder
    // configuration, a 2-byte header and the decoder-specific bytes, and 3 for the SL descriptor.
    // Two specific bytes give 25. Lengths are written in one byte, which holds at most 127, so dsi
    // may have up to 104 bytes.
    b.U8(3).U8(static_cast<uint8_t>(3 + 2 + 13 + 2 + dsi.size() + 3)).U16(1).U8(0);
    b.U8(4).U8(static_cast<uint8_t>(13 + 2 + dsi.size())).U8(objectType).U8(0x15).U24(0).U32(128000).U32(128000);
    b.U8(5).U8(static_cast<uint8_t>(dsiLength)).Raw(dsi.data(), dsi.size());
    b.U8(6).U8(1).U8(2);
}

// The fixed part of a visual entry after the format field, with a 32-byte name field.
void VisualFixed(Bytes& b, int width, int height, const std::vector<uint8_t>& name, int depth = 24) {
    // The fixed part comes to 78 bytes: 24 + 4 + 12 + 2, then 32 for the name and 4 for depth and
    // colour table. Child boxes appended by a test start right after it.
    b.Zeros(8 + 16).U16(width).U16(height).Zeros(12).U16(1);
    std::vector<uint8_t> field(name);
    // Pads a short name with zeros and would cut a longer one, which keeps the fields behind it at
    // their offsets.
    field.resize(32, 0);
    b.Raw(field.data(), field.size()).U16(depth).U16(0xFFFF);
}

}  // namespace

// ---- sound entries ----

TEST(SoundEntry, PcmFormatsFollowTheirSampleSize) {
    // The sample size overrides the format for some PCM codes: "raw " with 16 bits becomes "twos",
    // and "sowt" with 24 becomes "in24". "NONE" and "in32" stay as they are. For mp4a, which is
    // not PCM, the stated 16 bits are not taken over and the track keeps 0.
    struct Case {
        const char* format;
        int sampleSize;
        const char* codec;
        int bits;
    } cases[] = {
        {"twos", 8, "sowt", 8},   {"raw ", 16, "twos", 16}, {"sowt", 24, "in24", 24}, {"twos", 16, "twos", 16},
        {"sowt", 16, "sowt", 16}, {"NONE", 8, "NONE", 8},   {"in32", 32, "in32", 32}, {"mp4a", 16, "mp4a", 0},
    };
    for (const Case& c : cases) {
        // A fresh track for each row, since codec and format fields stay in the track after a read
        // and could hide a value that was not set.
        Movie movie("soun");
        EXPECT_EQ(movie.ReadStsd(Stsd(c.format, [&](Bytes& b) { SoundV0(b, 0, 2, c.sampleSize); })), 1);
        EXPECT_EQ(movie.track->m_dwCodec, Code(c.codec)) << c.format << " " << c.sampleSize;
        EXPECT_EQ(movie.track->m_nBitsPerSample, c.bits) << c.format;
        EXPECT_EQ(movie.track->m_nChannels, 2);
        EXPECT_EQ(movie.track->m_nSampleRate, 44100);
    }
}

TEST(SoundEntry, AmrNarrowBandIsAlwaysMono16BitAt8000) {
    Movie movie("soun");
    // The entry states 2 channels, 8 bits and 32000, so each expected value contradicts the file
    // and can only come from the rule for this codec.
    movie.ReadStsd(Stsd("samr", [](Bytes& b) { SoundV0(b, 0, 2, 8, 0, 32000); }));
    EXPECT_EQ(movie.track->m_nChannels, 1);
    EXPECT_EQ(movie.track->m_nBitsPerSample, 16);
    EXPECT_EQ(movie.track->m_nSampleRate, 8000);
}

TEST(SoundEntry, Version1PacketFieldsAreKeptInMovFilesOnly) {
    Movie mov("soun", true);
    // The ID is stored as 0xFFFE and must come back sign-extended as -2, not as 65534.
    mov.ReadStsd(Stsd("mp4a", [](Bytes& b) { SoundV1(b, 2, 16, -2, 1024, 4); }));
    EXPECT_EQ(mov.track->m_nCompressionID, -2);
    EXPECT_EQ(mov.track->m_nSamplesPerPacket, 1024);
    EXPECT_EQ(mov.track->m_nBytesPerFrame, 4);

    Movie mp4("soun", false);
    // Preset to values that do not occur in the entry, which separates fields left alone from
    // fields that were read or reset to 0.
    mp4.track->m_nSamplesPerPacket = 99;
    mp4.track->m_nBytesPerFrame = 98;
    mp4.track->m_nCompressionID = 97;
    mp4.ReadStsd(Stsd("mp4a", [](Bytes& b) { SoundV1(b, 2, 16, -2, 1024, 4); }));
    EXPECT_EQ(mp4.track->m_nSamplesPerPacket, 99);
    EXPECT_EQ(mp4.track->m_nBytesPerFrame, 98);
    EXPECT_EQ(mp4.track->m_nCompressionID, 97);
}

TEST(SoundEntry, Ima4PacketDefaultsInMovFiles) {
    Movie mov("soun", true);
    // Zero packet fields call for the defaults: 64 samples per packet and 34 bytes for each
    // channel, so 2 channels give 68. The compression ID is still the one from the file.
    mov.ReadStsd(Stsd("ima4", [](Bytes& b) { SoundV1(b, 2, 16, -1, 0, 0); }));
    EXPECT_EQ(mov.track->m_nSamplesPerPacket, 64);
    EXPECT_EQ(mov.track->m_nBytesPerFrame, 68);
    EXPECT_EQ(mov.track->m_nCompressionID, -1);

    // A version 0 description has no packet fields: the defaults apply too.
    Movie v0("soun", true);
    v0.ReadStsd(Stsd("ima4", [](Bytes& b) { SoundV0(b, 0, 1, 16); }));
    EXPECT_EQ(v0.track->m_nSamplesPerPacket, 64);
    EXPECT_EQ(v0.track->m_nBytesPerFrame, 34);

    Movie mp4("soun", false);
    // The same entry in an MP4 file gets no defaults, so both fields stay at 0.
    mp4.ReadStsd(Stsd("ima4", [](Bytes& b) { SoundV1(b, 2, 16, -1, 0, 0); }));
    EXPECT_EQ(mp4.track->m_nSamplesPerPacket, 0);
    EXPECT_EQ(mp4.track->m_nBytesPerFrame, 0);
}

TEST(SoundEntry, Version2RateIsRoundedAndChannelsReplaced) {
    // The first pattern is a rate spelled out in bits: exponent 0x40E - 0x3FF = 15 with fraction
    // 0x5888... gives 44100. A half is rounded up, 22050.5 to 22051. Values without a usable int
    // give 0.
    struct Case {
        uint64_t rateBits;
        int rate;
    } cases[] = {
        {0x40E5888000000000ull, 44100}, {DoubleBits(22050.5), 22051},
        {DoubleBits(-48000.0), 48000},  // the sign is not applied
        {0x7FF8000000000001ull, 0},     // NaN
        {DoubleBits(1e300), 0},         // beyond an int
        {0x7FF0000000000000ull, 0},     // infinity
    };
    for (const Case& c : cases) {
        Movie movie("soun", true);
        // The 6 channels must replace the 3 in the older field. Samples per packet stays 0 because
        // version 2 carries no such field, while the ID of -2 comes from the part shared with
        // version 0.
        movie.ReadStsd(Stsd("lpcm", [&](Bytes& b) { SoundV2(b, c.rateBits, 6); }));
        EXPECT_EQ(movie.track->m_nSampleRate, c.rate) << std::hex << c.rateBits;
        EXPECT_EQ(movie.track->m_nChannels, 6);
        EXPECT_EQ(movie.track->m_nSamplesPerPacket, 0);
        EXPECT_EQ(movie.track->m_nCompressionID, -2);
    }
}

TEST(SoundEntry, VersionWhoseFieldsDoNotFitIsReadAsVersion0) {
    Movie movie("soun", true);
    movie.ReadStsd(Stsd("lpcm", [](Bytes& b) {
        // Version 2 needs 36 more bytes but only the 4 written next are there. The channels and
        // rate of the version 0 part then count, where a full version 2 entry would have replaced
        // them.
        SoundV0(b, 2, 2, 16, 0, 32000);
        b.U32(72);
    }));
    EXPECT_EQ(movie.track->m_nChannels, 2);
    EXPECT_EQ(movie.track->m_nSampleRate, 32000);
}

TEST(SoundEntry, MovScanFindsWaveBehindPacketFields) {
    // A version 0 description followed by 16 bytes of packet fields, then the wave box.
    Movie movie("soun", true);
    // The version says 0, so nothing announces the 16 extra bytes and the reader has to search for
    // the wave box. The reversed code "42ni" marks little-endian samples and proves that enda
    // inside wave was reached.
    movie.ReadStsd(Stsd("in24", [](Bytes& b) {
        SoundV0(b, 0, 2, 24);
        b.U32(1).U32(6).U32(6).U32(3);
        b.Box("wave", [](Bytes& w) {
            w.Box("frma", [](Bytes& f) { f.Type("in24"); });
            w.Box("enda", [](Bytes& e) { e.U16(1); });
        });
    }));
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("42ni"));

    // Without the MOV rules the packet fields are taken for the extension box.
    Movie mp4("soun", false);
    // Here 1 is read as a box size and 6 as its type. The wave is not found, so its enda flag has
    // no effect and the codec keeps its forward spelling.
    mp4.ReadStsd(Stsd("in24", [](Bytes& b) {
        SoundV0(b, 0, 2, 24);
        b.U32(1).U32(6).U32(6).U32(3);
        b.Box("wave", [](Bytes& w) { w.Box("enda", [](Bytes& e) { e.U16(1); }); });
    }));
    EXPECT_EQ(mp4.track->m_dwCodec, FourCC("in24"));
}

TEST(SoundEntry, ExtensionBoxesAfterTheFirstAreReadToo) {
    // A wave behind a chan atom still says how the samples are stored.
    Movie movie("soun", true);
    // The chan box takes 20 bytes with its header and has to be stepped over by its size to arrive
    // at wave.
    movie.ReadStsd(Stsd("in32", [](Bytes& b) {
        SoundV0(b, 0, 2, 32);
        b.Box("chan", [](Bytes& c) { c.Zeros(12); });
        b.Box("wave", [](Bytes& w) { w.Box("enda", [](Bytes& e) { e.U16(1); }); });
    }));
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("23ni"));
}

TEST(SoundEntry, EsdsObjectTypeAndDecoderSpecificInfo) {
    // The entry format is mp4a in every row, so any other codec comes from the esds object type.
    // The mapping does not consider the handler: 0x61 gives a video codec even on a sound track.
    struct Case {
        uint8_t objectType;
        const char* codec;
    } cases[] = {{0x6B, "MP3 "}, {0x69, "MP3 "}, {0x40, "mp4a"}, {0x61, "MP2V"}, {0x6A, "MP1V"}, {0x4A, "MP1V"}};
    for (const Case& c : cases) {
        Movie movie("soun");
        movie.ReadStsd(Stsd("mp4a", [&](Bytes& b) {
            SoundV0(b, 0, 2, 16);
            b.FullBox("esds", 0, 0, [&](Bytes& e) { EsdsBody(e, c.objectType, {0x12, 0x10}); });
        }));
        EXPECT_EQ(movie.track->m_dwCodec, Code(c.codec)) << int(c.objectType);
        EXPECT_EQ(movie.Slot0(), (std::vector<uint8_t>{0x12, 0x10}));
    }
}

TEST(SoundEntry, AlacAtomIsStoredWhole) {
    Movie movie("soun");
    movie.ReadStsd(Stsd("alac", [](Bytes& b) {
        SoundV0(b, 0, 2, 16);
        // The stored copy begins with the atom's own size and type: 12 bytes of header, version
        // and flags plus 6 of payload make 18. Esds, in contrast, leaves only the decoder-specific
        // bytes.
        b.FullBox("alac", 0, 0, [](Bytes& a) { a.U32(4096).U8(0).U8(16); });
    }));
    EXPECT_EQ(movie.Slot0(), (std::vector<uint8_t>{0, 0, 0, 18, 'a', 'l', 'a', 'c', 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 16}));
}

TEST(SoundEntry, AlacShorterThanItsHeaderStoresNothing) {
    Movie movie("soun");
    movie.ReadStsd(Stsd("alac", [](Bytes& b) {
        SoundV0(b, 0, 2, 16);
        // A declared size of 4 is below the 8-byte header, so taking the header off would give a
        // negative payload length.
        b.Sized(4, "alac", [](Bytes& a) { a.U32(0); });
    }));
    EXPECT_TRUE(movie.Slot0().empty());
}

TEST(SoundEntry, ExtensionClaimingMoreThanTheEntryIsCut) {
    Movie movie("soun");
    movie.ReadStsd(Stsd("alac", [](Bytes& b) {
        SoundV0(b, 0, 2, 16);
        // The atom claims almost 2 GB but holds 8 payload bytes. The copy ends with the entry, and
        // its size field is rewritten to 8 + 8 = 16 so that it describes the stored bytes.
        b.Sized(0x7FFFFFF0, "alac", [](Bytes& a) { a.U32(7).U32(9); });
    }));
    EXPECT_EQ(movie.Slot0(), (std::vector<uint8_t>{0, 0, 0, 16, 'a', 'l', 'a', 'c', 0, 0, 0, 7, 0, 0, 0, 9}));
}

TEST(SoundEntry, EntryTooShortForItsDescriptionStoresNothing) {
    Movie movie("soun", true);
    // Only 14 of the 28 bytes are present. Even the codec stays unset, although the format could
    // be read: a short entry leaves the track untouched.
    movie.ReadStsd(Stsd("twos", [](Bytes& b) { b.Zeros(12).U16(2); }));
    EXPECT_EQ(movie.track->m_dwCodec, 0u);
    EXPECT_EQ(movie.track->m_nChannels, 0);
}

// ---- wave ----

TEST(Wave, EndaTurnsIn32Little) {
    Movie movie("soun");
    // The wave box is read on its own here, so the codec that enda adjusts has to be set by hand;
    // normally the sound entry has done that before.
    movie.track->m_dwCodec = FourCC("in32");
    BoxWAVE wave;
    Bytes box;
    box.Box("wave", [](Bytes& w) {
        w.Box("frma", [](Bytes& f) { f.Type("in32"); });
        w.Box("enda", [](Bytes& e) { e.U16(1); });
        // Eight zero bytes look like a child of size 0 and type 0. The reader must stop there and
        // still end at the box end.
        w.Zeros(8);
    });
    EXPECT_EQ(movie.Read(wave, box), 1);
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("23ni"));
}

TEST(Wave, EndaFlagZeroKeepsTheCodec) {
    Movie movie("soun");
    movie.track->m_dwCodec = FourCC("in24");
    BoxWAVE wave;
    Bytes box;
    // The enda box is present but its flag is 0, which means big-endian. The flag decides, not the
    // presence of the box.
    box.Box("wave", [](Bytes& w) { w.Box("enda", [](Bytes& e) { e.U16(0); }); });
    movie.Read(wave, box);
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("in24"));
}

TEST(Wave, EsdsAndAlacInsideWaveAreTheConfiguration) {
    // As ffmpeg's mov muxer and QuickTime write them: frma, a format atom, the
    // configuration, the terminator.
    Movie aac("soun", true);
    aac.ReadStsd(Stsd("mp4a", [](Bytes& b) {
        SoundV1(b, 1, 16, -2, 1024, 0);
        b.Box("wave", [](Bytes& w) {
            w.Box("frma", [](Bytes& f) { f.Type("mp4a"); });
            // This child bears the same code as the entry format but is no configuration. It must
            // be passed over to reach the esds behind it.
            w.Box("mp4a", [](Bytes& m) { m.U32(0); });
            w.FullBox("esds", 0, 0, [](Bytes& e) { EsdsBody(e, 0x40, {0x11, 0x88, 0x56, 0xE5, 0x00}); });
            w.U32(8).U32(0);
        });
    }));
    EXPECT_EQ(aac.Slot0(), (std::vector<uint8_t>{0x11, 0x88, 0x56, 0xE5, 0x00}));
    EXPECT_EQ(aac.track->m_dwCodec, FourCC("mp4a"));
    EXPECT_EQ(aac.track->m_nConfigChannels, 1);

    Bytes alac;
    // 12 bytes of header, version and flags plus 24 of configuration make a 36-byte atom, whose
    // last field is the sample rate checked below.
    alac.FullBox("alac", 0, 0, [](Bytes& a) {
        a.U32(4096).U8(0).U8(16).U8(40).U8(10).U8(14).U8(2).U16(255).U32(0).U32(0).U32(44100);
    });
    Movie lossless("soun", true);
    lossless.ReadStsd(Stsd("alac", [&](Bytes& b) {
        SoundV1(b, 2, 16, 0, 4096, 0);
        b.Box("wave", [&](Bytes& w) {
            w.Box("frma", [](Bytes& f) { f.Type("alac"); });
            w.Append(alac);
            w.U32(8).U32(0);
        });
    }));
    // Slot 0 holds just the inner atom, without the surrounding wave, the same form as for an atom
    // placed directly in the entry.
    EXPECT_EQ(lossless.Slot0(), alac.data());
    EXPECT_EQ(lossless.track->m_nConfigSampleRate, 44100);
}

TEST(Wave, Qdm2KeepsTheWholeBox) {
    Movie movie("soun", true);
    Bytes wave;
    wave.Box("wave", [](Bytes& w) {
        w.Box("frma", [](Bytes& f) { f.Type("QDM2"); });
        w.Box("QDCA", [](Bytes& q) { q.U32(1).U32(2); });
    });
    movie.ReadStsd(Stsd("QDM2", [&](Bytes& b) {
        SoundV0(b, 0, 2, 16);
        b.Append(wave);
    }));
    // For this codec the extra data is the complete wave box, including its size and type, so the
    // comparison is with all the bytes built above.
    EXPECT_EQ(movie.Slot0(), wave.data());
}

// ---- visual entries ----

TEST(VisualEntry, PictureFieldsAndBothCompressorNameForms) {
    // The first byte, 5, is a count and is dropped. The 31 bytes behind it are copied regardless
    // of that count, and index 31 is set to 0.
    std::vector<uint8_t> counted = {5, 'H', '.', '2', '6', '4'};
    counted.resize(32, 'x');  // the bytes after the name are stored too
    Movie withCount("vide");
    withCount.ReadStsd(Stsd("avc1", [&](Bytes& b) { VisualFixed(b, 1920, 1080, counted); }));
    EXPECT_EQ(withCount.track->m_nWidth, 1920);
    EXPECT_EQ(withCount.track->m_nHeight, 1080);
    EXPECT_EQ(withCount.track->m_nDepth, 24);
    EXPECT_EQ(withCount.track->m_dwCodec, FourCC("avc1"));
    EXPECT_EQ(0, std::memcmp(withCount.track->m_szCompressor, counted.data() + 1, 31));
    EXPECT_EQ(withCount.track->m_szCompressor[31], 0);

    // 'A' is 65, more than a 32-byte field could count, so it is taken as text and all 32 bytes
    // are copied. They contain no terminating zero, which is why the check compares memory and not
    // strings.
    std::vector<uint8_t> bare(32, 'B');
    bare[0] = 'A';
    Movie withoutCount("vide");
    withoutCount.ReadStsd(Stsd("mp4v", [&](Bytes& b) { VisualFixed(b, 320, 240, bare); }));
    EXPECT_EQ(0, std::memcmp(withoutCount.track->m_szCompressor, bare.data(), 32));
}

TEST(VisualEntry, CodecIsSetOnlyWhenStillUnset) {
    Movie movie("vide");
    // Stands for a codec found earlier; the format of the visual entry must not replace it.
    movie.track->m_dwCodec = FourCC("MP2V");
    movie.ReadStsd(Stsd("mp4v", [](Bytes& b) { VisualFixed(b, 16, 16, {}); }));
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("MP2V"));
}

TEST(VisualEntry, AvcCPayloadIsCopied) {
    std::vector<uint8_t> record(40);
    // The bytes run from 1 to 40, so a copy that is shifted, cut short or padded cannot compare
    // equal.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i + 1);
    Movie movie("vide");
    movie.ReadStsd(Stsd("avc1", [&](Bytes& b) {
        VisualFixed(b, 16, 16, {});
        b.Box("avcC", [&](Bytes& a) { a.Raw(record.data(), record.size()); });
        // A further child after avcC must be stepped over without disturbing slot 0.
        b.Box("btrt", [](Bytes& x) { x.U32(0).U32(0).U32(0); });
    }));
    EXPECT_EQ(movie.Slot0(), record);
}

TEST(VisualEntry, AvcCClaimingMoreThanTheEntryIsCut) {
    Movie movie("vide");
    movie.ReadStsd(Stsd("avc1", [](Bytes& b) {
        VisualFixed(b, 16, 16, {});
        // Of the 1000 bytes claimed only 4 payload bytes lie inside the entry, and those are kept,
        // not discarded.
        b.Sized(1000, "avcC", [](Bytes& a) { a.U32(0x01640028); });
    }));
    EXPECT_EQ(movie.Slot0(), (std::vector<uint8_t>{0x01, 0x64, 0x00, 0x28}));
}

TEST(VisualEntry, ChildrenTooSmallForTheirHeaderAreSteppedOver) {
    Movie movie("vide");
    movie.ReadStsd(Stsd("avc1", [](Bytes& b) {
        VisualFixed(b, 16, 16, {});
        // A child declaring 4 bytes: the next header starts 4 bytes after it, on
        // what was read as its type.
        b.U32(4).U32(12).Type("avcC").U32(0xAABBCCDD);
    }));
    // At offset 0 the size is 4, so the reader moves on by 4. There it finds size 12 and type
    // avcC: 8 bytes of header and the 4 payload bytes expected here.
    EXPECT_EQ(movie.Slot0(), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
}

TEST(VisualEntry, EsdsOnMpeg4Video) {
    Movie movie("vide");
    movie.ReadStsd(Stsd("mp4v", [](Bytes& b) {
        VisualFixed(b, 16, 16, {});
        b.FullBox("esds", 0, 0, [](Bytes& e) { EsdsBody(e, 0x20, {0, 0, 1, 0xB0}); });
    }));
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("mp4v"));
    EXPECT_EQ(movie.Slot0(), (std::vector<uint8_t>{0, 0, 1, 0xB0}));
}

TEST(VisualEntry, SorensonConfigurationFromSmi) {
    Movie movie("vide");
    movie.ReadStsd(Stsd("SVQ3", [](Bytes& b) {
        VisualFixed(b, 16, 16, {});
        // The 5 zero bytes lie behind the 3 that SEQH declares and must not be copied.
        b.Box("SMI ", [](Bytes& s) { s.Type("SEQH").U32(3).Raw({0xA, 0xB, 0xC}).Zeros(5); });
    }));
    std::vector<uint8_t> blob = movie.Slot0();
    // The blob is a 90-byte lead-in starting with "SVQ3", then SEQH at 90, its length at 94 and
    // the data from 98 on: 98 + 3 = 101 bytes.
    ASSERT_EQ(blob.size(), 3u + 98);
    EXPECT_EQ(0, std::memcmp(blob.data(), "SVQ3", 4));
    EXPECT_EQ(std::vector<uint8_t>(blob.begin() + 90, blob.end()),
              (std::vector<uint8_t>{'S', 'E', 'Q', 'H', 0, 0, 0, 3, 0xA, 0xB, 0xC}));
}

TEST(VisualEntry, SorensonLengthBeyondTheBoxCopiesWhatItHolds) {
    Movie movie("vide");
    movie.ReadStsd(Stsd("SVQ3", [](Bytes& b) {
        VisualFixed(b, 16, 16, {});
        b.Box("SMI ", [](Bytes& s) { s.Type("SEQH").U32(0x10000000).Raw({1, 2}); });
    }));
    // The box holds 10 payload bytes, 4 of type, 4 of length and 2 of data, and these follow the
    // 90-byte lead-in whatever length is declared.
    EXPECT_EQ(movie.Slot0().size(), 90u + 10);
}

// ---- esds ----

TEST(Esds, DescriptorLengthsAreBoundedByTheBox) {
    // A damaged descriptor is not an error: each row still returns 1 and stores nothing. In the
    // first row 127 bytes are declared and 5 remain, and the data is dropped, not cut to fit as
    // with avcC.
    struct Case {
        const char* what;
        Bytes::Body body;
    } cases[] = {
        {"decoder-specific length beyond the box",
         [](Bytes& e) {
             EsdsBody(e, 0x40, {0x12, 0x10}, 0x7F);
         }},
        {"box ends inside the decoder configuration",
         [](Bytes& e) { e.U8(3).U8(30).U16(1).U8(0).U8(4).U8(20).U8(0x40).U8(0x15); }},
        {"box ends inside a descriptor header", [](Bytes& e) { e.U8(3).U8(0x80); }},
        {"only version and flags", [](Bytes&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Movie movie("soun");
        BoxESDS esds;
        Bytes box;
        box.FullBox("esds", 0, 0, c.body);
        EXPECT_EQ(movie.Read(esds, box), 1);
        // Compares the pointer because Slot0 would also be empty for an allocated slot of length
        // 0.
        EXPECT_EQ(movie.track->m_pExtraData[0], nullptr);
    }
}

TEST(Esds, DescriptorHeaderLengthForms) {
    Bytes bytes;
    // Each length byte adds 7 bits and its top bit says that another follows. 80 80 80 02 is
    // therefore 2, and with the tag the header takes 5 bytes.
    bytes.Raw({0x05, 0x80, 0x80, 0x80, 0x02, 0x04, 0x81, 0x01});
    MemoryInput in(bytes.data());
    int tag = 0;
    int header = 0;
    EXPECT_EQ(MPEG4ReadDescr(in.reader(), &tag, &header), 2);
    EXPECT_EQ(tag, 5);
    EXPECT_EQ(header, 5);
    // Continues at the 0x04, right behind the first header. The limit of 2 leaves room for the tag
    // and 0x81, whose low 7 bits give 1. Reading the 0x01 as well would give 129 and a header of
    // 3.
    EXPECT_EQ(MPEG4ReadDescr(in.reader(), &tag, &header, 2), 1);  // cut after one length byte
    EXPECT_EQ(header, 2);
}

TEST(Esds, WithoutContextNothingIsStored) {
    Bytes box;
    box.FullBox("esds", 0, 0, [](Bytes& e) { EsdsBody(e, 0x6B, {1}); });
    MemoryInput in(box.data());
    in.reader()->Skip(8);
    BoxESDS esds;
    // Without a context there is no track to write to, yet the box must be consumed so that the
    // caller can go on with the next one. Only an empty payload, checked last, is a failure.
    EXPECT_EQ(esds.ReadData(in.reader(), static_cast<long long>(box.size()) - 8, nullptr), 1);
    EXPECT_EQ(in.reader()->GetPos(), static_cast<long long>(box.size()));
    EXPECT_EQ(esds.ReadData(in.reader(), 0, nullptr), 0);
}

// ---- stsd ----

TEST(Stsd, OnlyTheFirstEntryIsRead) {
    Movie movie("soun");
    Bytes box;
    // The entries differ in codec and channel count, so reading the second would overwrite what is
    // checked. It still has to be skipped for Read to find the position at the box end.
    box.FullBox("stsd", 0, 0, [](Bytes& b) {
        b.U32(2);
        b.Box("twos", [](Bytes& e) { SoundV0(e, 0, 2, 16); });
        b.Box("ulaw", [](Bytes& e) { SoundV0(e, 0, 1, 8); });
    });
    BoxSTSD stsd;
    EXPECT_EQ(movie.Read(stsd, box), 1);
    EXPECT_TRUE(stsd.HasEntry());
    EXPECT_EQ(stsd.GetHandler(), FourCC("soun"));
    EXPECT_EQ(movie.track->m_dwCodec, FourCC("twos"));
    EXPECT_EQ(movie.track->m_nChannels, 2);
}

TEST(Stsd, HandlersDecideTheEntryReader) {
    // The entry is the same for each handler, so the handler alone makes the difference. Its 90
    // zero bytes are enough for the 78 fixed bytes of a visual entry as well as the 28 of a sound
    // entry. An unsupported handler still returns 1, just without an entry.
    struct Case {
        const char* handler;
        int result;
        bool entry;
    } cases[] = {{"vide", 1, true}, {"soun", 1, true}, {"hint", 1, true}, {"meta", 1, false}, {"text", 1, false}};
    for (const Case& c : cases) {
        Movie movie(c.handler);
        BoxSTSD stsd;
        EXPECT_EQ(movie.Read(stsd, Stsd("rtp ", [](Bytes& b) { b.Zeros(90); })), c.result) << c.handler;
        EXPECT_EQ(stsd.HasEntry(), c.entry) << c.handler;
    }
}

TEST(Stsd, MpegHandlerFails) {
    Movie movie("MPEG");
    Bytes bytes = Stsd("mp4v", [](Bytes& b) { b.Zeros(90); });
    MemoryInput in(bytes.data());
    in.reader()->Skip(8);
    BoxSTSD stsd;
    // Calls ReadData directly because Movie::Read insists on a position at the box end, which is
    // not required here of a read that fails.
    EXPECT_EQ(stsd.ReadData(in.reader(), static_cast<long long>(bytes.size()) - 8, &movie.context), 0);
}

TEST(Stsd, NoCurrentTrackSkipsThePayload) {
    // Movie always creates a current track, so this test needs a bare context.
    Mp4Context context;
    Bytes bytes = Stsd("twos", [](Bytes& b) { SoundV0(b, 0, 2, 16); });
    MemoryInput in(bytes.data());
    in.reader()->Skip(8);
    BoxSTSD stsd;
    EXPECT_EQ(stsd.ReadData(in.reader(), static_cast<long long>(bytes.size()) - 8, &context), 1);
    EXPECT_EQ(in.reader()->GetPos(), static_cast<long long>(bytes.size()));
    EXPECT_FALSE(stsd.HasEntry());
}

TEST(Stsd, EmptyPayloadOrNoReaderFails) {
    Movie movie("soun");
    BoxSTSD stsd;
    MemoryInput in({});
    EXPECT_EQ(stsd.ReadData(in.reader(), 0, &movie.context), 0);
    EXPECT_EQ(stsd.ReadData(nullptr, 100, &movie.context), 0);
}

TEST(Stsd, DamagedEntrySizesStayInsideTheBox) {
    struct Case {
        const char* what;
        uint32_t entrySize;
    } cases[] = {{"entry larger than the box", 0x7FFFFFFF},
                 {"entry size 0 runs to the box end", 0},
                 {"entry size below its header", 3},
                 {"entry with room for its format only", 8}};
    // Only the result and the bounds checks in Movie::Read matter here; which track fields get
    // filled depends on the declared size and is not checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Movie movie("soun", true);
        Bytes box;
        box.FullBox("stsd", 0, 0, [&](Bytes& b) {
            b.U32(0xFFFFFFFF);  // entry count, untrusted and unused
            b.Sized(c.entrySize, "twos", [](Bytes& e) {
                SoundV1(e, 2, 16, 0, 1, 4);
                // The damage is nested: the wave claims 65536 bytes and holds 4, so its length
                // must be limited by the entry and the box even when the entry size is wrong too.
                e.Sized(0x10000, "wave", [](Bytes& w) { w.U32(0); });
            });
        });
        EXPECT_EQ(movie.ReadStsd(box), 1);
    }
}

TEST(Stsd, TinyPayloadsReadNothingBeyondThemselves) {
    // Version, flags and count take 8 bytes and the entry's size field 4 more, so each length from
    // 1 to 11 ends inside one of these. The box size itself is correct.
    for (int payload = 1; payload < 12; ++payload) {
        Movie movie("vide");
        Bytes box;
        box.Sized(8 + payload, "stsd", [&](Bytes& b) { b.Zeros(payload); });
        EXPECT_EQ(movie.ReadStsd(box), 1) << payload;
    }
}
