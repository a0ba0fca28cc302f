// Holding the plug-in's media-info objects: one reference per ComPtr, given back on
// destruction, and wide strings from the getters turned into UTF-8 and freed.
#pragma once

#include <string>

#include "host/com_support.h"
#include "tools/text.h"

namespace tool {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* object) : m_p(object) {}  // takes over a reference
    ~ComPtr() {
        if (m_p) m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* operator->() const { return m_p; }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For getters that hand out a new reference through T**.
    T** Out() {
        if (m_p) m_p->Release();
        m_p = nullptr;
        return &m_p;
    }

private:
    T* m_p = nullptr;
};

// The text of a getter such as GetName(wchar_t**); empty when the getter fails.
template <typename T, typename Getter>
std::string TextOf(T* object, Getter getter) {
    wchar_t* text = nullptr;
    HRESULT result = (object->*getter)(&text);
    if (!SUCCEEDED(result) || !text) return {};
    std::string utf8 = WideToUtf8(text);
    SysFreeString(text);
    return utf8;
}

}  // namespace tool
