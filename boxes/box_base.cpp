#include "boxes/box_base.h"

#include <algorithm>
#include <string>
#include <utility>

#include "boxes/box_header.h"
#include "boxes/limits.h"
#include "io/fourcc.h"

BoxBase::SAMPLE::SAMPLE(int size) {
    if (size > 0) {
        m_nBufferSize = (size + 32) & ~15;
        // Left unfilled: pages of a buffer as large as the largest block are only
        // touched when written.
        m_pBuffer.reset(new unsigned char[static_cast<size_t>(m_nBufferSize) + 32]);
    }
}

int BoxBase::ReadData(mmStreamReader* reader, long long size, Mp4Context*) {
    if (reader) BoxPayload(reader, size).SkipRest();
    return 1;
}

namespace {
bool InflatedHeader(const Mp4Context* context) { return context && context->m_nInflatedDepth > 0; }
}  // namespace

int BoxBase::Report(Mp4Context* context, ReadFailure failure, std::string text) {
    if (context) return context->m_Problems.Report(failure, std::move(text));
    return ReadProblems().Report(failure, std::move(text));
}

int BoxBase::ReportNoFields(Mp4Context* context, long long size, const std::string& what) {
    const std::string held = size < 0 ? "is smaller than its own header" : "holds " + GroupedNumber(size) + " bytes";
    Report(context, ReadFailure::kTooShort, held + ", too few for " + what);
    return 0;
}

void BoxBase::ReportClaim(Mp4Context* context, unsigned long long declared, unsigned long long held,
                          const std::string& rows) {
    if (held >= declared) return;
    Report(context, ReadFailure::kTableClaimsMore,
           "claims " + GroupedNumber(static_cast<long long>(declared)) + " " + rows + ", the box holds " +
               GroupedNumber(static_cast<long long>(held)));
}

void BoxBase::ReportNoCount(Mp4Context* context, const BoxPayload& payload, long long size) {
    if (!payload.OverRead()) return;
    Report(context, ReadFailure::kTableCut,
           "holds " + GroupedNumber(size) + " bytes, too few for its count: it lists nothing");
}

BoxBase::ChildResult BoxBase::ReadChild(unsigned int, mmStreamReader*, long long, Mp4Context*) { return kChildSkipped; }

int BoxBase::ReadChildren(mmStreamReader* reader, long long size, Mp4Context* context) {
    BoxPayload payload(reader, size);
    long long consumed = 0;
    bool ok = true;
    // Each header is read at the container's start plus the sizes so far. A stream does
    // not move when it is read at its end, so a small child there would otherwise be
    // met again and again. A host that cannot tell positions reports 0, which no
    // payload starts at: then the reader just moves on from each child.
    const long long start = payload.Start();
    int undersized = 0;
    // Bytes too few for a child header are not read: they would lie outside the box.
    while (ok && payload.Left() >= 8) {
        if (start > 0 && consumed > 0) payload.SetPos(start + consumed);
        // A stream that cannot tell positions (and the inflated movie header, whose
        // positions are not the file's) names no offsets.
        const long long childOffset = start > 0 && !InflatedHeader(context) ? start + consumed : -1;
        BoxHeader child;
        // A header cut by the container's end holds no child.
        if (!ReadBoxHeader(&payload, size - consumed, &child)) break;
        // A child never reaches past its container: one that claims more is read only
        // as far as the container goes, and the loop ends with it.
        // A 64-bit size of 0 still moves the loop on by a byte.
        const long long childBytes = std::max(std::min(child.size, size - consumed), 1LL);
        long long childPayload = childBytes - child.headerSize;
        // A child smaller than its own header is stepped over backwards, one byte of the
        // container at the least. No real file has such children; a stream that fails
        // its seeks could serve them for every byte of a huge claimed size.
        if (childPayload < 0 && ++undersized > kMaxUndersizedChildren) break;
        {
            BoxPayload childBox(&payload, childPayload);
            m_pChildUuid = child.type == FourCC("uuid") ? child.uuid : nullptr;
            const ChildResult result = ReadChild(child.type, &childBox, childPayload, context);
            m_pChildUuid = nullptr;
            if (result == kChildFailed) {
                ok = false;
                if (childBox.OverRead())
                    Report(context, ReadFailure::kBoxCut,
                           "the box ends inside its fields, " + std::to_string(childBox.OverReadAt()) +
                               " bytes into its payload");
                else
                    Report(context, ReadFailure::kBoxUnread, "does not read");
            }
        }
        if (context)
            context->m_Problems.AttachBox(
                child.type, childOffset);  // the child's payload ends where the child does, whatever its reader read
        // A declared size below the header steps back over part of it: the next header
        // is read at the child's start plus that size.
        if (childPayload < 0) payload.Skip(childPayload);
        consumed += childBytes;
    }
    return ok ? 1 : 0;
}
