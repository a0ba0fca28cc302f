// Compressed movie header: `cmov` holds a `dcom` naming the method and a `cmvd` with a
// zlib stream that inflates to a complete `moov` box. The inflated bytes are kept for the
// movie box reader, which reads them again through the same box readers.
#pragma once

#include <memory>

#include "boxes/box_base.h"

class BoxCMOV : public BoxBase {
public:
    // Inflates the `cmvd` stream. Returns 1 when a memory reader over the inflated
    // movie header was made, 0 otherwise; the reader ends at the payload end either way.
    // The context, when given, counts what the file's compressed headers announced:
    // together they stay within the inflation limit.
    int ReadData(mmStreamReader* reader, long long size, Mp4Context* context) override;

    // Reader over the inflated movie header (starting at its box header), owned by this
    // box; null until a successful read.
    mmStreamReader* GetMOOVDataStream() const { return m_pStream.get(); }
    bool HasMOOVDataStream() const { return m_pStream != nullptr; }

private:
    // Reads `dcom` and `cmvd` and inflates; returns the payload bytes consumed.
    long long ReadCompressedMovie(mmStreamReader* reader, long long size, Mp4Context* context);

    std::unique_ptr<mmBufReader> m_pStream;
};
