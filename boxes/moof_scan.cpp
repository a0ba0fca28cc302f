// Reading a movie fragment straight from the read-ahead buffer: a file of many small
// fragments reads each one without a box object, a run array or a copy of its rows.
// What it reads and merges is what BoxMOOF::ReadData and MergeFragment make of the same
// bytes: the container loop's rules are those of BoxBase::ReadChildren, and the leaf
// fields are read by the box readers' own code over a reader that serves the buffer.
#include <algorithm>
#include <vector>

#include "boxes/box_header.h"
#include "boxes/limits.h"
#include "boxes/moof.h"
#include "io/big_endian.h"

namespace {

// The bytes of one box as the stream delivered them, read like the stream: a byte that
// did not arrive reads as 0 and leaves the position where it was; positions are the
// file's (0 for a host that cannot tell them, as the stream reader answers).
class BufferedBytes final : public mmComposedReader {
public:
    BufferedBytes(const unsigned char* data, long long arrived, long long fileOffset, bool tells, long long fileSize)
        : m_pData(data), m_llArrived(arrived), m_llFileOffset(fileOffset), m_bTells(tells), m_llFileSize(fileSize) {}

    unsigned int GetByte() override { return m_llPos < m_llArrived ? m_pData[m_llPos++] : 0; }
    unsigned int GetBe16() override { return Has(2) ? Be16At(Advance(2)) : mmComposedReader::GetBe16(); }
    unsigned int GetBe24() override { return Has(3) ? Be24At(Advance(3)) : mmComposedReader::GetBe24(); }
    unsigned int GetBe32() override { return Has(4) ? Be32At(Advance(4)) : mmComposedReader::GetBe32(); }
    unsigned long long GetBe64() override { return Has(8) ? Be64At(Advance(8)) : mmComposedReader::GetBe64(); }
    unsigned int GetLe32() override {
        if (!Has(4)) return mmComposedReader::GetLe32();
        const unsigned char* p = Advance(4);
        return static_cast<unsigned int>(p[3]) << 24 | static_cast<unsigned int>(p[2]) << 16 |
               static_cast<unsigned int>(p[1]) << 8 | p[0];
    }
    unsigned int GetData(void* buffer, unsigned int count) override {
        const long long n = std::max(0LL, std::min<long long>(count, m_llArrived - m_llPos));
        if (n > 0) std::copy(m_pData + m_llPos, m_pData + m_llPos + n, static_cast<unsigned char*>(buffer));
        m_llPos += n;
        return static_cast<unsigned int>(n);
    }
    long long GetPos() override { return m_bTells ? m_llFileOffset + m_llPos : 0; }
    long long SetPos(long long position) override {
        m_llPos = position - m_llFileOffset;
        return 0;
    }
    long long GetSize() override { return m_llFileSize; }
    long long Skip(long long count) override {
        m_llPos += count;
        return 0;
    }
    bool IsEnd() override { return m_llFileOffset + m_llPos == m_llFileSize; }

    // Moves to `offset` bytes into the box.
    void MoveTo(long long offset) { m_llPos = offset; }
    long long Offset() const { return m_llPos; }
    // The bytes at the position, and how many of `wanted` arrived.
    const unsigned char* Here() const { return m_pData + m_llPos; }
    long long ArrivedOf(long long wanted) const { return std::max(0LL, std::min(wanted, m_llArrived - m_llPos)); }

private:
    bool Has(long long bytes) const { return m_llPos >= 0 && m_llPos + bytes <= m_llArrived; }
    const unsigned char* Advance(long long bytes) {
        const unsigned char* p = m_pData + m_llPos;
        m_llPos += bytes;
        return p;
    }

    const unsigned char* m_pData;
    long long m_llArrived;
    long long m_llFileOffset;
    bool m_bTells;
    long long m_llFileSize;
    long long m_llPos = 0;
};

// The container loop of BoxBase::ReadChildren over the box's bytes from `start` on
// (`size` bytes): `child(type, headerOffset, payloadOffset, payload)` for each child,
// with a negative payload for a child smaller than its header. Returns false as soon as a child does.
template <class Child>
bool EachChild(BufferedBytes& bytes, long long start, long long size, Child child) {
    long long consumed = 0;
    int undersized = 0;
    while (size - consumed >= 8) {
        const long long room = size - consumed;
        bytes.MoveTo(start + consumed);
        BoxHeader header;
        if (!ReadBoxHeader(&bytes, room, &header)) break;
        const long long childBytes = std::max(std::min(header.size, room), 1LL);
        const long long payload = childBytes - header.headerSize;
        if (payload < 0 && ++undersized > kMaxUndersizedChildren) break;
        if (!child(header.type, start + consumed, start + consumed + header.headerSize, payload)) return false;
        consumed += childBytes;
    }
    return true;
}

// Protection boxes (pssh in the moof; senc, saiz, saio in a traf) are read by the box
// readers alone: a fragment that holds one is read as boxes.
bool HoldsProtectionBoxes(BufferedBytes& bytes, long long size) {
    bool holds = false;
    EachChild(bytes, 0, size, [&](unsigned int type, long long, long long at, long long payload) {
        if (type == FourCC("pssh")) holds = true;
        if (type == FourCC("traf") && payload > 0)
            EachChild(bytes, at, payload, [&](unsigned int inner, long long, long long, long long) {
                holds = holds || inner == FourCC("senc") || inner == FourCC("saiz") || inner == FourCC("saio");
                return !holds;
            });
        return !holds;
    });
    bytes.MoveTo(0);
    return holds;
}

}  // namespace

bool BoxMOOF::ReadAndMerge(Mp4StreamReader* reader, long long size, Mp4Context* ctx, BoxMOOV* moov,
                           std::vector<TrunRun>* runs) {
    if (!reader || size < 0) return false;
    unsigned int arrived = 0;
    const unsigned char* data = size > 0 && size <= Mp4StreamReader::kReadAheadBytes
                                    ? reader->Peek(static_cast<unsigned int>(size), &arrived)
                                    : nullptr;
    if (!data && size > 0) {
        // A large fragment, or a stream that failed: read as boxes.
        if (!ReadData(reader, size, ctx)) return false;
        MergeFragment(ctx, moov);
        return true;
    }
    const long long fileOffset = reader->GetPos();
    BufferedBytes bytes(data, arrived, fileOffset, fileOffset != 0, reader->GetSize());
    if (HoldsProtectionBoxes(bytes, size)) {
        if (!ReadData(reader, size, ctx)) return false;
        MergeFragment(ctx, moov);
        return true;
    }
    bool merging = BeginMerge(ctx, moov);
    // A child that fails says why, and where its header stands in the file (when the host
    // tells positions); the demux names the moof around it.
    auto tooSmall = [&](unsigned int type, long long headerAt) {
        if (!ctx) return false;
        const bool first = ctx->m_Problems.Refusal().Empty();
        Report(ctx, ReadFailure::kSmallerThanHeader, "the box is smaller than its own header");
        if (first) ctx->m_Problems.AttachBox(type, fileOffset != 0 ? fileOffset + headerAt : -1);
        return false;
    };

    auto readTraf = [&](long long trafHeaderAt, long long start, long long payload) {
        BoxTFHD tfhd;
        bool hasTfhd = false;
        FragmentDecodeTime decodeTime;
        runs->clear();
        const bool read = EachChild(
            bytes, start, std::max(payload, 0LL),
            [&](unsigned int type, long long headerAt, long long at, long long childPayload) {
                if (type == FourCC("tfhd")) {
                    if (childPayload < 0) return tooSmall(type, headerAt);
                    bytes.MoveTo(at);
                    hasTfhd = true;
                    return tfhd.ReadData(&bytes, childPayload, nullptr) != 0;
                }
                if (type == FourCC("tfdt")) {
                    // As BoxTRAF reads it: a time the box does not hold is none.
                    bytes.MoveTo(at);
                    BoxPayload box(&bytes, std::max(childPayload, 0LL));
                    const unsigned int version = box.GetByte();
                    box.Skip(3);
                    if (box.Left() >= (version == 1 ? 8 : 4)) {
                        decodeTime.llTime = version == 1 ? box.GetBe64() : box.GetBe32();
                        decodeTime.bPresent = true;
                    }
                    return true;
                }
                if (type == FourCC("trun")) {
                    if (childPayload < 0) return tooSmall(type, headerAt);
                    bytes.MoveTo(at);
                    BoxPayload box(&bytes, childPayload);
                    TrunRun run;
                    unsigned int declared = 0;
                    const unsigned int rows = BoxTRUN::ReadRunHeader(box, &run, &declared);
                    if (rows > 0) {
                        const unsigned int rowBytes = BoxTRUN::RowBytes(run.dwFlags);
                        const long long wanted = std::min(static_cast<long long>(rows) * rowBytes, box.BytesLeft());
                        run.pRows = bytes.Here();
                        BoxTRUN::CountArrivedRows(&run, declared,
                                                  static_cast<unsigned int>(bytes.ArrivedOf(wanted) / rowBytes));
                        if (run.nSampleCount == 0) run.pRows = nullptr;
                    }
                    runs->push_back(run);
                    return true;
                }
                return true;
            });
        if (!read) return false;
        // Where the traf's header stands in the file, for a fragment found cut.
        const long long trafAt = fileOffset != 0 ? fileOffset + trafHeaderAt : -1;
        if (merging) {
            // Fragments with IV boxes are read as boxes: this one has none.
            NoteTrackEncryption(moov, hasTfhd ? &tfhd : nullptr, SampleEncryptionBoxes(), runs->data(), runs->size());
            merging = MergeTrackFragment(ctx, moov, hasTfhd ? &tfhd : nullptr, decodeTime, runs->data(), runs->size(),
                                         trafAt);
        }
        return true;
    };

    return EachChild(bytes, 0, size, [&](unsigned int type, long long headerAt, long long at, long long payload) {
        if (type == FourCC("mfhd")) {
            if (payload < 0) return tooSmall(type, headerAt);
            if (payload >= 8) {
                bytes.MoveTo(at + 4);  // version and flags
                m_nSequence = bytes.GetBe32();
            }
            return true;
        }
        if (type == FourCC("traf")) return readTraf(headerAt, at, payload);
        return true;
    });
}
