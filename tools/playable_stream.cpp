#include "tools/playable_stream.h"

namespace tool {

namespace {

const unsigned char kStartCode[4] = {0, 0, 0, 1};

// Reads big-endian fields from a record, never past its end; after a read that did not
// fit, Ok() stays false and every later read gives 0.
class RecordReader {
public:
    RecordReader(const unsigned char* data, size_t size) : m_pData(data), m_nSize(size) {}

    bool Ok() const { return m_bOk; }
    size_t Left() const { return m_nSize - m_nPos; }

    unsigned int Byte() { return static_cast<unsigned int>(Field(1)); }
    unsigned int Be16() { return static_cast<unsigned int>(Field(2)); }
    void Skip(size_t bytes) {
        if (!Fits(bytes)) return;
        m_nPos += bytes;
    }
    // A parameter set: a 16-bit length, then that many bytes.
    Bytes LengthPrefixed() {
        size_t length = Be16();
        if (!Fits(length)) return {};
        Bytes unit(m_pData + m_nPos, m_pData + m_nPos + length);
        m_nPos += length;
        return unit;
    }

private:
    bool Fits(size_t bytes) {
        if (m_bOk && bytes <= Left()) return true;
        m_bOk = false;
        return false;
    }
    unsigned long long Field(size_t bytes) {
        if (!Fits(bytes)) return 0;
        unsigned long long value = 0;
        for (size_t i = 0; i < bytes; ++i) value = value << 8 | m_pData[m_nPos++];
        return value;
    }

    const unsigned char* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
    bool m_bOk = true;
};

// MSB-first bits of an AudioSpecificConfig; reading past the end sets Overrun().
class BitReader {
public:
    BitReader(const unsigned char* data, size_t size) : m_pData(data), m_nBits(size * 8) {}

    unsigned int Bits(int count) {
        unsigned int value = 0;
        for (int i = 0; i < count; ++i) {
            unsigned int bit = 0;
            if (m_nPos < m_nBits) {
                bit = (m_pData[m_nPos / 8] >> (7 - m_nPos % 8)) & 1;
            } else {
                m_bOverrun = true;
            }
            ++m_nPos;
            value = value << 1 | bit;
        }
        return value;
    }
    bool Overrun() const { return m_bOverrun; }

private:
    const unsigned char* m_pData;
    size_t m_nBits;
    size_t m_nPos = 0;
    bool m_bOverrun = false;
};

const unsigned int kEscapeObjectType = 31;
const unsigned int kExplicitFrequency = 15;
const unsigned int kObjectTypeSbr = 5;
const unsigned int kObjectTypePs = 29;

unsigned int ObjectType(BitReader* bits) {
    unsigned int type = bits->Bits(5);
    return type == kEscapeObjectType ? 32 + bits->Bits(6) : type;
}

unsigned int FrequencyIndex(BitReader* bits) {
    unsigned int index = bits->Bits(4);
    if (index == kExplicitFrequency) bits->Bits(24);
    return index;
}

void AppendUnit(const unsigned char* unit, size_t size, Bytes* out) {
    out->insert(out->end(), kStartCode, kStartCode + sizeof(kStartCode));
    out->insert(out->end(), unit, unit + size);
}

}  // namespace

// avcC: version, profile, compatibility, level, six reserved bits and the length size
// less one, three reserved bits and the count of sequence parameter sets, the sets, then
// the count of picture parameter sets and those.
std::optional<NalConfig> ParseAvcConfig(const unsigned char* data, size_t size) {
    RecordReader record(data, size);
    record.Skip(4);
    NalConfig config;
    config.nLengthSize = static_cast<int>(record.Byte() & 3) + 1;
    unsigned int sequenceSets = record.Byte() & 0x1F;
    for (unsigned int i = 0; i < sequenceSets && record.Ok(); ++i)
        config.vParameterSets.push_back(record.LengthPrefixed());
    unsigned int pictureSets = record.Byte();
    for (unsigned int i = 0; i < pictureSets && record.Ok(); ++i)
        config.vParameterSets.push_back(record.LengthPrefixed());
    if (!record.Ok()) return std::nullopt;
    return config;
}

// hvcC: 21 bytes of profile, tier, level and format fields, a byte whose low two bits
// are the length size less one, the number of arrays, then per array a byte with the
// NAL unit type, a 16-bit unit count and the length-prefixed units.
std::optional<NalConfig> ParseHevcConfig(const unsigned char* data, size_t size) {
    RecordReader record(data, size);
    record.Skip(21);
    NalConfig config;
    config.nLengthSize = static_cast<int>(record.Byte() & 3) + 1;
    unsigned int arrays = record.Byte();
    for (unsigned int a = 0; a < arrays && record.Ok(); ++a) {
        record.Byte();  // completeness and NAL unit type: the units carry their own type
        unsigned int units = record.Be16();
        // Each unit takes at least its two length bytes, so a count beyond the bytes
        // left is a damaged record, found before anything is stored for it.
        if (units > record.Left() / 2) return std::nullopt;
        for (unsigned int u = 0; u < units && record.Ok(); ++u)
            config.vParameterSets.push_back(record.LengthPrefixed());
    }
    if (!record.Ok()) return std::nullopt;
    return config;
}

void AppendParameterSets(const NalConfig& config, Bytes* out) {
    for (const Bytes& set : config.vParameterSets) AppendUnit(set.data(), set.size(), out);
}

bool AppendAnnexB(const unsigned char* sample, size_t size, int lengthSize, Bytes* out) {
    if (lengthSize < 1 || lengthSize > 4) return false;
    size_t start = out->size();
    size_t pos = 0;
    while (pos < size) {
        if (size - pos < static_cast<size_t>(lengthSize)) break;
        size_t length = 0;
        for (int i = 0; i < lengthSize; ++i) length = length << 8 | sample[pos++];
        if (length > size - pos) break;
        AppendUnit(sample + pos, length, out);
        pos += length;
    }
    if (pos == size) return true;
    out->resize(start);
    return false;
}

std::optional<AdtsConfig> ParseAdtsConfig(const unsigned char* data, size_t size, std::string* why) {
    BitReader bits(data, size);
    unsigned int objectType = ObjectType(&bits);
    unsigned int frequency = FrequencyIndex(&bits);
    unsigned int channels = bits.Bits(4);
    if (objectType == kObjectTypeSbr || objectType == kObjectTypePs) {
        FrequencyIndex(&bits);  // the extension's rate; ADTS carries the core rate
        objectType = ObjectType(&bits);
    }
    if (bits.Overrun()) {
        *why = "the AAC configuration is too short";
        return std::nullopt;
    }
    if (objectType < 1 || objectType > 4) {
        *why = "ADTS cannot carry AAC object type " + std::to_string(objectType);
        return std::nullopt;
    }
    if (frequency > 12) {
        *why = "ADTS cannot carry an explicit sampling rate";
        return std::nullopt;
    }
    if (channels < 1 || channels > 7) {
        *why = "ADTS cannot carry channel configuration " + std::to_string(channels);
        return std::nullopt;
    }
    AdtsConfig config;
    config.nObjectType = static_cast<int>(objectType);
    config.nFrequencyIndex = static_cast<int>(frequency);
    config.nChannelConfig = static_cast<int>(channels);
    return config;
}

// Sync word, MPEG-4, layer 0, no CRC; profile, sampling index, channels; the frame's
// length with the header; buffer fullness 0x7FF (variable rate); one raw data block.
bool AppendAdtsFrame(const AdtsConfig& config, const unsigned char* payload, size_t payloadSize, Bytes* out) {
    if (payloadSize > kMaxAdtsPayload) return false;
    unsigned int length = static_cast<unsigned int>(payloadSize + 7);
    unsigned int profile = static_cast<unsigned int>(config.nObjectType - 1);
    unsigned int frequency = static_cast<unsigned int>(config.nFrequencyIndex);
    unsigned int channels = static_cast<unsigned int>(config.nChannelConfig);
    const unsigned char header[7] = {
        0xFF,
        0xF1,
        static_cast<unsigned char>(profile << 6 | frequency << 2 | channels >> 2),
        static_cast<unsigned char>((channels & 3) << 6 | length >> 11),
        static_cast<unsigned char>(length >> 3),
        static_cast<unsigned char>((length & 7) << 5 | 0x1F),
        0xFC,
    };
    out->insert(out->end(), header, header + sizeof(header));
    out->insert(out->end(), payload, payload + payloadSize);
    return true;
}

}  // namespace tool
