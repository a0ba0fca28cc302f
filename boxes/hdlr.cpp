#include "boxes/hdlr.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "boxes/limits.h"

int BoxHDLR::ReadData(mmStreamReader* reader, long long size, Mp4Context* context) {
    if (!reader || size < 4) return 0;
    BoxPayload payload(reader, size);

    payload.Skip(4);    // version, flags
    payload.GetLe32();  // component type, not used
    m_dwHandlerType = payload.GetLe32();
    payload.Skip(12);  // reserved

    // The name is either a counted string (QuickTime) or a plain string running to the
    // end of the payload whose first byte is the one just read.
    const long long nameBytes = payload.Left();
    long long count = payload.GetByte();
    long long length = count;
    if (size - 25 != count) {
        if (nameBytes > 0) payload.Skip(-1);
        length = nameBytes;
    }
    length = std::min(length, 0x7FFFFFFFLL);
    if (context) length = context->KeepBytes(length);
    std::vector<unsigned char> name = payload.BlockUpTo(length);
    m_pName = std::make_unique<unsigned char[]>(name.size() + 1);
    if (!name.empty()) std::memcpy(m_pName.get(), name.data(), name.size());

    const auto shown = name.begin() + static_cast<long>(std::min(name.size(), kMaxHandlerNameKept));
    m_szName.assign(name.begin(), std::find(name.begin(), shown, 0));
    // The sample descriptions below read the handler while they are read.
    if (Mp4Context::TRACK* track = context ? context->GetCurrentTrack() : nullptr) track->m_dwHandler = m_dwHandlerType;
    return 1;
}
