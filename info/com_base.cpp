#include "info/com_base.h"

namespace scombase {

CUnknown::CUnknown(IUnknown* pOuter, long* /*phr*/) : CUnknown(pOuter) {}

CUnknown::CUnknown(IUnknown* pOuter) : m_pUnknown(pOuter ? pOuter : &m_nonDelegating) {}

HRESULT CUnknown::NonDelegatingQueryInterface(const GUID& riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(&m_nonDelegating);
        NonDelegatingAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

unsigned int CUnknown::NonDelegatingAddRef() {
    // The incremented value itself, not a second read that another thread may have changed.
    unsigned int count = static_cast<unsigned int>(InterlockedIncrement(&m_cRef));
    return count > 1 ? count : 1;
}

unsigned int CUnknown::NonDelegatingRelease() {
    int remaining = InterlockedDecrement(&m_cRef);
    if (remaining == 0) {
        // References taken and dropped while the destructor runs must not delete again.
        m_cRef = 1;
        delete this;
        return 0;
    }
    unsigned int count = static_cast<unsigned int>(remaining);
    return count > 1 ? count : 1;
}

HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = pUnk;
    if (!pUnk) return E_NOINTERFACE;
    pUnk->AddRef();
    return S_OK;
}

namespace {

// The identifying IUnknown of the object behind pointer, or null.
IUnknown* IdentityOf(IUnknown* pointer) {
    IUnknown* identity = nullptr;
    if (!pointer || FAILED(pointer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))) || !identity)
        return nullptr;
    identity->Release();  // only the address is compared
    return identity;
}

}  // namespace

bool IsEqualObject(IUnknown* a, IUnknown* b) {
    if (a == b) return true;
    IUnknown* identityA = IdentityOf(a);
    if (!identityA) return false;
    IUnknown* identityB = IdentityOf(b);
    if (!identityB) return false;
    return identityA == identityB;
}

}  // namespace scombase
