/*
 * Parses the text form of identifiers, changes counters atomically and allocates wide strings that
 * carry their own length. CLSIDFromString checks the text through ParseGuid, ReadHex and HexValue
 * and copies the result out only when all of it was good. A string pointer addresses the
 * characters, just past a header at the start of the malloc block, so the functions that allocate,
 * free and measure strings must agree on StringHeader.
 */
#include "host/com_support.h"

#include <cstdlib>
#include <cwchar>

extern "C" const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads digits hexadecimal digits from text; false at the first that is not one.
bool ReadHex(const wchar_t* text, int digits, uint32_t* value) {
    uint32_t result = 0;
    for (int i = 0; i < digits; ++i) {
        int v = HexValue(text[i]);
        if (v < 0) return false;
        // Eight digits fill the 32 bits exactly, so callers must not ask for more; the digits 1F
        // take result from 0 to 1 to 0x1F.
        result = (result << 4) | static_cast<uint32_t>(v);
    }
    *value = result;
    return true;
}

constexpr size_t kGuidTextLength = 36;  // 8-4-4-4-12 digits and four hyphens

bool ParseGuid(const wchar_t* text, GUID* out) {
    size_t length = std::wcslen(text);
    if (length == kGuidTextLength + 2) {
        if (text[0] != L'{' || text[length - 1] != L'}') return false;
        // Skipping the brace puts the digits at the same offsets in both forms, so the checks
        // below serve either.
        ++text;
    } else if (length != kGuidTextLength) {
        return false;
    }
    if (text[8] != L'-' || text[13] != L'-' || text[18] != L'-' || text[23] != L'-') return false;
    uint32_t data1, data2, data3, pair;
    if (!ReadHex(text, 8, &data1) || !ReadHex(text + 9, 4, &data2) || !ReadHex(text + 14, 4, &data3) ||
        !ReadHex(text + 19, 4, &pair))
        return false;
    uint8_t last[6];
    for (int i = 0; i < 6; ++i) {
        uint32_t byte;
        if (!ReadHex(text + 24 + 2 * i, 2, &byte)) return false;
        last[i] = static_cast<uint8_t>(byte);
    }
    out->Data1 = data1;
    out->Data2 = static_cast<uint16_t>(data2);
    out->Data3 = static_cast<uint16_t>(data3);
    // The fourth group is stored as two bytes in text order, not as a 16-bit number: C000 gives
    // 0xC0, then 0x00.
    out->Data4[0] = static_cast<uint8_t>(pair >> 8);
    out->Data4[1] = static_cast<uint8_t>(pair);
    std::memcpy(&out->Data4[2], last, sizeof(last));
    return true;
}

// A counted string: the byte length of the text sits just before its first character.
struct StringHeader {
    uint32_t nBytes;
};
static_assert(sizeof(StringHeader) % alignof(wchar_t) == 0, "text after the header stays aligned");

StringHeader* HeaderOf(const wchar_t* text) {
    return reinterpret_cast<StringHeader*>(const_cast<char*>(reinterpret_cast<const char*>(text)) -
                                           sizeof(StringHeader));
}

}  // namespace

extern "C" HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    // Cleared before the text is looked at, so null and malformed text both leave zeros.
    std::memset(clsid, 0, sizeof(*clsid));
    if (!text) return E_INVALIDARG;
    GUID parsed;
    if (!ParseGuid(text, &parsed)) return E_INVALIDARG;
    *clsid = parsed;
    return S_OK;
}

extern "C" int InterlockedIncrement(volatile int* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }

extern "C" int InterlockedDecrement(volatile int* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }

extern "C" wchar_t* SysAllocString(const wchar_t* text) {
    if (!text) return nullptr;
    size_t length = std::wcslen(text);
    if (length > UINT32_MAX) return nullptr;
    return SysAllocStringLen(text, static_cast<unsigned int>(length));
}

extern "C" wchar_t* SysAllocStringLen(const wchar_t* text, unsigned int length) {
    // The byte length must fit the 32-bit header.
    if (length > (UINT32_MAX - sizeof(StringHeader)) / sizeof(wchar_t) - 1) return nullptr;
    // With a four-byte wchar_t the longest accepted length is 1073741821, which makes 4294967284
    // bytes; header and terminator still keep the block's size within 32 bits.
    size_t bytes = static_cast<size_t>(length) * sizeof(wchar_t);
    void* block = std::malloc(sizeof(StringHeader) + bytes + sizeof(wchar_t));
    if (!block) return nullptr;
    StringHeader* header = static_cast<StringHeader*>(block);
    header->nBytes = static_cast<uint32_t>(bytes);
    wchar_t* chars = reinterpret_cast<wchar_t*>(header + 1);
    if (text)
        std::memcpy(chars, text, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[length] = L'\0';
    return chars;
}

extern "C" void SysFreeString(wchar_t* text) {
    // free needs the address malloc returned, which lies before the text, so a pointer into the
    // middle of a string must not come here.
    if (text) std::free(HeaderOf(text));
}

extern "C" unsigned int SysStringLen(const wchar_t* text) {
    // Taken from the header, so zeros inside the text count as characters, unlike with wcslen.
    return text ? static_cast<unsigned int>(HeaderOf(text)->nBytes / sizeof(wchar_t)) : 0;
}
