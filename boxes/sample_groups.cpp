/*
 * Reads four boxes that describe samples into plain vectors and fields, in file order. The three
 * table readers cut their row count to what the payload and the context allow, store the rows and
 * report the number stored to the context; cslg is five fixed fields. A null reader or a negative
 * size returns 0 before a member changes, while a table shorter than its count is still accepted.
 */
#include "boxes/sample_groups.h"

#include <algorithm>

namespace {

// A count from the file, cut to the rows the payload holds and the file's keep budget.
unsigned int RowsToKeep(unsigned int declared, BoxPayload& payload, unsigned int rowBytes, Mp4Context* ctx) {
    unsigned int rows = RowsThatFit(declared, payload.Left(), rowBytes);
    if (ctx) rows = ctx->RowsTheFileHolds(rows);
    return rows;
}

// Bytes of one description of a grouping type when the box does not say.
unsigned int DescriptionBytes(unsigned int type) { return type == kGroupRoll || type == kGroupPreRoll ? 2 : 1; }

}  // namespace

bool IsReadGroupingType(unsigned int type) {
    return type == kGroupRandomAccess || type == kGroupRoll || type == kGroupSync || type == kGroupPreRoll;
}

int BoxSDTP::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    payload.Skip(4);  // version and flags
    // No count of its own: a byte per sample, as many as the box holds.
    const long long left = payload.Left();
    // The cap keeps the 64-bit byte count within range of the cast.
    unsigned int rows = static_cast<unsigned int>(std::min<long long>(left, 0x7FFFFFFF));
    if (ctx) rows = ctx->RowsTheFileHolds(rows);
    m_vFlags = payload.BlockUpTo(rows);
    if (ctx) ctx->KeepRows(m_vFlags.size());
    return 1;
}

int BoxSBGP::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    const unsigned int version = payload.GetByte();
    payload.Skip(3);
    // Read little-endian, unlike the counts, so that the first character lands in the lowest byte
    // and the value compares with the kGroup constants.
    m_dwGroupingType = payload.GetLe32();
    if (version == 1) payload.GetBe32();  // grouping_type_parameter
    const unsigned int rows = RowsToKeep(payload.GetBe32(), payload, 8, ctx);
    m_vRows.clear();
    m_vRows.reserve(rows);
    for (unsigned int i = 0; i < rows; ++i) {
        const unsigned int count = payload.GetBe32();
        m_vRows.push_back({count, payload.GetBe32()});
    }
    if (ctx) ctx->KeepRows(m_vRows.size());
    return 1;
}

int BoxSGPD::ReadData(mmStreamReader* reader, long long size, Mp4Context* ctx) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    const unsigned int version = payload.GetByte();
    payload.Skip(3);
    m_dwGroupingType = payload.GetLe32();
    m_vEntries.clear();
    if (!IsReadGroupingType(m_dwGroupingType)) return 1;  // described, but not read here
    unsigned int defaultLength = 0;
    if (version == 1) defaultLength = payload.GetBe32();
    if (version >= 2) payload.GetBe32();  // default_sample_description_index
    const unsigned int declared = payload.GetBe32();
    // Each description takes at least a byte (and its length field, when listed).
    const bool listedLengths = version == 1 && defaultLength == 0;
    // A row with a listed length takes at least 4 + 1 bytes, other rows at least 1. That bound is
    // loose for longer descriptions, so the loop also stops when the payload runs out.
    const unsigned int rows = RowsToKeep(declared, payload, listedLengths ? 5 : 1, ctx);
    m_vEntries.reserve(rows);
    for (unsigned int i = 0; i < rows && payload.Left() > 0; ++i) {
        long long length =
            version == 1 ? (listedLengths ? payload.GetBe32() : defaultLength) : DescriptionBytes(m_dwGroupingType);
        length = std::min(length, payload.Left());
        BoxPayload entry(&payload, length);
        Entry out;
        if (m_dwGroupingType == kGroupRoll || m_dwGroupingType == kGroupPreRoll) {
            // The distance is signed: 0xFFFF has to come out as -1, not as 65535.
            out.nRollDistance = static_cast<short>(entry.GetBe16());
        } else if (m_dwGroupingType == kGroupRandomAccess) {
            // The top bit says whether the number is known and the other seven hold it: 0x83 gives
            // known and 3.
            const unsigned int byte = entry.GetByte();
            out.bLeadingKnown = (byte & 0x80) != 0;
            out.nLeading = byte & 0x7F;
        } else {
            out.nNalType = entry.GetByte() & 0x3F;
        }
        m_vEntries.push_back(out);
    }
    if (ctx) ctx->KeepRows(m_vEntries.size());
    return 1;
}

int BoxCSLG::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    const unsigned int version = payload.GetByte();
    payload.Skip(3);
    // Version 1 stores 64-bit fields, other versions 32-bit ones widened with their sign, so
    // 0xFFFFFF00 becomes -256. Each call reads on in the payload, so the five calls below must
    // keep the file's order.
    auto field = [&]() -> long long {
        if (version == 1) return static_cast<long long>(payload.GetBe64());
        return static_cast<int>(payload.GetBe32());
    };
    m_llShift = field();
    m_llLeastDelta = field();
    m_llGreatestDelta = field();
    m_llStart = field();
    m_llEnd = field();
    return 1;
}
