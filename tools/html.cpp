/*
 * Builds HTML as plain strings: the setters append to an element's attributes or content, and
 * Html() joins the two into a tag when asked. Each setter returns the element itself, so calls can
 * be chained. Add() stores the child's HTML as it is at that moment, so a child must be finished
 * before it is added.
 */
#include "tools/html.h"

namespace tool {

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input keeps the inserted ampersands from being escaped again: < becomes
    // &lt; and not &amp;lt;.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

Element Element::Void(const char* tag) {
    Element element(tag);
    element.m_bVoid = true;
    return element;
}

Element& Element::Attr(const char* name, const std::string& value) {
    m_szAttributes += std::string(" ") + name + "=\"" + HtmlEscape(value) + "\"";
    return *this;
}

Element& Element::Text(const std::string& text) {
    m_szContent += HtmlEscape(text);
    return *this;
}

Element& Element::Add(const Element& child) {
    m_szContent += child.Html();
    return *this;
}

Element& Element::Markup(const std::string& html) {
    m_szContent += html;
    return *this;
}

std::string Element::Html() const {
    std::string html = "<" + m_szTag + m_szAttributes + ">";
    // A void element returns here, so content added to it never shows.
    if (m_bVoid) return html;
    return html + m_szContent + "</" + m_szTag + ">";
}

}  // namespace tool
