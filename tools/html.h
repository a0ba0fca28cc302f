// HTML written element by element: text and attribute values are escaped as they go in,
// so a text from the file can never become markup. Only other elements, and markup the
// program draws itself (the charts' SVG), go in as they are.
#pragma once

#include <string>

namespace tool {

// Text made safe for HTML element content and attribute values.
std::string HtmlEscape(const std::string& text);

class Element {
public:
    explicit Element(const char* tag) : m_szTag(tag) {}
    // An element without content or end tag: <img>, <meta>.
    static Element Void(const char* tag);

    Element& Attr(const char* name, const std::string& value);
    Element& Class(const std::string& name) { return Attr("class", name); }
    Element& Text(const std::string& text);
    Element& Add(const Element& child);
    // Markup the program wrote itself, its texts already escaped.
    Element& Markup(const std::string& html);

    std::string Html() const;
    bool Empty() const { return m_szContent.empty(); }

private:
    std::string m_szTag;
    std::string m_szAttributes;
    std::string m_szContent;
    bool m_bVoid = false;
};

}  // namespace tool
