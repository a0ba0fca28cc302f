#include "boxes/hdlr.h"

#include <algorithm>
#include <cstring>
#include <vector>

BoxHDLR::~BoxHDLR() { delete[] m_pName; }

int BoxHDLR::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 4) return 0;

    reader->Skip(4);    // version, flags
    reader->GetLe32();  // component type, not used
    m_dwHandlerType = reader->GetLe32();
    reader->Skip(12);   // reserved
    long long consumed = 24;

    // The name is either a counted string (QuickTime) or a plain string running to the
    // end of the payload whose first byte is the one just read.
    delete[] m_pName;
    m_pName = nullptr;
    long long count = reader->GetByte();
    consumed += 1;
    long long length;
    if (size - 25 == count) {
        length = count;
    } else {
        reader->Skip(-1);
        consumed -= 1;
        length = std::max(0LL, size - 24);
    }
    // The payload length is only claimed: never allocate more than the stream still holds.
    long long streamSize = reader->GetSize();
    if (streamSize > 0) length = std::min(length, std::max(0LL, streamSize - reader->GetPos()));
    length = std::min(length, 0x7FFFFFFFLL);

    std::vector<unsigned char> name = ReadUpTo(reader, length);
    m_pName = new unsigned char[name.size() + 1]();
    if (!name.empty()) std::memcpy(m_pName, name.data(), name.size());
    consumed += static_cast<long long>(name.size());
    // Lands on the payload end also when the payload is shorter than the fixed fields.
    reader->Skip(size - consumed);

    Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr;
    if (track) {
        track->m_dwHandler = m_dwHandlerType;
        track->m_szHandlerName.assign(name.begin(), std::find(name.begin(), name.end(), 0));
    }
    return 1;
}
