// Turns the samples of a track into a stream a decoder reads on its own: H.264 and HEVC
// as Annex-B byte streams (start codes, the parameter sets of the configuration record
// first), AAC with an ADTS header before every frame. Everything else stays raw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tool {

using Bytes = std::vector<unsigned char>;

// What an Annex-B writer needs from an avcC or hvcC record (ISO/IEC 14496-15): the
// size of the length field before each NAL unit, and the parameter sets in the order
// the record lists them.
struct NalConfig {
    int nLengthSize = 4;
    std::vector<Bytes> vParameterSets;
};

// Nullopt when the record is too short for what it claims or its length size is not 1,
// 2 or 4 bytes.
std::optional<NalConfig> ParseAvcConfig(const unsigned char* data, size_t size);
std::optional<NalConfig> ParseHevcConfig(const unsigned char* data, size_t size);

// Appends every parameter set of the record, each after a four-byte start code.
void AppendParameterSets(const NalConfig& config, Bytes* out);

// Appends the sample's NAL units, each after a four-byte start code. False (and nothing
// appended) when a length field runs past the sample.
bool AppendAnnexB(const unsigned char* sample, size_t size, int lengthSize, Bytes* out);

// The fields of an AudioSpecificConfig (ISO/IEC 14496-3) that an ADTS header carries.
// For HE-AAC (explicit SBR or PS signalling) the core object type and core sampling
// index are given, as ADTS carries the core stream and decoders find the extension.
struct AdtsConfig {
    int nObjectType = 0;      // 1..4: ADTS carries the object type less one in two bits
    int nFrequencyIndex = 0;  // 0..12
    int nChannelConfig = 0;   // 1..7
};

// Nullopt with the reason in *why when the configuration is too short or holds what an
// ADTS header cannot say (another object type, an explicit sampling rate, channels
// described by a program config element).
std::optional<AdtsConfig> ParseAdtsConfig(const unsigned char* data, size_t size, std::string* why);

// An ADTS frame holds at most this many bytes of payload (a 13-bit length, header included).
const size_t kMaxAdtsPayload = 8191 - 7;

// Appends the 7-byte header (no CRC) of a frame of payloadSize bytes, then the payload.
// False when the payload is too large for the header's length field.
bool AppendAdtsFrame(const AdtsConfig& config, const unsigned char* payload, size_t payloadSize, Bytes* out);

}  // namespace tool
