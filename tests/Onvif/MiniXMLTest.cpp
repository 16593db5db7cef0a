/*
 * Tests MiniXML, a small XML reader that builds an Element tree with names stripped of their
 * prefixes and no namespace resolution, keeps only the text after an element's last child, and
 * returns nothing for malformed or overly deep input. Also tests first()/all()/firstText()
 * searches over the tree and escapeText().
 */
#include "Onvif/MiniXML.h"

#include <gtest/gtest.h>

namespace {

// A failed parse is recorded as a test failure, but a default Element is returned so the test
// continues and its field checks fail too.
MiniXML::Element parsed(const char* xml)
{
    std::optional<MiniXML::Element> root = MiniXML::parse(QByteArray(xml));
    EXPECT_TRUE(root.has_value()) << xml;
    return root.value_or(MiniXML::Element{});
}

TEST(MiniXML, DropsPrefixesAndKeepsTreeShape)
{
    const MiniXML::Element root = parsed(
        "<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" xmlns=\"urn:d\">"
        "<s:Body>\n  <tds:X tt:token=\"p1\" plain=\"v2\">v</tds:X>\n</s:Body></s:Envelope>");
    EXPECT_EQ(root.name, "Envelope");
    EXPECT_FALSE(root.namespaceURI.has_value());
    // Prefixes are dropped from attribute names as well, so "xmlns:s" is stored as "s" while a
    // bare "xmlns" keeps its name.
    EXPECT_EQ(root.attributes.value("s"), "http://www.w3.org/2003/05/soap-envelope");
    EXPECT_EQ(root.attributes.value("xmlns"), "urn:d");
    ASSERT_EQ(root.children.size(), 1u);
    const MiniXML::Element& body = root.children[0];
    EXPECT_EQ(body.name, "Body");
    EXPECT_EQ(body.text, "");  // only white space and line breaks
    ASSERT_EQ(body.children.size(), 1u);
    EXPECT_EQ(body.children[0].name, "X");
    EXPECT_EQ(body.children[0].text, "v");
    EXPECT_EQ(body.children[0].attributes.value("token"), "p1");
    EXPECT_EQ(body.children[0].attributes.value("plain"), "v2");
}

TEST(MiniXML, TextIsWhatFollowsTheLastChild)
{
    EXPECT_EQ(parsed("<a>x<b/>y</a>").text, "y");
    // Entities and character references are decoded, and the white space around the text is
    // trimmed.
    EXPECT_EQ(parsed("<a> one &amp; &#x4e00; </a>").text, QStringLiteral("one & 一"));
    // CDATA content is not kept, and the text before it survives only because nothing follows.
    EXPECT_EQ(parsed("<a>x<![CDATA[lost]]></a>").text, "x");
    EXPECT_EQ(parsed("<ns:a>\n\t <b>in</b>\n</ns:a>").text, "");
}

TEST(MiniXML, SearchIsPreOrderAndExact)
{
    const MiniXML::Element root = parsed(
        "<Fault id=\"outer\"><x><Fault id=\"inner\"/></x><y><Fault id=\"late\"><Fault id=\"deep\"/></Fault></y></Fault>");
    ASSERT_NE(MiniXML::first(root, "Fault"), nullptr);
    // The search includes the root itself and works in pre-order, so the outermost match is found
    // first and matches nested inside a match are still listed; names are compared
    // case-sensitively.
    EXPECT_EQ(MiniXML::first(root, "Fault")->attributes.value("id"), "outer");
    QStringList order;
    for (const MiniXML::Element* e : MiniXML::all(root, "Fault"))
        order << e->attributes.value("id");
    EXPECT_EQ(order, QStringList({"outer", "inner", "late", "deep"}));
    EXPECT_EQ(MiniXML::first(root, "fault"), nullptr);
    EXPECT_TRUE(MiniXML::all(root, "fault").empty());
    EXPECT_EQ(MiniXML::firstText(root, "missing"), "");
}

TEST(MiniXML, MalformedDocumentsYieldNothing)
{
    // Rejected: empty input, no markup, a mismatched close, an unclosed element, two roots, a
    // repeated attribute, an undefined entity, and a control character.
    const char* bad[] = {
        "",
        "not xml at all",
        "<a><b></a>",
        "<a>",
        "<a></a><b></b>",
        "<a x=\"1\" x=\"2\"/>",
        "<a>&undefined;</a>",
        "<a>\x01</a>",
    };
    for (const char* xml : bad)
        EXPECT_FALSE(MiniXML::parse(QByteArray(xml)).has_value()) << xml;
    // Undeclared prefixes are fine: namespaces are not processed.
    EXPECT_TRUE(MiniXML::parse("<u:a v:k=\"1\"><w:b/></u:a>").has_value());
}

TEST(MiniXML, RefusesDocumentsNestedBeyondTheLimit)
{
    auto nested = [](int depth) {
        QByteArray xml;
        for (int i = 0; i < depth; ++i)
            xml += "<e>";
        for (int i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    // A document exactly kMaxDepth deep parses; one level more is refused, and so is one 100000
    // levels deep.
    EXPECT_TRUE(MiniXML::parse(nested(MiniXML::kMaxDepth)).has_value());
    EXPECT_FALSE(MiniXML::parse(nested(MiniXML::kMaxDepth + 1)).has_value());
    EXPECT_FALSE(MiniXML::parse(nested(100000)).has_value());
}

TEST(MiniXML, EscapesReplacingAmpersandFirst)
{
    // The single quote is left as it is.
    EXPECT_EQ(MiniXML::escapeText("Gate&Door<1>\"x\"'"), "Gate&amp;Door&lt;1&gt;&quot;x&quot;'");
    // Because the ampersand is escaped first, an existing entity is escaped again as literal text
    // rather than passed through.
    EXPECT_EQ(MiniXML::escapeText("&lt;"), "&amp;lt;");
}

}  // namespace
