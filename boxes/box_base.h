// Base of every box reader, and the container loop that every container shares.
//
// A reader is called as ReadData(reader, payloadLength, context) with the reader at the
// first payload byte; it returns nonzero for success. It reads through a BoxPayload over
// the reader and the length, which keeps it inside the payload and leaves the reader at
// the payload's end. Containers get this for free from ReadChildren: they only say, in
// ReadChild, what to do with each child type.
#pragma once

#include <memory>
#include <vector>

#include "boxes/box_payload.h"
#include "boxes/mp4_context.h"
#include "io/fourcc.h"
#include "io/mm_stream_reader.h"

class BoxBase {
public:
    // One sample handed out by the sample-table walk. The buffer belongs to the record
    // that allocated it: a copy carries the sample's fields only, and a record assigned
    // to keeps its own buffer.
    struct SAMPLE {
        explicit SAMPLE(int size);
        SAMPLE(const SAMPLE& other) { *this = other; }
        SAMPLE& operator=(const SAMPLE& other) {
            m_bVideo = other.m_bVideo;
            m_dwCodec = other.m_dwCodec;
            m_nSize = other.m_nSize;
            m_nDuration = other.m_nDuration;
            m_nTimescale = other.m_nTimescale;
            m_nTrackID = other.m_nTrackID;
            m_llOffset = other.m_llOffset;
            m_llTime = other.m_llTime;
            m_nSample = other.m_nSample;
            return *this;
        }
        int m_bVideo = 0;
        unsigned int m_dwCodec = 0;
        std::unique_ptr<unsigned char[]> m_pBuffer;
        int m_nBufferSize = 0;
        int m_nSize = 0;
        int m_nDuration = 0;   // media timescale
        int m_nTimescale = 0;  // the track's media timescale
        int m_nTrackID = 0;
        long long m_llOffset = 0;  // file offset of the first byte
        long long m_llTime = 0;    // presentation time after the edit list, media timescale
        int m_nSample = 0;         // its number in the track, from 0 in decode order
    };

    virtual ~BoxBase() = default;
    // Default: the payload is skipped.
    virtual int ReadData(mmStreamReader* reader, long long size, Mp4Context* context);

protected:
    enum ChildResult { kChildSkipped, kChildRead, kChildFailed };

    // Called by ReadChildren for each child, with the reader at the child's payload.
    // A container returns kChildSkipped for types it does not know (the loop then
    // skips the payload), kChildRead or kChildFailed after reading one.
    virtual ChildResult ReadChild(unsigned int type, mmStreamReader* reader, long long payload, Mp4Context* context);

    // The container loop. Reads child headers (ReadBoxHeader: 32- or 64-bit size, size
    // 0 = rest of the payload, uuid), hands each to ReadChild as a payload cut to what the container has left,
    // advances by the child's size and finally moves the reader to the end of the
    // payload. Returns 1 unless a child failed.
    int ReadChildren(mmStreamReader* reader, long long size, Mp4Context* context);
    // During ReadChild of a uuid child: its extended type (16 bytes); null otherwise.
    const unsigned char* ChildUuid() const { return m_pChildUuid; }

    static ChildResult Status(int readResult) { return readResult ? kChildRead : kChildFailed; }
    // Notes why the box fails (or what it lacks) in the context, when there is one.
    // Returns what the reader returns: 0 when the failure refuses the file, else 1.
    static int Report(Mp4Context* context, ReadFailure failure, std::string text);
    // A box whose payload (`size`, negative when the box is smaller than its own header)
    // has no room for the fields of `what`: "holds 0 bytes, too few for a sample-size
    // table". Returns 0.
    static int ReportNoFields(Mp4Context* context, long long size, const std::string& what);
    // A table that declares `declared` rows of which its box holds `held`: "claims
    // 4,294,967,295 samples, the box holds 12". The rows there are read.
    static void ReportClaim(Mp4Context* context, unsigned long long declared, unsigned long long held,
                            const std::string& rows);
    // A table whose header fields, read through `payload` of `size` bytes, ran past
    // its end: "holds 4 bytes, too few for its count: it lists nothing".
    static void ReportNoCount(Mp4Context* context, const BoxPayload& payload, long long size);

private:
    const unsigned char* m_pChildUuid = nullptr;
};
