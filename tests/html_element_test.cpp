// The report's element builder: texts and attribute values from a file never become
// markup; only elements and the program's own markup go in as they are.
#include <gtest/gtest.h>

#include "tools/html.h"

namespace {

using tool::Element;

TEST(HtmlElement, EscapesTextsAndAttributesByDefault) {
    const std::string hostile = "<script>alert(\"x\")</script> & 'quoted'";
    Element cell("td");
    cell.Class("number").Attr("title", hostile).Text(hostile);
    EXPECT_EQ(cell.Html(),
              "<td class=\"number\" title=\"&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quoted&#39;\">"
              "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;quoted&#39;</td>");
}

TEST(HtmlElement, NestsElementsAndKeepsItsOwnMarkup) {
    Element row("tr");
    row.Add(Element("th").Text("a<b")).Add(Element("td").Markup("<svg></svg>"));
    EXPECT_EQ(row.Html(), "<tr><th>a&lt;b</th><td><svg></svg></td></tr>");
    EXPECT_EQ(Element::Void("img").Attr("alt", "cover \"art\"").Html(), "<img alt=\"cover &quot;art&quot;\">");
}

}  // namespace
