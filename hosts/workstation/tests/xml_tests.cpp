/*
 * Feeds ParseXml one document that mixes the supported constructs and a list of malformed ones,
 * checking the tree in the first case and a false result with an error text in the second.
 */
#include <gtest/gtest.h>

#include "wshost/xml.h"

using namespace xh::wshost;

TEST(Xml, ReadsElementsAttributesTextAndEntities) {
    const auto root = ParseXml(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- c --><a k='1' j=\"&lt;&#65;&#x42;&quot;\">"
        "x &amp; y<b/><![CDATA[<raw>]]><c n=\"2\">t</c></a>\n");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "a");
    EXPECT_EQ(*root->Attribute("j"), "<AB\"");
    // The text on both sides of the b element is joined into one string, and CDATA is taken
    // literally, so <raw> adds no third child.
    EXPECT_EQ(root->text, "x & y<raw>");
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(root->Child("c")->text, "t");
    EXPECT_EQ(*root->Child("c")->Attribute("n"), "2");
    EXPECT_EQ(root->Child("d"), nullptr);
}

TEST(Xml, MalformedDocumentsAreRefused) {
    const char* bad[] = {
        "", "<a>", "<a></b>", "<a b=1/>", "<a b='1' b='2'/>", "<a>&bogus;</a>", "<a>&#0;</a>",
        "<a>&#xD800;</a>", "<a/><b/>", "<a/>junk", "<a <b/>", "<a b='<'/>", "<!-- open <a/>",
        "<a><![CDATA[x</a>",
    };
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(ParseXml(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Nesting beyond the limit is refused, not recursed into without end.
    std::string deep;
    // Each element is closed again, which leaves the one level too many as the only reason to
    // refuse.
    for (int i = 0; i < kXmlMaxDepth + 1; ++i) deep += "<a>";
    for (int i = 0; i < kXmlMaxDepth + 1; ++i) deep += "</a>";
    EXPECT_FALSE(ParseXml(deep));
}
