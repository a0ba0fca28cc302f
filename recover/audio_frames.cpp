/*
 * Finds where audio frames end in raw bytes and derives track setups from what it finds. The
 * header parsers accept a frame only if its fields are valid and it fits whole in the bytes left;
 * AudioFrameAt picks one by the track's codec, or asks the caller's decoder for raw AAC, which has
 * no header. StartsCutFrame runs the same parsers without that limit to recognise a frame that the
 * data's end cuts off. DetectFramedAudio works without a known codec and looks for a second
 * matching frame as confirmation. PCM has nothing to detect, so its setup comes from a text
 * description.
 */
#include "recover/audio_frames.h"

#include <algorithm>
#include <cstring>

#include "io/bit_reader.h"
#include "recover/sample_entries.h"

namespace recover {

namespace {

// Indexed by the ADTS rate index; ParseAdts refuses 13 and above, which keeps lookups inside the
// table.
const uint32_t kAdtsRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                 22050, 16000, 12000, 11025, 8000,  7350};

struct AdtsHeader {
    uint32_t nLength = 0, nHeader = 0, nProfile = 0, nRateIndex = 0, nChannels = 0;
};

std::optional<AdtsHeader> ParseAdts(const unsigned char* p, size_t left) {
    // The mask checks the sync bits and that the layer bits are zero, and ignores the MPEG version
    // and CRC bits, so F0, F1, F8 and F9 all pass. MPEG audio has a nonzero layer and fails here.
    if (left < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) return std::nullopt;
    AdtsHeader h;
    h.nProfile = p[2] >> 6;
    h.nRateIndex = (p[2] >> 2) & 0xF;
    h.nChannels = (p[2] & 1u) << 2 | p[3] >> 6;
    // Thirteen bits spread over three bytes, counting the header too: low bits 0 of p[3], then
    // 0x2E and 0x7F, give 46 * 8 + 3 = 371 bytes.
    h.nLength = (p[3] & 3u) << 11 | static_cast<uint32_t>(p[4]) << 3 | p[5] >> 5;
    // A clear lowest bit means that a two-byte CRC follows the seven header bytes.
    h.nHeader = p[1] & 1 ? 7 : 9;
    // One raw data block per frame: several would make one sample of several frames.
    if (h.nRateIndex >= 13 || h.nLength <= h.nHeader || h.nLength > left || (p[6] & 3) != 0) return std::nullopt;
    return h;
}

struct MpegHeader {
    uint32_t nLength = 0, nRate = 0, nChannels = 0, nSamples = 0, nObjectType = 0;
};

std::optional<MpegHeader> ParseMpegAudio(const unsigned char* p, size_t left) {
    if (left < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const uint32_t version = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3;
    const uint32_t rateIndex = (p[2] >> 2) & 3, bitRateIndex = p[2] >> 4, padding = (p[2] >> 1) & 1;
    // Reserved versions, layers and rates are refused, as is bit rate index 0 (free format), whose
    // header does not give a length. This also keeps the table lookups below in range.
    if (version == 1 || layer == 0 || rateIndex == 3 || bitRateIndex == 0 || bitRateIndex == 15) return std::nullopt;
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    static const uint32_t kBitRates[5][15] = {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                              {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                              {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                              {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                              {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
    const bool mpeg1 = version == 3;
    const uint32_t layerNumber = 4 - layer;  // 1, 2 or 3
    const uint32_t table = mpeg1 ? layerNumber - 1 : layerNumber == 1 ? 3 : 4;
    MpegHeader h;
    // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
    h.nRate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const uint32_t bitRate = kBitRates[table][bitRateIndex] * 1000;
    if (layerNumber == 1) {
        h.nLength = (12 * bitRate / h.nRate + padding) * 4;
        h.nSamples = 384;
    } else if (layerNumber == 2 || mpeg1) {
        // The division rounds down and the padding bit adds a byte: 128 kbit/s at 44100 Hz gives
        // 417 bytes, or 418 with padding.
        h.nLength = 144 * bitRate / h.nRate + padding;
        h.nSamples = 1152;
    } else {
        // Layer III of the lower-rate versions holds half as many samples, hence 72 in place of
        // 144: 64 kbit/s at 22050 Hz gives 208 bytes.
        h.nLength = 72 * bitRate / h.nRate + padding;
        h.nSamples = 576;
    }
    h.nChannels = (p[3] >> 6) == 3 ? 1 : 2;
    h.nObjectType = mpeg1 ? 0x6B : 0x69;
    if (h.nLength < 4 || h.nLength > left) return std::nullopt;
    return h;
}

struct Ac3Header {
    uint32_t nLength = 0, nRate = 0, nChannels = 0, nFscod = 0, nBsid = 0, nBsmod = 0, nAcmod = 0, nLfe = 0,
             nBitRateCode = 0;
};

std::optional<Ac3Header> ParseAc3(const unsigned char* p, size_t left) {
    if (left < 8 || p[0] != 0x0B || p[1] != 0x77) return std::nullopt;
    Ac3Header h;
    h.nFscod = p[4] >> 6;
    const uint32_t frameSizeCode = p[4] & 0x3F;
    h.nBsid = p[5] >> 3;
    h.nBsmod = p[5] & 7;
    // Rate code 3 is reserved, and size codes from 38 would run past the 19 bit rates. A bsid
    // above 10 belongs to E-AC-3, whose header is laid out differently.
    if (h.nFscod == 3 || frameSizeCode >= 38 || h.nBsid > 10) return std::nullopt;
    static const uint32_t kKbps[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                       192, 224, 256, 320, 384, 448, 512, 576, 640};
    // Two size codes share each bit rate and differ only at 44.1 kHz, where the odd one adds a
    // word. Codes 20 and 21 both mean 192 kbit/s: 417 and 418 words there, but 384 words, or 768
    // bytes, at 48 kHz.
    h.nBitRateCode = frameSizeCode / 2;
    const uint32_t kbps = kKbps[h.nBitRateCode];
    static const uint32_t kRates[3] = {48000, 44100, 32000};
    h.nRate = kRates[h.nFscod];
    // Frame sizes in 16-bit words: 48 kHz 2 per kbit/s, 32 kHz 3, 44.1 kHz between them.
    const uint32_t words = h.nFscod == 0   ? 2 * kbps
                           : h.nFscod == 2 ? 3 * kbps
                                           : kbps * 96000 / 44100 + (frameSizeCode & 1);
    h.nLength = words * 2;
    BitReader bits(p + 6, 2);
    h.nAcmod = bits.Bits(3);
    // The mix-level and surround fields exist only in some channel modes, and they stand before
    // the LFE bit, so they must be skipped to reach it. For stereo, mode 2, only the last of these
    // three skips applies.
    if ((h.nAcmod & 1) && h.nAcmod != 1) bits.Skip(2);
    if (h.nAcmod & 4) bits.Skip(2);
    if (h.nAcmod == 2) bits.Skip(2);
    h.nLfe = bits.Bits(1);
    static const uint32_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
    // The LFE channel is counted as a full one: mode 7 with LFE gives 5 + 1 = 6.
    h.nChannels = kChannels[h.nAcmod] + h.nLfe;
    if (h.nLength > left) return std::nullopt;
    return h;
}

bool AllZero(const unsigned char* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (data[i]) return false;
    return true;
}

}  // namespace

// Gives the frame that starts exactly at data, or nothing if no whole frame does; it does not
// search ahead. end must not lie before data, as the difference is taken as unsigned.
std::optional<AudioFrame> AudioFrameAt(const TrackSetup& setup, AacFrameLengths* aac, const unsigned char* data,
                                       const unsigned char* end) {
    const size_t left = static_cast<size_t>(end - data);
    switch (setup.eCodec) {
        case Codec::kAdts: {
            std::optional<AdtsHeader> h = ParseAdts(data, left);
            if (!h) return std::nullopt;
            return AudioFrame{h->nLength, h->nHeader};
        }
        case Codec::kMp3: {
            std::optional<MpegHeader> h = ParseMpegAudio(data, left);
            // A chance sync pattern often implies another rate, so a frame must match the track's.
            if (!h || h->nRate != setup.nSampleRate) return std::nullopt;
            return AudioFrame{h->nLength, 0};
        }
        case Codec::kAc3: {
            std::optional<Ac3Header> h = ParseAc3(data, left);
            if (!h || h->nRate != setup.nSampleRate) return std::nullopt;
            return AudioFrame{h->nLength, 0};
        }
        case Codec::kPcm: {
            const uint32_t frame = setup.nPcmFrameBytes;
            // PCM has no sync, so any bytes will do as long as a whole frame is left.
            if (frame == 0 || left < frame) return std::nullopt;
            return AudioFrame{frame, 0};
        }
        case Codec::kAac: {
            // A run of zeros is padding or a hole, never a frame worth keeping.
            if (!aac || left == 0 || AllZero(data, std::min<size_t>(left, 8))) return std::nullopt;
            std::optional<uint32_t> length = aac->LengthAt(data, end);
            if (!length || *length == 0 || *length > left) return std::nullopt;
            // The flag describes the decoder's latest LengthAt call, so it must be read before
            // another one.
            return AudioFrame{*length, 0, aac->LastFollowedByFrame()};
        }
        default: return std::nullopt;
    }
}

bool StartsCutFrame(const TrackSetup& setup, const unsigned char* data, const unsigned char* end) {
    const size_t left = static_cast<size_t>(end - data);
    // Too short for ParseAc3, which needs eight bytes, so the tail counts as cut whatever the
    // codec.
    if (left < 8) return true;
    // The headers' own checks, with room for any length.
    const size_t room = ~static_cast<size_t>(0);
    // With unlimited room a parser returns the length of a frame that does not fit, to be compared
    // here: a 371-byte frame with 200 bytes left is cut. The parsers themselves read no more than
    // the eight bytes known to be there.
    switch (setup.eCodec) {
        case Codec::kAdts: {
            std::optional<AdtsHeader> h = ParseAdts(data, room);
            return h && h->nLength > left;
        }
        case Codec::kMp3: {
            std::optional<MpegHeader> h = ParseMpegAudio(data, room);
            return h && h->nLength > left;
        }
        case Codec::kAc3: {
            std::optional<Ac3Header> h = ParseAc3(data, room);
            return h && h->nLength > left;
        }
        default: return false;
    }
}

// The outputs are written only when a frame is found. An unconfirmed result is still returned, and
// the caller must weigh it.
std::optional<TrackSetup> DetectFramedAudio(const unsigned char* data, const unsigned char* end, bool* confirmed,
                                            uint32_t* length) {
    const size_t left = static_cast<size_t>(end - data);
    TrackSetup setup;
    setup.nHandler = 0x736F756E;  // soun
    if (std::optional<AdtsHeader> h = ParseAdts(data, left)) {
        // The parser has checked that the length is within left, so neither the pointer nor the
        // subtraction runs over. A frame that ends the data, or precedes a cut one, remains
        // unconfirmed.
        std::optional<AdtsHeader> next = ParseAdts(data + h->nLength, left - h->nLength);
        *confirmed = next && next->nRateIndex == h->nRateIndex && next->nChannels == h->nChannels;
        *length = h->nLength;
        setup.eCodec = Codec::kAdts;
        setup.nSampleRate = setup.nTimescale = kAdtsRates[h->nRateIndex];
        setup.nSampleDuration = 1024;
        setup.nChannels = h->nChannels;
        // Packs an AudioSpecificConfig: five bits of object type (profile + 1), four of rate
        // index, four of channels. Profile 1, index 3 and two channels give 0x11 0x90.
        setup.vConfig = {static_cast<unsigned char>((h->nProfile + 1) << 3 | h->nRateIndex >> 1),
                         static_cast<unsigned char>((h->nRateIndex & 1) << 7 | h->nChannels << 3)};
        setup.vSampleEntry = Mp4aEntry(0x40, h->nChannels, setup.nSampleRate, setup.vConfig);
        return setup;
    }
    if (std::optional<MpegHeader> h = ParseMpegAudio(data, left)) {
        // Bit rate is not compared, since it may change from frame to frame.
        std::optional<MpegHeader> next = ParseMpegAudio(data + h->nLength, left - h->nLength);
        *confirmed = next && next->nRate == h->nRate && next->nSamples == h->nSamples;
        *length = h->nLength;
        setup.eCodec = Codec::kMp3;
        setup.nSampleRate = setup.nTimescale = h->nRate;
        setup.nSampleDuration = h->nSamples;
        setup.nChannels = h->nChannels;
        setup.vSampleEntry = Mp4aEntry(h->nObjectType, h->nChannels, h->nRate, {});
        return setup;
    }
    if (std::optional<Ac3Header> h = ParseAc3(data, left)) {
        std::optional<Ac3Header> next = ParseAc3(data + h->nLength, left - h->nLength);
        *confirmed = next && next->nRate == h->nRate;
        *length = h->nLength;
        setup.eCodec = Codec::kAc3;
        setup.nSampleRate = setup.nTimescale = h->nRate;
        // An AC-3 frame is six blocks of 256 samples.
        setup.nSampleDuration = 1536;
        setup.nChannels = h->nChannels;
        setup.vSampleEntry =
            Ac3Entry(h->nChannels, h->nRate, h->nFscod, h->nBsid, h->nBsmod, h->nAcmod, h->nLfe, h->nBitRateCode);
        return setup;
    }
    return std::nullopt;
}

std::optional<TrackSetup> PcmSetup(const std::string& format, std::string* error) {
    // When there is no first colon the search starts at npos and fails too; npos + 1 would wrap to
    // 0 and search from the beginning.
    const size_t first = format.find(':'), second = format.find(':', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) {
        *error = "expected FORMAT:RATE:CHANNELS for --pcm (s16le:48000:2), got " + format;
        return std::nullopt;
    }
    const std::string kind = format.substr(0, first);
    uint32_t rate = 0, channels = 0;
    // Text that is no number throws and leaves its value at 0, which the range check below
    // refuses, so both kinds of error give the same message.
    try {
        rate = static_cast<uint32_t>(std::stoul(format.substr(first + 1, second - first - 1)));
        channels = static_cast<uint32_t>(std::stoul(format.substr(second + 1)));
    } catch (const std::exception&) {
    }
    // QuickTime's codes for little-endian, big-endian and unsigned 8-bit samples.
    const char* entry = kind == "s16le" ? "sowt" : kind == "s16be" ? "twos" : kind == "u8" ? "raw " : nullptr;
    if (!entry || rate == 0 || rate > 768000 || channels == 0 || channels > 32) {
        *error =
            "expected s16le, s16be or u8 at a rate of 1 to 768000 Hz with 1 to 32 channels for --pcm, got " + format;
        return std::nullopt;
    }
    const uint32_t bits = kind == "u8" ? 8 : 16;
    TrackSetup setup;
    setup.eCodec = Codec::kPcm;
    setup.nHandler = 0x736F756E;
    setup.nSampleRate = setup.nTimescale = rate;
    setup.nSampleDuration = 1;
    setup.nChannels = channels;
    // One sample of every channel: s16le:48000:2 gives 2 * 16 / 8 = 4 bytes, lasting one tick of a
    // 48000 timescale.
    setup.nPcmFrameBytes = channels * bits / 8;
    setup.vSampleEntry = PcmEntry(entry, channels, bits, rate);
    return setup;
}

}  // namespace recover
