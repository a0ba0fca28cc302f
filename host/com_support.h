// The host's COM-support layer: result codes, the GUID type, the IUnknown declaration,
// atomic counters and counted wide strings, with the values COM uses on non-Windows
// platforms.
#pragma once

#include <cstdint>
#include <cstring>

#define COM_SUPPORT_API __attribute__((visibility("default")))

typedef int32_t HRESULT;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80000001u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80000003u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80000005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80000006u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80000007u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80000008u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80000009u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
typedef GUID CLSID;

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGUID(a, b); }

struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& riid, void** ppv) = 0;
    virtual unsigned int AddRef() = 0;
    virtual unsigned int Release() = 0;
};

extern "C" {

// {00000000-0000-0000-C000-000000000046}
COM_SUPPORT_API extern const IID IID_IUnknown;

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hexadecimal digits in either case),
// with or without one pair of enclosing braces, into its 32-bit, two 16-bit and eight
// byte fields. Malformed text gives E_INVALIDARG and a zero GUID; a null GUID pointer
// gives E_POINTER.
COM_SUPPORT_API HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid);

// Atomic; each returns the value after the change.
COM_SUPPORT_API int InterlockedIncrement(volatile int* value);
COM_SUPPORT_API int InterlockedDecrement(volatile int* value);

// Counted wide strings, freed with SysFreeString. SysAllocString(null) gives null;
// SysAllocStringLen copies length characters (or zeros when text is null) and adds a
// terminator. Both give null when memory runs out.
COM_SUPPORT_API wchar_t* SysAllocString(const wchar_t* text);
COM_SUPPORT_API wchar_t* SysAllocStringLen(const wchar_t* text, unsigned int length);
COM_SUPPORT_API void SysFreeString(wchar_t* text);
// Characters in a string from SysAllocString, without the terminator; 0 for null.
COM_SUPPORT_API unsigned int SysStringLen(const wchar_t* text);

}  // extern "C"
