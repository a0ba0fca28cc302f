#include "boxes/box_tree.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "boxes/box_header.h"
#include "boxes/limits.h"
#include "io/fourcc.h"

namespace {

// Bytes of a payload read to describe it: the fixed fields of every box listed here
// fit, and brands beyond them are not worth a longer line.
const long long kFieldBytes = 512;

// A payload's first bytes, read big-endian. A field is shown only when its bytes are
// there: a box cut short by its parent or the file lists what it holds, not zeros.
class Payload {
public:
    explicit Payload(std::vector<unsigned char> bytes) : m_vBytes(std::move(bytes)) {}
    size_t Size() const { return m_vBytes.size(); }
    bool Has(size_t at, size_t bytes) const { return at <= m_vBytes.size() && bytes <= m_vBytes.size() - at; }
    unsigned long long Be(size_t at, int bytes) const {
        unsigned long long value = 0;
        for (int i = 0; i < bytes; ++i) value = value << 8 | At(at + static_cast<size_t>(i));
        return value;
    }
    long long SignedBe(size_t at, int bytes) const {
        unsigned long long value = Be(at, bytes);
        const int unused = 64 - 8 * bytes;
        return unused > 0 && (value >> (8 * bytes - 1) & 1) ? static_cast<long long>(value | ~0ULL << (8 * bytes))
                                                            : static_cast<long long>(value);
    }
    unsigned int Le32(size_t at) const {
        return static_cast<unsigned int>(Be(at, 1) | Be(at + 1, 1) << 8 | Be(at + 2, 1) << 16 | Be(at + 3, 1) << 24);
    }
    unsigned char At(size_t at) const { return at < m_vBytes.size() ? m_vBytes[at] : 0; }

private:
    std::vector<unsigned char> m_vBytes;
};

// A byte of a field value: printable ASCII as it is, others (and the separators) as '?'.
char ValueChar(unsigned char c) { return c >= 0x20 && c < 0x7F && c != ';' && c != '=' ? static_cast<char>(c) : '?'; }

// A FourCC as a field value.
std::string CodeText(unsigned int code) {
    std::string text;
    for (int i = 0; i < 4; ++i) text += ValueChar(static_cast<unsigned char>(code >> (8 * i)));
    return text;
}

std::string HexText(const Payload& p, size_t at, size_t bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = at; i < at + bytes; ++i) {
        text += kDigits[p.At(i) >> 4];
        text += kDigits[p.At(i) & 0xF];
    }
    return text;
}

std::string HexNumber(unsigned long long value) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value);
    return "0x" + text;
}

std::string Field(const char* name, unsigned long long value) {
    return std::string(name) + "=" + std::to_string(value);
}
std::string Field(const char* name, const std::string& value) { return std::string(name) + "=" + value; }

// Fields are joined by "; ", which is why text values have ';' and '=' replaced: the line can then
// be split again.
void Add(std::string* fields, const std::string& field) {
    if (!fields->empty()) *fields += "; ";
    *fields += field;
}

// The fields of one box, each only when the payload holds its bytes.
class FieldText {
public:
    FieldText(const Payload& p, std::string* fields) : m_P(p), m_pFields(fields) {}

    bool Number(const char* name, size_t at, int bytes) {
        if (!m_P.Has(at, static_cast<size_t>(bytes))) return false;
        Add(m_pFields, Field(name, m_P.Be(at, bytes)));
        return true;
    }
    bool Signed(const char* name, size_t at, int bytes) {
        if (!m_P.Has(at, static_cast<size_t>(bytes))) return false;
        Add(m_pFields, std::string(name) + "=" + std::to_string(m_P.SignedBe(at, bytes)));
        return true;
    }
    bool Hex(const char* name, size_t at, size_t bytes) {
        if (!m_P.Has(at, bytes)) return false;
        Add(m_pFields, Field(name, HexText(m_P, at, bytes)));
        return true;
    }
    bool Code(const char* name, size_t at) {
        if (!m_P.Has(at, 4)) return false;
        Add(m_pFields, Field(name, CodeText(m_P.Le32(at))));
        return true;
    }
    void Text(const char* name, const std::string& value) { Add(m_pFields, Field(name, value)); }
    // A field the record may no longer have room for (the first rows of a table).
    bool TextIfRoom(const char* name, const std::string& value) {
        if (m_pFields->size() + 2 + std::string(name).size() + 1 + value.size() > kMaxBoxFieldsText) return false;
        Text(name, value);
        return true;
    }

private:
    const Payload& m_P;
    std::string* m_pFields;
};

// Text bytes from `at` to the payload's end or the first NUL, at most `most` of them; a
// longer text ends in "...".
std::string TextFrom(const Payload& p, size_t at, size_t most) {
    std::string text;
    size_t i = at;
    for (; i < p.Size() && p.At(i) && text.size() < most; ++i) text += ValueChar(p.At(i));
    if (i < p.Size() && p.At(i)) text += "...";
    return text;
}

bool IsFullBox(unsigned int type) {
    static const char* const kFullBoxes[] = {
        "mvhd", "tkhd", "mdhd", "hdlr", "stsd", "stts", "ctts", "stss", "stsc", "stsz", "stz2", "stco", "co64",
        "elst", "dref", "vmhd", "smhd", "nmhd", "hmhd", "mehd", "trex", "mfhd", "tfhd", "trun", "tfdt", "elng",
        "chpl", "url ", "urn ", "sdtp", "sbgp", "sgpd", "saiz", "saio", "pssh", "tenc", "schm", "esds", "iods",
        "sidx", "emsg", "cslg", "subs", "stps", "mfro", "tfra", "vpcC", "kind", "pdin", "padb", "stdp", "chan"};
    for (const char* name : kFullBoxes)
        if (FourCCBytes(name[0], name[1], name[2], name[3]) == type) return true;
    return false;
}

// Types whose children start at the first payload byte. Boxes with fields ahead of their children
// (stsd, dref, meta, sample entries) stay out, because Describe returns their offsets itself.
bool IsContainer(unsigned int type) {
    static const char* const kContainers[] = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "edts", "udta",
                                              "mvex", "moof", "traf", "mfra", "tref", "sinf", "schi", "wave",
                                              "ipro", "gmhd", "tapt", "clip", "matt", "rinf", "ilst", "meco",
                                              "strk", "strd", "imap", "cmov", "tmcd"};
    for (const char* name : kContainers)
        if (FourCCBytes(name[0], name[1], name[2], name[3]) == type) return true;
    return false;
}

// The well-known types of a metadata item's value.
const char* DataTypeName(unsigned int type) {
    switch (type) {
        case 0: return "implicit";
        case 1: return "utf8";
        case 2: return "utf16";
        case 13: return "jpeg";
        case 14: return "png";
        case 21: return "int";
        case 22: return "uint";
        case 27: return "bmp";
        default: return nullptr;
    }
}

class TreeWalk {
public:
    TreeWalk(mmStreamReader* reader, long long fileSize, const std::function<void(const BoxTreeNode&)>& visit)
        : m_pReader(reader),
          m_llFileSize(fileSize),
          // Every box has a header of 8 bytes of its own, so no file holds more boxes than
          // this; the bound holds also when the stream's size is wrong. The count is an int.
          m_llMostBoxes(std::min<long long>(fileSize / 8, std::numeric_limits<int>::max())),
          m_Visit(visit) {}

    void Walk(long long start, long long end, int depth, int parent) {
        long long position = start;
        while (position + 8 <= end && m_llVisited < m_llMostBoxes) {
            BoxTreeNode node;
            node.llOffset = position;
            node.nDepth = depth;
            node.nParent = parent;
            m_pReader->SetPos(position);
            BoxHeader header;
            const bool whole = ReadBoxHeader(m_pReader, end - position, &header);
            node.dwType = header.type;
            node.nHeaderSize = header.headerSize;
            node.llSize = header.size;
            if (header.Has(kHeaderToEnd)) node.dwMarks |= kBoxToEnd;
            if (!whole) {
                // A header cut by the end of its parent or the file: listed, marked, with the
                // bytes that are there as its size. A uuid box cut inside its extended type
                // still has a size of its own and is listed as far as it goes.
                node.dwMarks |= kBoxHeaderCut;
                if (header.type != FourCC("uuid")) {
                    node.nHeaderSize = 16;
                    node.llSize = end - position;
                    Emit(node);
                    return;
                }
            }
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
            long long childOffset = Describe(&node, payload, boxEnd - payloadStart);
            bool descend = childOffset >= 0 && payloadStart + childOffset + 8 <= boxEnd;
            if (descend && depth + 1 >= kMaxBoxTreeDepth) {
                node.dwMarks |= kBoxTooDeep;
                descend = false;
            }
            int index = Emit(node);
            if (descend) {
                m_vAncestors.push_back(node.dwType);
                Walk(payloadStart + childOffset, boxEnd, depth + 1, index);
                m_vAncestors.pop_back();
            }
            position = boxEnd;
        }
    }

private:
    // Numbers boxes from 0 in the order of the visitor's calls, so a visitor that appends nodes to
    // a list can use the parent number as an index.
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

    // The type of the box `up` levels above the one being described (0: its parent).
    unsigned int Ancestor(size_t up) const {
        return m_vAncestors.size() > up ? m_vAncestors[m_vAncestors.size() - 1 - up] : 0;
    }

    // Fills version, flags and fields; returns where the children start in the
    // payload, -1 for a box without children.
    long long Describe(BoxTreeNode* node, const Payload& p, long long payloadSize) {
        const unsigned int type = node->dwType;
        const unsigned int parentType = Ancestor(0);
        FieldText f(p, &node->szFields);
        size_t at = 0;
        bool full = IsFullBox(type);
        // QuickTime's meta has no version and flags: its first child follows at once.
        if (type == FourCC("meta")) full = p.Be(0, 4) == 0;
        if (full && p.Has(0, 4)) {
            node->bFullBox = true;
            node->nVersion = p.At(0);
            node->nFlags = static_cast<unsigned int>(p.Be(1, 3));
        }
        if (full) at = 4;
        const bool v1 = full && node->nVersion == 1;

        if (type == FourCC("ftyp") || type == FourCC("styp")) {
            f.Code("major_brand", 0);
            f.Number("minor_version", 4, 4);
            std::string brands;
            for (size_t i = 8; i + 4 <= p.Size() && i < 8 + 4 * 16; i += 4)
                brands += (i > 8 ? "," : "") + CodeText(p.Le32(i));
            if (p.Size() >= 8) f.Text("compatible_brands", brands);
        } else if (type == FourCC("mvhd") || type == FourCC("mdhd")) {
            size_t timescale = at + (v1 ? 16 : 8);
            f.Number("timescale", timescale, 4);
            f.Number("duration", timescale + 4, v1 ? 8 : 4);
            size_t languageAt = timescale + (v1 ? 12 : 8);
            if (type == FourCC("mdhd") && p.Has(languageAt, 2)) {
                // Three letters less 0x60 in 5 bits each; smaller values are Macintosh codes.
                unsigned int packed = static_cast<unsigned int>(p.Be(languageAt, 2));
                std::string language;
                for (int shift = 10; shift >= 0; shift -= 5) {
                    char letter = static_cast<char>((packed >> shift & 0x1F) + 0x60);
                    language += letter >= 'a' && letter <= 'z' ? letter : '?';
                }
                f.Text("language", packed >= 0x400 ? language : std::to_string(packed));
            }
        } else if (type == FourCC("tkhd")) {
            size_t id = at + (v1 ? 16 : 8);
            f.Number("track_id", id, 4);
            f.Number("duration", id + 8, v1 ? 8 : 4);
            // ID, reserved, duration, reserved, layer to volume, matrix.
            size_t width = id + 8 + (v1 ? 8 : 4) + 8 + 8 + 36;
            if (p.Has(width, 8)) {
                f.Text("width", std::to_string(p.Be(width, 4) >> 16));
                f.Text("height", std::to_string(p.Be(width + 4, 4) >> 16));
            }
        } else if (type == FourCC("hdlr")) {
            f.Code("handler_type", at + 4);
            std::string name;
            for (size_t i = at + 20; i < p.Size() && name.size() < 64 && p.At(i); ++i) {
                unsigned char c = p.At(i);
                // QuickTime's counted name: its length byte is not text.
                if (i == at + 20 && c == payloadSize - 25) continue;
                name += ValueChar(c);
            }
            if (p.Has(at + 8, 4)) f.Text("name", name);
            // The media's handler decides the sample-entry layout; QuickTime's data handler
            // in the media information ('alis', 'url ') does not.
            if (parentType == FourCC("mdia")) m_dwHandler = p.Le32(at + 4);
        } else if (type == FourCC("stsd") || type == FourCC("dref")) {
            f.Number("entries", at, 4);
            return static_cast<long long>(at + 4);
        } else if (type == FourCC("stts") || type == FourCC("stss") || type == FourCC("stsc") ||
                   type == FourCC("stco") || type == FourCC("co64") || type == FourCC("elst") ||
                   type == FourCC("stps")) {
            f.Number("entries", at, 4);
        } else if (type == FourCC("ctts")) {
            if (f.Number("entries", at, 4)) {
                // Offsets of both versions are signed, as the sample tables read them: many
                // writers put negative ones in version 0.
                for (size_t row = 0, r = at + 4; row < 3 && p.Has(r, 8) && row < p.Be(at, 4); ++row, r += 8) {
                    std::string offset = std::to_string(p.SignedBe(r + 4, 4));
                    std::string name = "row" + std::to_string(row + 1);
                    if (!f.TextIfRoom(name.c_str(), "count " + std::to_string(p.Be(r, 4)) + " offset " + offset)) break;
                }
            }
        } else if (type == FourCC("sbgp")) {
            f.Code("grouping_type", at);
            size_t entries = at + 4;
            if (v1 && f.Number("grouping_type_parameter", at + 4, 4)) entries += 4;
            if (!v1 || p.Has(at + 4, 4)) f.Number("entries", entries, 4);
        } else if (type == FourCC("sgpd")) {
            f.Code("grouping_type", at);
            size_t entries = at + 4;
            if (node->nVersion == 1) f.Number("default_length", at + 4, 4);
            if (node->nVersion >= 2) f.Number("default_group_description_index", at + 4, 4);
            if (node->nVersion >= 1) entries += 4;
            f.Number("entries", entries, 4);
        } else if (type == FourCC("stsz")) {
            f.Number("sample_size", at, 4);
            f.Number("sample_count", at + 4, 4);
        } else if (type == FourCC("stz2")) {
            f.Number("field_size", at + 3, 1);
            f.Number("sample_count", at + 4, 4);
        } else if (type == FourCC("mfhd")) {
            f.Number("sequence_number", at, 4);
        } else if (type == FourCC("tfhd") || type == FourCC("trex")) {
            f.Number("track_id", at, 4);
        } else if (type == FourCC("trun")) {
            DescribeRun(node, p, &f, at);
        } else if (type == FourCC("tfdt") || type == FourCC("mehd")) {
            f.Number(type == FourCC("tfdt") ? "base_media_decode_time" : "fragment_duration", at, v1 ? 8 : 4);
        } else if (type == FourCC("avcC")) {
            f.Number("profile", 1, 1);
            f.Number("level", 3, 1);
        } else if (type == FourCC("hvcC")) {
            if (p.Has(1, 1)) f.Text("profile", std::to_string(p.At(1) & 0x1F));
            f.Number("level", 12, 1);
        } else if (type == FourCC("colr")) {
            DescribeColour(p, &f, payloadSize);
        } else if (type == FourCC("pasp")) {
            f.Number("h_spacing", 0, 4);
            f.Number("v_spacing", 4, 4);
        } else if (type == FourCC("fiel")) {
            f.Number("fields", 0, 1);
            f.Number("detail", 1, 1);
        } else if (type == FourCC("chan")) {
            if (p.Has(at, 4)) f.Text("layout_tag", HexNumber(p.Be(at, 4)));
            if (p.Has(at + 4, 4)) f.Text("bitmap", HexNumber(p.Be(at + 4, 4)));
            f.Number("descriptions", at + 8, 4);
        } else if (type == FourCC("btrt")) {
            f.Number("buffer_size", 0, 4);
            f.Number("max_bitrate", 4, 4);
            f.Number("avg_bitrate", 8, 4);
        } else if (type == FourCC("tenc")) {
            if (node->nVersion >= 1 && p.Has(at + 1, 1)) {
                f.Text("crypt_byte_block", std::to_string(p.At(at + 1) >> 4));
                f.Text("skip_byte_block", std::to_string(p.At(at + 1) & 0xF));
            }
            f.Number("default_is_protected", at + 2, 1);
            f.Number("default_per_sample_iv_size", at + 3, 1);
            f.Hex("default_kid", at + 4, 16);
            if (p.At(at + 2) == 1 && p.Has(at + 3, 1) && p.At(at + 3) == 0) f.Number("constant_iv_size", at + 20, 1);
        } else if (type == FourCC("pssh")) {
            f.Hex("system_id", at, 16);
            size_t data = at + 16;
            if (node->nVersion > 0 && f.Number("kid_count", data, 4)) data += 4 + 16 * p.Be(data, 4);
            if (node->nVersion == 0 || p.Has(at + 16, 4)) f.Number("data_size", data, 4);
        } else if (type == FourCC("elng")) {
            std::string language;
            for (size_t i = at; i < p.Size() && p.At(i) && language.size() < 32; ++i) {
                unsigned char c = p.At(i);
                language += c > 0x20 && c < 0x7F && c != ';' && c != '=' ? static_cast<char>(c) : '?';
            }
            if (p.Has(at, 1)) f.Text("language", language);
        } else if (type == FourCC("chpl")) {
            f.Number("chapters", at + (v1 ? 4 : 0), 1);
        } else if (type == FourCC("frma")) {
            f.Code("format", 0);
        } else if (type == FourCC("schm")) {
            f.Code("scheme", at);
        } else if (type == FourCC("data") && Ancestor(1) == FourCC("ilst")) {
            DescribeValue(p, &f, parentType, payloadSize);
        } else if ((type == FourCC("mean") || type == FourCC("name")) && Ancestor(1) == FourCC("ilst")) {
            // The domain and name of a free-form item, after a version and flags.
            if (p.Has(4, 1)) f.Text("value", TextFrom(p, 4, 64));
        }

        if (parentType == FourCC("stsd")) return DescribeEntry(p, &f);
        if (type == FourCC("meta")) return static_cast<long long>(at);
        // The items of an item list hold their values in child boxes.
        if (parentType == FourCC("ilst")) return 0;
        if (type == FourCC("trak")) m_dwHandler = 0;
        return IsContainer(type) ? 0 : -1;
    }

    // A fragment's run: its count, the optional offset and first-sample flags, and its
    // first rows as far as the record has room.
    void DescribeRun(const BoxTreeNode* node, const Payload& p, FieldText* f, size_t at) {
        const unsigned int flags = node->nFlags;
        if (!f->Number("sample_count", at, 4)) return;
        size_t next = at + 4;
        if (flags & 0x1) {
            if (!f->Signed("data_offset", next, 4)) return;
            next += 4;
        }
        if (flags & 0x4) {
            if (!p.Has(next, 4)) return;
            f->Text("first_sample_flags", HexNumber(p.Be(next, 4)));
            next += 4;
        }
        struct Column {
            unsigned int flag;
            const char* name;
        };
        const Column columns[] = {{0x100, "duration"}, {0x200, "size"}, {0x400, "flags"}, {0x800, "cto"}};
        size_t rowBytes = 0;
        for (const Column& column : columns)
            if (flags & column.flag) rowBytes += 4;
        if (rowBytes == 0) return;
        const unsigned long long count = p.Be(at, 4);
        for (unsigned long long row = 0; row < std::min<unsigned long long>(count, 3) && p.Has(next, rowBytes);
             ++row, next += rowBytes) {
            std::string text;
            size_t column = next;
            for (const Column& c : columns) {
                if (!(flags & c.flag)) continue;
                // Composition offsets are signed in both versions, as the merge reads them.
                std::string value = c.flag == 0x400   ? HexNumber(p.Be(column, 4))
                                    : c.flag == 0x800 ? std::to_string(p.SignedBe(column, 4))
                                                      : std::to_string(p.Be(column, 4));
                text += (text.empty() ? "" : " ") + std::string(c.name) + " " + value;
                column += 4;
            }
            std::string name = "sample" + std::to_string(row + 1);
            if (!f->TextIfRoom(name.c_str(), text)) break;
        }
    }

    // Colour information: coded code points for 'nclx' (and QuickTime's 'nclc'), the
    // profile's size for an ICC profile.
    static void DescribeColour(const Payload& p, FieldText* f, long long payloadSize) {
        if (!f->Code("colour_type", 0)) return;
        const unsigned int kind = p.Le32(0);
        if (kind == FourCC("nclx") || kind == FourCC("nclc")) {
            f->Number("primaries", 4, 2);
            f->Number("transfer", 6, 2);
            f->Number("matrix", 8, 2);
            if (kind == FourCC("nclx") && p.Has(10, 1)) f->Text("full_range", std::to_string(p.At(10) >> 7));
        } else if (kind == FourCC("prof") || kind == FourCC("rICC")) {
            f->Text("icc_size", std::to_string(payloadSize - 4));
        }
    }

    // The value of a metadata item: text, a number, the size of a picture.
    static void DescribeValue(const Payload& p, FieldText* f, unsigned int item, long long payloadSize) {
        if (!p.Has(0, 4)) return;
        const unsigned int dataType = static_cast<unsigned int>(p.Be(1, 3));
        const char* name = DataTypeName(dataType);
        f->Text("type", name ? name : std::to_string(dataType));
        const size_t value = 8;
        if (!p.Has(0, value)) return;
        const long long valueSize = payloadSize - static_cast<long long>(value);
        if (dataType == 1) {
            f->Text("value", TextFrom(p, value, 64));
        } else if (valueSize == 0) {
            return;
        } else if (dataType == 13 || dataType == 14 || dataType == 27) {
            f->Text("bytes", std::to_string(valueSize));
        } else if ((dataType == 21 || dataType == 22) && valueSize <= 8 &&
                   p.Has(value, static_cast<size_t>(valueSize))) {
            const int bytes = static_cast<int>(valueSize);
            if (dataType == 21)
                f->Signed("value", value, bytes);
            else
                f->Number("value", value, bytes);
        } else if (dataType == 0 && (item == FourCC("trkn") || item == FourCC("disk"))) {
            // Reserved, number, total.
            f->Number(item == FourCC("trkn") ? "track" : "disc", value + 2, 2);
            f->Number("total", value + 4, 2);
        } else if (dataType == 0 && valueSize <= 2 && p.Has(value, static_cast<size_t>(valueSize))) {
            f->Number("value", value, static_cast<int>(valueSize));
        } else {
            f->Text("bytes", std::to_string(valueSize));
        }
    }

    // A sample entry: the fixed fields its handler's kind of entry has, then children.
    long long DescribeEntry(const Payload& p, FieldText* f) {
        f->Number("data_reference_index", 6, 2);
        if (m_dwHandler == FourCC("vide")) {
            f->Number("width", 24, 2);
            f->Number("height", 26, 2);
            f->Number("depth", 74, 2);
            return 78;
        }
        if (m_dwHandler == FourCC("soun")) {
            const unsigned long long version = p.Be(8, 2);
            if (version != 0) f->Number("version", 8, 2);
            if (version == 2) {
                // The rate as a 64-bit float, then the channels and bits per channel.
                if (p.Has(32, 8)) {
                    unsigned long long bits = p.Be(32, 8);
                    double rate = 0;
                    std::memcpy(&rate, &bits, sizeof(rate));
                    // Any 64 bits may stand there: only a rate a whole number can hold is one.
                    if (rate >= 0 && rate < 9.0e18)
                        f->Text("sample_rate", std::to_string(static_cast<long long>(rate)));
                    else
                        f->Text("sample_rate", "invalid");
                }
                f->Number("channels", 40, 4);
                f->Number("sample_size", 48, 4);
                return 64;
            }
            f->Number("channels", 16, 2);
            f->Number("sample_size", 18, 2);
            if (p.Has(24, 4)) f->Text("sample_rate", std::to_string(p.Be(24, 4) >> 16));
            return version == 1 ? 44 : 28;
        }
        return -1;
    }

    mmStreamReader* m_pReader;
    long long m_llFileSize;
    long long m_llMostBoxes;
    const std::function<void(const BoxTreeNode&)>& m_Visit;
    long long m_llVisited = 0;
    unsigned int m_dwHandler = 0;            // of the track being walked: it decides the sample-entry layout
    std::vector<unsigned int> m_vAncestors;  // the types of the boxes around the one being read
};

}  // namespace

bool WalkBoxTree(mmStreamReader* reader, const std::function<void(const BoxTreeNode&)>& visit) {
    if (!reader) return false;
    long long fileSize = reader->GetSize();
    if (fileSize <= 0) return false;
    TreeWalk(reader, fileSize, visit).Walk(0, fileSize, 0, -1);
    return true;
}
