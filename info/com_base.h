// A small COM-style object framework: the reference-counted base with its
// non-delegating unknown, interface hand-out helpers, the reference-holding list behind
// the collection interfaces, and the interface identifiers parsed once from their text.
#pragma once

#include <utility>
#include <vector>

#include "host/com_support.h"

struct IStreamInfo;
struct IStreamInfoSrc;
struct ISubPicStreamInfo;
struct ISubPicStreamInfos;
struct IStreamInfos;
struct IProgramInfo;
struct IProgramInfos;
struct IMediaInfo;
struct IMetaDataInfo;

namespace scombase {

struct INonDelegatingUnknown {
    virtual HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) = 0;
    virtual unsigned int NonDelegatingAddRef() = 0;
    virtual unsigned int NonDelegatingRelease() = 0;
};

// Base of every object. Born with no references; the creator takes the first one. The
// delegating operations of the interface parts forward to GetOwner(): the outer unknown
// when aggregated, else the object's own non-delegating unknown.
class CUnknown : public INonDelegatingUnknown {
public:
    CUnknown(IUnknown* pOuter, long* phr);
    explicit CUnknown(IUnknown* pOuter);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override;
    unsigned int NonDelegatingAddRef() override;
    unsigned int NonDelegatingRelease() override;
    virtual ~CUnknown() = default;

protected:
    IUnknown* GetOwner() const { return m_pUnknown; }

private:
    // The object's identity as an IUnknown: a real IUnknown whose operations are the
    // non-delegating ones, so no object is ever called through a type it is not.
    class NonDelegatingPart final : public IUnknown {
    public:
        explicit NonDelegatingPart(CUnknown* owner) : m_pOwner(owner) {}
        HRESULT QueryInterface(const GUID& riid, void** ppv) override {
            return m_pOwner->NonDelegatingQueryInterface(riid, ppv);
        }
        unsigned int AddRef() override { return m_pOwner->NonDelegatingAddRef(); }
        unsigned int Release() override { return m_pOwner->NonDelegatingRelease(); }

    private:
        CUnknown* m_pOwner;
    };

    IUnknown* m_pUnknown;
    int m_cRef = 0;  // changed only through InterlockedIncrement/InterlockedDecrement
    NonDelegatingPart m_nonDelegating{this};
};

// The three IUnknown operations of a class's interface parts, all forwarding to the
// owner. Every class with interface parts of its own puts this in its body.
#define SCOMBASE_DELEGATING_IUNKNOWN                                                                                \
    HRESULT QueryInterface(const GUID& riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
    unsigned int AddRef() override { return GetOwner()->AddRef(); }                                                 \
    unsigned int Release() override { return GetOwner()->Release(); }

// Hands out pUnk with one new reference.
HRESULT GetInterface(IUnknown* pUnk, void** ppv);

// True when both pointers lead to one object (the same identifying IUnknown).
bool IsEqualObject(IUnknown* a, IUnknown* b);

// The text of each interface's identifier, one specialisation per interface.
template <class I>
const wchar_t* InterfaceIdText();

template <>
inline const wchar_t* InterfaceIdText<IStreamInfo>() {
    return L"58FE100C-DCD4-49db-9930-326174CC0ECC";
}
template <>
inline const wchar_t* InterfaceIdText<IStreamInfoSrc>() {
    return L"A9AF814A-6F97-4a81-9453-4070EEC761BB";
}
template <>
inline const wchar_t* InterfaceIdText<ISubPicStreamInfo>() {
    return L"FB73C029-B0BD-4cbb-A0CE-971E64D4BDD4";
}
template <>
inline const wchar_t* InterfaceIdText<ISubPicStreamInfos>() {
    return L"4291F08A-95C4-45c3-AF5B-1CC55A3F2CF7";
}
template <>
inline const wchar_t* InterfaceIdText<IStreamInfos>() {
    return L"5DD650C8-40A3-4d0d-B460-0BA5804A1AAD";
}
template <>
inline const wchar_t* InterfaceIdText<IProgramInfo>() {
    return L"F5FA588B-55AF-4fa9-8913-323CFF39C231";
}
template <>
inline const wchar_t* InterfaceIdText<IProgramInfos>() {
    return L"E04C85FD-D887-4716-8D7A-D18A17CE60EC";
}
template <>
inline const wchar_t* InterfaceIdText<IMediaInfo>() {
    return L"10CA4A98-A525-42a5-9282-DD64406261B2";
}
template <>
inline const wchar_t* InterfaceIdText<IMetaDataInfo>() {
    return L"80DEF872-887D-4426-B31B-771011CF3427";
}

template <class I>
struct uuidof_class {
    static GUID get_guid() {
        // Function-static initialisation parses exactly once, even on concurrent first calls.
        static const bool parsed = (CLSIDFromString(InterfaceIdText<I>(), &s_guid), true);
        (void)parsed;
        return s_guid;
    }
    inline static GUID s_guid{};
};

// Holds one reference per item and answers the collection interface IList
// (GetCount, GetItem). Items are kept in the order they were added.
template <class Item, class IItem, class IList>
class CUnknownList : public CUnknown, public IList {
public:
    CUnknownList() : CUnknown(nullptr) {}
    ~CUnknownList() override { Clear(); }

    HRESULT NonDelegatingQueryInterface(const GUID& riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == uuidof_class<IList>::get_guid()) return GetInterface(static_cast<IList*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }

    SCOMBASE_DELEGATING_IUNKNOWN

    int GetCount() override { return static_cast<int>(m_vItems.size()); }

    // An index outside the list gives E_INVALIDARG and a null item.
    HRESULT GetItem(int index, IItem** ppItem) override {
        if (!ppItem) return E_POINTER;
        if (index < 0 || index >= GetCount()) {
            *ppItem = nullptr;
            return E_INVALIDARG;
        }
        IItem* item = static_cast<IItem*>(m_vItems[static_cast<size_t>(index)]);
        *ppItem = item;
        item->AddRef();
        return S_OK;
    }

    // Appends item and takes a reference to it; returns the index it got, or -1 for a
    // null item, which is not kept.
    int Add(Item* item) {
        if (!item) return -1;
        int index = GetCount();
        m_vItems.push_back(item);
        static_cast<IItem*>(item)->AddRef();
        return index;
    }

    // Drops every reference, the last item first.
    HRESULT Clear() {
        std::vector<Item*> items;
        items.swap(m_vItems);
        for (auto it = items.rbegin(); it != items.rend(); ++it)
            if (*it) static_cast<IItem*>(*it)->Release();
        return S_OK;
    }

private:
    std::vector<Item*> m_vItems;
};

}  // namespace scombase
