/*
 * Walks the child boxes of a free-form metadata item and parses the gapless playback text such an
 * item can hold. ReadFreeFormItem gathers the texts and the value, and ParseITunSMPB turns a text
 * into sample counts. Both write to the caller's result only on success, so a failed call leaves
 * it as it was.
 */
#include "boxes/itunsmpb.h"

#include <sstream>

#include "io/big_endian.h"
#include "io/fourcc.h"

namespace {

const size_t kFullBoxHeader = 8 + 4;
const size_t kDataHeader = 8 + 4 + 4;  // size, type, type indicator, locale

}  // namespace

bool ReadFreeFormItem(const std::vector<unsigned char>& payload, FreeFormItem* out) {
    FreeFormItem item;
    bool named = false, valued = false;
    for (size_t at = 0; at + 8 <= payload.size();) {
        size_t size = Be32At(&payload[at]);
        // A size below 8 would not carry the walk past this header, and 0 would repeat it forever.
        // Boxes read before the bad one still count.
        if (size < 8 || size > payload.size() - at) break;
        unsigned int type = FourCCBytes(payload[at + 4], payload[at + 5], payload[at + 6], payload[at + 7]);
        const char* body = reinterpret_cast<const char*>(&payload[at]);
        if (type == FourCC("mean") && size >= kFullBoxHeader) {
            item.szMean.assign(body + kFullBoxHeader, size - kFullBoxHeader);
        } else if (type == FourCC("name") && size >= kFullBoxHeader) {
            item.szName.assign(body + kFullBoxHeader, size - kFullBoxHeader);
            named = true;
        } else if (type == FourCC("data") && size >= kDataHeader && !valued) {
            // The first data box wins, whereas a later mean or name replaces the earlier one.
            item.vValue.assign(payload.begin() + static_cast<long>(at + kDataHeader),
                               payload.begin() + static_cast<long>(at + size));
            valued = true;
        }
        at += size;
    }
    // A mean box is not required; without one szMean stays empty.
    if (!named || !valued) return false;
    *out = std::move(item);
    return true;
}

bool ParseITunSMPB(const std::string& text, GaplessInfo* out) {
    std::istringstream words(text);
    unsigned long long values[4] = {};
    for (unsigned long long& value : values) {
        std::string word;
        // Sixteen digits fill 64 bits exactly, so stoull cannot overflow and throw. The digit
        // check also refuses signs and a 0x prefix.
        if (!(words >> word) || word.size() > 16 ||
            word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        value = std::stoull(word, nullptr, 16);
    }
    // The first word must parse but is otherwise ignored. The limits keep the signed results from
    // turning negative, as -1 means unknown. Words 0, 840, 1CA give priming 2112 and padding 458.
    if (values[1] > 0x7FFFFFFF || values[2] > 0x7FFFFFFF || values[3] > 0x7FFFFFFFFFFFFFFFULL) return false;
    out->llPriming = static_cast<long long>(values[1]);
    out->llPadding = static_cast<long long>(values[2]);
    out->llSamples = static_cast<long long>(values[3]);
    return true;
}
