#include "boxes/box_tree.h"

#include <algorithm>
#include <vector>

#include "boxes/box_header.h"
#include "boxes/limits.h"
#include "io/fourcc.h"

namespace {

// Bytes of a payload read to describe it: the fixed fields of every box listed here
// fit, and brands beyond them are not worth a longer line.
const long long kFieldBytes = 512;

// A payload's first bytes, read big-endian; reads past them give 0.
class Payload {
public:
    explicit Payload(std::vector<unsigned char> bytes) : m_vBytes(std::move(bytes)) {}
    size_t Size() const { return m_vBytes.size(); }
    unsigned long long Be(size_t at, int bytes) const {
        unsigned long long value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | (at + i < m_vBytes.size() ? m_vBytes[at + i] : 0);
        return value;
    }
    unsigned int Le32(size_t at) const {
        return static_cast<unsigned int>(Be(at, 1) | Be(at + 1, 1) << 8 | Be(at + 2, 1) << 16 | Be(at + 3, 1) << 24);
    }
    unsigned char At(size_t at) const { return at < m_vBytes.size() ? m_vBytes[at] : 0; }

private:
    std::vector<unsigned char> m_vBytes;
};

// A FourCC as a field value: printable bytes as they are, others (and the separators)
// as '?'.
std::string CodeText(unsigned int code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (8 * i));
        text += c >= 0x20 && c < 0x7F && c != ';' && c != '=' ? static_cast<char>(c) : '?';
    }
    return text;
}

std::string Field(const char* name, unsigned long long value) {
    return std::string(name) + "=" + std::to_string(value);
}
std::string Field(const char* name, const std::string& value) { return std::string(name) + "=" + value; }

void Add(std::string* fields, const std::string& field) {
    if (!fields->empty()) *fields += "; ";
    *fields += field;
}

bool IsFullBox(unsigned int type) {
    static const char* const kFullBoxes[] = {
        "mvhd", "tkhd", "mdhd", "hdlr", "stsd", "stts", "ctts", "stss", "stsc", "stsz", "stz2", "stco", "co64",
        "elst", "dref", "vmhd", "smhd", "nmhd", "hmhd", "mehd", "trex", "mfhd", "tfhd", "trun", "tfdt", "elng",
        "chpl", "url ", "urn ", "sdtp", "sbgp", "sgpd", "saiz", "saio", "pssh", "tenc", "schm", "esds", "iods",
        "sidx", "emsg", "cslg", "subs", "stps", "mfro", "tfra", "vpcC", "kind", "pdin", "padb", "stdp"};
    for (const char* name : kFullBoxes)
        if (FourCCBytes(name[0], name[1], name[2], name[3]) == type) return true;
    return false;
}

bool IsContainer(unsigned int type) {
    static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "edts", "udta",
                                              "mvex", "moof", "traf", "mfra", "tref", "sinf", "schi", "wave",
                                              "ipro", "gmhd", "tapt", "clip", "matt", "rinf", "ilst", "meco",
                                              "strk", "strd", "imap", "cmov", "tmcd"};
    for (const char* name : kContainers)
        if (FourCCBytes(name[0], name[1], name[2], name[3]) == type) return true;
    return false;
}

class TreeWalk {
public:
    TreeWalk(mmStreamReader* reader, long long fileSize, const std::function<void(const BoxTreeNode&)>& visit)
        : m_pReader(reader), m_llFileSize(fileSize), m_Visit(visit) {}

    void Walk(long long start, long long end, int depth, int parent, unsigned int parentType) {
        long long position = start;
        while (position + 8 <= end && m_llVisited < kMaxListedBoxes) {
            BoxTreeNode node;
            node.llOffset = position;
            node.nDepth = depth;
            node.nParent = parent;
            m_pReader->SetPos(position);
            BoxHeader header;
            // A uuid box cut inside its extended type is still listed, as far as it goes.
            if (!ReadBoxHeader(m_pReader, end - position, &header) && header.type != FourCC("uuid")) break;
            node.dwType = header.type;
            node.nHeaderSize = header.headerSize;
            node.llSize = header.size;
            if (node.llSize < node.nHeaderSize) {
                node.dwMarks |= kBoxTooSmall;
                Emit(node);
                return;
            }
            if (position + node.llSize > m_llFileSize)
                node.dwMarks |= kBoxPastFile;
            else if (position + node.llSize > end)
                node.dwMarks |= kBoxPastParent;
            long long boxEnd = std::min(position + node.llSize, end);
            long long payloadStart = std::min(position + node.nHeaderSize, boxEnd);

            Payload payload(Read(payloadStart, std::min(boxEnd - payloadStart, kFieldBytes)));
            long long childOffset = Describe(&node, payload, parentType, boxEnd - payloadStart);
            bool descend = childOffset >= 0 && payloadStart + childOffset + 8 <= boxEnd;
            if (descend && depth + 1 >= kMaxBoxTreeDepth) {
                node.dwMarks |= kBoxTooDeep;
                descend = false;
            }
            int index = Emit(node);
            if (descend) Walk(payloadStart + childOffset, boxEnd, depth + 1, index, node.dwType);
            position = boxEnd;
        }
    }

private:
    int Emit(const BoxTreeNode& node) {
        m_Visit(node);
        return static_cast<int>(m_llVisited++);
    }

    std::vector<unsigned char> Read(long long offset, long long bytes) {
        std::vector<unsigned char> data(static_cast<size_t>(std::max(bytes, 0LL)));
        if (data.empty()) return data;
        m_pReader->SetPos(offset);
        // A failed read may answer with a count it never delivered.
        unsigned int got = m_pReader->GetData(data.data(), static_cast<unsigned int>(data.size()));
        data.resize(std::min<size_t>(got, data.size()));
        return data;
    }

    // Fills version, flags and fields; returns where the children start in the
    // payload, -1 for a box without children.
    long long Describe(BoxTreeNode* node, const Payload& p, unsigned int parentType, long long payloadSize) {
        unsigned int type = node->dwType;
        std::string& f = node->szFields;
        size_t at = 0;
        bool full = IsFullBox(type);
        // QuickTime's meta has no version and flags: its first child follows at once.
        if (type == FourCC("meta")) full = p.Be(0, 4) == 0;
        if (full) {
            node->bFullBox = true;
            node->nVersion = p.At(0);
            node->nFlags = static_cast<unsigned int>(p.Be(1, 3));
            at = 4;
        }
        const bool v1 = full && node->nVersion == 1;

        if (type == FourCC("ftyp") || type == FourCC("styp")) {
            Add(&f, Field("major_brand", CodeText(p.Le32(0))));
            Add(&f, Field("minor_version", p.Be(4, 4)));
            std::string brands;
            for (size_t i = 8; i + 4 <= p.Size() && i < 8 + 4 * 16; i += 4)
                brands += (i > 8 ? "," : "") + CodeText(p.Le32(i));
            Add(&f, Field("compatible_brands", brands));
        } else if (type == FourCC("mvhd") || type == FourCC("mdhd")) {
            size_t timescale = at + (v1 ? 16 : 8);
            Add(&f, Field("timescale", p.Be(timescale, 4)));
            Add(&f, Field("duration", p.Be(timescale + 4, v1 ? 8 : 4)));
            if (type == FourCC("mdhd")) {
                // Three letters less 0x60 in 5 bits each; smaller values are Macintosh codes.
                unsigned int packed = static_cast<unsigned int>(p.Be(timescale + (v1 ? 12 : 8), 2));
                std::string language;
                for (int shift = 10; shift >= 0; shift -= 5) {
                    char letter = static_cast<char>((packed >> shift & 0x1F) + 0x60);
                    language += letter >= 'a' && letter <= 'z' ? letter : '?';
                }
                Add(&f, Field("language", packed >= 0x400 ? language : std::to_string(packed)));
            }
        } else if (type == FourCC("tkhd")) {
            size_t id = at + (v1 ? 16 : 8);
            Add(&f, Field("track_id", p.Be(id, 4)));
            Add(&f, Field("duration", p.Be(id + 8, v1 ? 8 : 4)));
            // ID, reserved, duration, reserved, layer to volume, matrix.
            size_t width = id + 8 + (v1 ? 8 : 4) + 8 + 8 + 36;
            Add(&f, Field("width", p.Be(width, 4) >> 16));
            Add(&f, Field("height", p.Be(width + 4, 4) >> 16));
        } else if (type == FourCC("hdlr")) {
            Add(&f, Field("handler_type", CodeText(p.Le32(at + 4))));
            std::string name;
            for (size_t i = at + 20; i < p.Size() && name.size() < 64 && p.At(i); ++i) {
                unsigned char c = p.At(i);
                // QuickTime's counted name: its length byte is not text.
                if (i == at + 20 && c == payloadSize - 25) continue;
                name += c >= 0x20 && c < 0x7F && c != ';' && c != '=' ? static_cast<char>(c) : '?';
            }
            Add(&f, Field("name", name));
        } else if (type == FourCC("stsd") || type == FourCC("dref")) {
            Add(&f, Field("entries", p.Be(at, 4)));
            return static_cast<long long>(at + 4);
        } else if (type == FourCC("stts") || type == FourCC("ctts") || type == FourCC("stss") ||
                   type == FourCC("stsc") || type == FourCC("stco") || type == FourCC("co64") ||
                   type == FourCC("elst") || type == FourCC("stps") || type == FourCC("sbgp")) {
            Add(&f, Field("entries", p.Be(at + (type == FourCC("sbgp") ? 4 : 0), 4)));
        } else if (type == FourCC("stsz")) {
            Add(&f, Field("sample_size", p.Be(at, 4)));
            Add(&f, Field("sample_count", p.Be(at + 4, 4)));
        } else if (type == FourCC("stz2")) {
            Add(&f, Field("field_size", p.At(at + 3)));
            Add(&f, Field("sample_count", p.Be(at + 4, 4)));
        } else if (type == FourCC("mfhd")) {
            Add(&f, Field("sequence_number", p.Be(at, 4)));
        } else if (type == FourCC("tfhd") || type == FourCC("trex")) {
            Add(&f, Field("track_id", p.Be(at, 4)));
        } else if (type == FourCC("trun")) {
            Add(&f, Field("sample_count", p.Be(at, 4)));
            if (node->nFlags & 1)
                Add(&f, Field("data_offset", static_cast<unsigned long long>(static_cast<int>(p.Be(at + 4, 4)))));
        } else if (type == FourCC("tfdt") || type == FourCC("mehd")) {
            Add(&f,
                Field(type == FourCC("tfdt") ? "base_media_decode_time" : "fragment_duration", p.Be(at, v1 ? 8 : 4)));
        } else if (type == FourCC("avcC")) {
            Add(&f, Field("profile", p.At(1)));
            Add(&f, Field("level", p.At(3)));
        } else if (type == FourCC("hvcC")) {
            Add(&f, Field("profile", p.At(1) & 0x1F));
            Add(&f, Field("level", p.At(12)));
        } else if (type == FourCC("elng")) {
            std::string language;
            for (size_t i = at; i < p.Size() && p.At(i) && language.size() < 32; ++i) {
                unsigned char c = p.At(i);
                language += c > 0x20 && c < 0x7F && c != ';' && c != '=' ? static_cast<char>(c) : '?';
            }
            Add(&f, Field("language", language));
        } else if (type == FourCC("chpl")) {
            Add(&f, Field("chapters", p.At(at + (v1 ? 4 : 0))));
        } else if (type == FourCC("frma")) {
            Add(&f, Field("format", CodeText(p.Le32(0))));
        } else if (type == FourCC("schm")) {
            Add(&f, Field("scheme", CodeText(p.Le32(at))));
        }

        if (parentType == FourCC("stsd")) return DescribeEntry(node, p);
        if (type == FourCC("meta")) return static_cast<long long>(at);
        // The items of an item list hold their values in child boxes.
        if (parentType == FourCC("ilst")) return 0;
        if (type == FourCC("hdlr")) m_dwHandler = p.Le32(at + 4);
        if (type == FourCC("trak")) m_dwHandler = 0;
        return IsContainer(type) ? 0 : -1;
    }

    // A sample entry: the fixed fields its handler's kind of entry has, then children.
    long long DescribeEntry(BoxTreeNode* node, const Payload& p) {
        std::string& f = node->szFields;
        Add(&f, Field("data_reference_index", p.Be(6, 2)));
        if (m_dwHandler == FourCC("vide")) {
            Add(&f, Field("width", p.Be(24, 2)));
            Add(&f, Field("height", p.Be(26, 2)));
            return 78;
        }
        if (m_dwHandler == FourCC("soun")) {
            unsigned int version = static_cast<unsigned int>(p.Be(8, 2));
            Add(&f, Field("channels", p.Be(16, 2)));
            Add(&f, Field("sample_size", p.Be(18, 2)));
            Add(&f, Field("sample_rate", p.Be(24, 4) >> 16));
            return version == 1 ? 44 : version == 2 ? 64 : 28;
        }
        return -1;
    }

    mmStreamReader* m_pReader;
    long long m_llFileSize;
    const std::function<void(const BoxTreeNode&)>& m_Visit;
    long long m_llVisited = 0;
    unsigned int m_dwHandler = 0;  // of the track being walked: it decides the sample-entry layout
};

}  // namespace

bool WalkBoxTree(mmStreamReader* reader, const std::function<void(const BoxTreeNode&)>& visit) {
    if (!reader) return false;
    long long fileSize = reader->GetSize();
    if (fileSize <= 0) return false;
    TreeWalk(reader, fileSize, visit).Walk(0, fileSize, 0, -1, 0);
    return true;
}
