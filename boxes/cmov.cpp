#include "boxes/cmov.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <utility>

#include "boxes/limits.h"
#include "boxes/mp4_context.h"
#include "io/mm_buffer.h"

int BoxCMOV::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    m_pStream.reset();
    if (!reader || size < 0) return 0;
    long long consumed = ReadCompressedMovie(reader, size, context);
    reader->Skip(size - consumed);
    return m_pStream ? 1 : 0;
}

long long BoxCMOV::ReadCompressedMovie(mmStreamReader* reader, long long size, Mp4Context* context) {
    long long dcomSize = reader->GetBe32();
    if (reader->GetLe32() != FourCC("dcom")) return 8;
    if (reader->GetLe32() != FourCC("zlib")) return 12;
    reader->Skip(dcomSize - 12);
    long long consumed = dcomSize;

    long long cmvdSize = reader->GetBe32();
    if (cmvdSize == 0) cmvdSize = size - consumed;
    unsigned int type = reader->GetLe32();
    consumed += 8;
    if (type != FourCC("cmvd")) return consumed;
    unsigned int rawSize = reader->GetBe32();
    consumed += 4;
    // A compressed box at least as large as what it inflates to is refused, and so is
    // an announced size above the limit: it is never allocated.
    if (cmvdSize < 12 || cmvdSize >= rawSize || rawSize > kMaxInflatedMovieHeader) return consumed;
    // The limit holds for the file, not for each box: many small boxes that each inflate
    // to the limit would cost its time and memory once per box.
    const unsigned long long inflatedBefore = context ? context->m_llInflatedMovieBytes : 0;
    if (inflatedBefore + rawSize > kMaxInflatedMovieHeader) return consumed;

    // The compressed bytes are read only as far as the cmov box reaches, and never
    // beyond what the stream still holds (a truncated file then fails to inflate).
    long long compressedBytes = std::min(cmvdSize - 12, size - consumed);
    if (rawSize > (compressedBytes + 16) * kMaxInflateRatio) return consumed;
    std::unique_ptr<mmBuffer> compressed(ReadTableBytes(reader, compressedBytes, 1));
    consumed += compressed->m_nSize;
    if (context) context->m_llInflatedMovieBytes = inflatedBefore + rawSize;

    // Zeroed, so an inflated stream shorter than announced reads as zeros after its end.
    std::unique_ptr<unsigned char[]> raw(new (std::nothrow) unsigned char[rawSize]());
    if (!raw) return consumed;
    // uncompress never writes more than rawSize bytes: a stream that inflates to more
    // (a zlib bomb) stops there with an error.
    uLongf rawLength = rawSize;
    int result = uncompress(raw.get(), &rawLength, compressed->m_pData, static_cast<uLong>(compressed->m_nSize));
    if (result == Z_OK) m_pStream = std::make_unique<mmBufReader>(std::move(raw), static_cast<int>(rawSize));
    return consumed;
}
