/// @file
/// The host's COM-support layer: result codes, the GUID type, the IUnknown declaration,
/// atomic counters and counted wide strings, with the values COM uses on non-Windows
/// platforms. Usable from C and C++: C++ gets IUnknown as an abstract class and typed
/// constants, C gets IUnknown as a struct whose lpVtbl points at the three operations
/// and the result codes as macros. Both describe the same objects in memory.
#pragma once

#ifdef __cplusplus
#include <cstdint>
#include <cstring>
#else
#include <stdint.h>
#include <string.h>
#include <wchar.h>
#endif

#define COM_SUPPORT_API __attribute__((visibility("default")))

/// A COM result code: negative values are failures.
typedef int32_t HRESULT;

/// A 16-byte interface or class identifier, laid out as in COM.
typedef struct GUID {
    uint32_t Data1;    ///< the first 8 hexadecimal digits of the text form
    uint16_t Data2;    ///< the next 4
    uint16_t Data3;    ///< the next 4
    uint8_t Data4[8];  ///< the last 16, two digits a byte
} GUID;
typedef GUID IID;    ///< an interface identifier
typedef GUID CLSID;  ///< a class identifier

#ifdef __cplusplus

constexpr HRESULT S_OK = 0;                                           ///< success
constexpr HRESULT S_FALSE = 1;                                        ///< success, with the answer no
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80000001u);      ///< not implemented
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);  ///< memory ran out
constexpr HRESULT E_INVALIDARG =
    static_cast<HRESULT>(0x80000003u);  ///< an argument out of range (an index outside a list)
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);   ///< the object has no such interface
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80000005u);       ///< a null out-pointer
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80000006u);        ///< an invalid handle
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80000007u);         ///< aborted
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80000008u);          ///< the object holds no data for the request
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80000009u);  ///< access denied
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);    ///< unexpected failure

/// True for S_OK, S_FALSE and every other non-negative code.
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
/// True for the negative codes.
inline bool FAILED(HRESULT hr) { return hr < 0; }

/// True when both identifiers hold the same 16 bytes.
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
/// IsEqualGUID.
inline bool operator==(const GUID& a, const GUID& b) { return IsEqualGUID(a, b); }
/// Not IsEqualGUID.
inline bool operator!=(const GUID& a, const GUID& b) { return !IsEqualGUID(a, b); }

/// The root of every interface: identity, and a reference count the caller holds.
struct IUnknown {
    /// Hands out the interface riid of the same object with a new reference in *ppv;
    /// E_NOINTERFACE (and *ppv null) when the object has none, E_POINTER for null ppv.
    virtual HRESULT QueryInterface(const GUID& riid, void** ppv) = 0;
    /// Takes one more reference; returns the count after it (at least 1).
    virtual unsigned int AddRef() = 0;
    /// Gives one reference back; the object is freed when the count reaches 0, which
    /// is then the result.
    virtual unsigned int Release() = 0;
};

#else  // C

#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_NOTIMPL ((HRESULT)0x80000001u)
#define E_OUTOFMEMORY ((HRESULT)0x80000002u)
#define E_INVALIDARG ((HRESULT)0x80000003u)
#define E_NOINTERFACE ((HRESULT)0x80000004u)
#define E_POINTER ((HRESULT)0x80000005u)
#define E_HANDLE ((HRESULT)0x80000006u)
#define E_ABORT ((HRESULT)0x80000007u)
#define E_FAIL ((HRESULT)0x80000008u)
#define E_ACCESSDENIED ((HRESULT)0x80000009u)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)

#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

/// Nonzero when both identifiers hold the same 16 bytes.
static inline int IsEqualGUID(const GUID* a, const GUID* b) { return memcmp(a, b, sizeof(GUID)) == 0; }

typedef struct IUnknown IUnknown;
/// The three operations every interface starts with; see the C++ form for what they do.
typedef struct IUnknownVtbl {
    HRESULT (*QueryInterface)(IUnknown* self, const GUID* riid, void** ppv);
    unsigned int (*AddRef)(IUnknown* self);
    unsigned int (*Release)(IUnknown* self);
} IUnknownVtbl;
struct IUnknown {
    const IUnknownVtbl* lpVtbl;
};

#endif  // __cplusplus

#ifdef __cplusplus
extern "C" {
#endif

/// {00000000-0000-0000-C000-000000000046}
COM_SUPPORT_API extern const IID IID_IUnknown;

/// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (hexadecimal digits in either case),
/// with or without one pair of enclosing braces, into its 32-bit, two 16-bit and eight
/// byte fields. Malformed text gives E_INVALIDARG and a zero GUID; a null GUID pointer
/// gives E_POINTER.
COM_SUPPORT_API HRESULT CLSIDFromString(const wchar_t* text, CLSID* clsid);

/// Atomic; returns the value after the change.
COM_SUPPORT_API int InterlockedIncrement(volatile int* value);
/// Atomic; returns the value after the change.
COM_SUPPORT_API int InterlockedDecrement(volatile int* value);

/// A counted copy of a zero-terminated wide text, freed with SysFreeString; null for
/// null text or when memory runs out.
COM_SUPPORT_API wchar_t* SysAllocString(const wchar_t* text);
/// A counted string of length characters copied from text (zeros when text is null),
/// with a terminator added; null when memory runs out. Freed with SysFreeString.
COM_SUPPORT_API wchar_t* SysAllocStringLen(const wchar_t* text, unsigned int length);
/// Frees a string from SysAllocString or SysAllocStringLen; null is ignored.
COM_SUPPORT_API void SysFreeString(wchar_t* text);
/// Characters in a string from SysAllocString, without the terminator; 0 for null.
COM_SUPPORT_API unsigned int SysStringLen(const wchar_t* text);

#ifdef __cplusplus
}  // extern "C"
#endif
