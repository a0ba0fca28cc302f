#include "boxes/cmov.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "boxes/box_header.h"
#include "boxes/limits.h"
#include "boxes/mp4_context.h"
#include "io/mm_buffer.h"

int BoxCMOV::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    m_pStream.reset();
    if (!reader || size < 0) return 0;
    BoxPayload payload(reader, size);
    ReadCompressedMovie(payload, context);
    return m_pStream ? 1 : 0;
}

void BoxCMOV::ReadCompressedMovie(BoxPayload& payload, Mp4Context* context) {
    BoxHeader dcom;
    if (!ReadBoxHeader(&payload, payload.Left(), &dcom) || dcom.type != FourCC("dcom")) {
        Report(context, ReadFailure::kCompressedHeader, "no dcom first");
        return;
    }
    const unsigned int method = payload.GetLe32();
    if (method != FourCC("zlib")) {
        Report(context, ReadFailure::kCompressionMethod,
               "compressed with '" + FourCCText(method) + "', only zlib is read");
        return;
    }
    payload.Skip(dcom.size - dcom.headerSize - 4);

    BoxHeader cmvd;
    if (!ReadBoxHeader(&payload, payload.Left(), &cmvd) || cmvd.type != FourCC("cmvd")) {
        Report(context, ReadFailure::kCompressedHeader, "no cmvd after the dcom");
        return;
    }
    const long long cmvdSize = cmvd.size;
    const long long cmvdHeader = cmvd.headerSize + 4;  // the box header and the inflated size
    unsigned int rawSize = payload.GetBe32();
    // A compressed box at least as large as what it inflates to is refused, and so is
    // an announced size above the limit: it is never allocated.
    if (cmvdSize < cmvdHeader || cmvdSize >= rawSize || rawSize > kMaxInflatedMovieHeader) {
        Report(context, ReadFailure::kCompressedHeader,
               "cmvd of " + GroupedNumber(cmvdSize) + " bytes announces " + GroupedNumber(rawSize) +
                   " inflated bytes, not more than it holds or above the limit");
        return;
    }
    // The limit holds for the file, not for each box: many small boxes that each inflate
    // to the limit would cost its time and memory once per box.
    const unsigned long long inflatedBefore = context ? context->m_llInflatedMovieBytes : 0;
    if (inflatedBefore + rawSize > kMaxInflatedMovieHeader) {
        Report(context, ReadFailure::kCompressedHeader, "the compressed movie headers inflate to more than the limit");
        return;
    }

    // The compressed bytes are read only as far as the cmov box reaches, and never
    // beyond what the stream still holds (a truncated file then fails to inflate).
    long long compressedBytes = std::min(cmvdSize - cmvdHeader, payload.Left());
    if (rawSize > (compressedBytes + 16) * kMaxInflateRatio) {
        Report(context, ReadFailure::kCompressedHeader,
               GroupedNumber(compressedBytes) + " compressed bytes cannot inflate to " + GroupedNumber(rawSize));
        return;
    }
    std::unique_ptr<mmBuffer> compressed = payload.ReadTable(compressedBytes, 1);
    if (context) context->m_llInflatedMovieBytes = inflatedBefore + rawSize;

    // Zeroed, so an inflated stream shorter than announced reads as zeros after its end.
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[rawSize]());
    if (!raw) return;
    // uncompress never writes more than rawSize bytes: a stream that inflates to more
    // (a zlib bomb) stops there with an error.
    uLongf rawLength = rawSize;
    int result = uncompress(raw.get(), &rawLength, compressed->m_pData.get(), static_cast<uLong>(compressed->m_nSize));
    if (result == Z_OK) {
        m_pStream = std::make_unique<mmBufReader>(std::move(raw), static_cast<int>(rawSize));
        return;
    }
    Report(context, ReadFailure::kCompressedHeader,
           "the zlib stream does not inflate (zlib error " + std::to_string(result) + ")");
}
