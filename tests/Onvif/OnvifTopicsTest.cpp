/*
 * Checks OnvifClient::extractTopicPaths, which turns ONVIF topic-set XML into slash-joined element
 * paths for the elements flagged topic="true". A reference built from regular expressions states
 * the tag grammar. The scanner is compared with fixed expectations and with that reference,
 * including every truncation and many single-character mangles of a real topic set. Two more tests
 * bound its cost: a long blank run after an unterminated tag, and thousands of unclosed topic
 * elements whose total path text must stay within OnvifTopics::kMaxTopicText.
 */
#include "Onvif/OnvifClient.h"
#include "Onvif/OnvifClientTopics.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// The tag grammar written as a regular expression, to check the scanner against.
QStringList topicsByExpression(const QString& text)
{
    // Capture 1 is a closing slash, 2 the name, 3 the attributes after whitespace, and 4 a
    // self-closing slash. The attributes are matched lazily and may hold neither < nor >, so a tag
    // that lacks its > never swallows the next tag.
    static const QRegularExpression tagPattern(QStringLiteral("<(/?)([A-Za-z0-9_.:\\-]+)((?:\\s+[^<>]*?)?)(/?)>"));
    // The match is not anchored and the quote is optional, so prefixed forms such as wstop:topic
    // and unquoted topic=true both count.
    static const QRegularExpression topicPattern(QStringLiteral("topic\\s*=\\s*[\"']?true"));
    // Ignored names are never pushed, so they add no step to their children's paths and give no
    // path of their own even when flagged, as the TopicSet/Data case shows.
    static const QStringList ignored{"TopicSet", "FixedTopicSet", "MessageDescription", "Source", "Data",
                                     "SimpleItemDescription", "ElementItemDescription"};
    QStringList stack;
    QStringList paths;
    for (const QRegularExpressionMatch& m : tagPattern.globalMatch(text)) {
        // The local name is what follows the last colon, so "a::b" gives "b". A name made only of
        // colons splits to nothing and is kept whole, so "::" stays "::".
        const QStringList pieces = m.captured(2).split(u':', Qt::SkipEmptyParts);
        const QString name = pieces.isEmpty() ? m.captured(2) : pieces.last();
        // A closing tag pops only when it names the innermost open element. A stray close such as
        // </x> is ignored, which gives "a/b" and then "a/c".
        if (m.captured(1) == "/") {
            if (!stack.isEmpty() && stack.last() == name)
                stack.removeLast();
        } else if (!ignored.contains(name)) {
            stack.append(name);
            if (topicPattern.match(m.captured(3)).hasMatch())
                paths.append(stack.join(u'/'));
            // A self-closing element is popped right after its own path was recorded, so its
            // siblings do not nest under it.
            if (m.captured(4) == "/")
                stack.removeLast();
        }
    }
    return paths;
}

TEST(OnvifTopics, ExtractsTopicPaths)
{
    // The slash counts as self-closing only directly before the >: in "<a\ttopic="true"/ >" it is
    // part of the attributes. Comments and processing instructions are not skipped, so the
    // commented-out c is still found.
    struct {
        const char* text;
        QStringList paths;
    } cases[] = {
        {"<tns1:RuleEngine><CellMotionDetector><Motion wstop:topic=\"true\"><tt:MessageDescription IsProperty=\"true\">"
         "<tt:Source><tt:SimpleItemDescription Name=\"A\" Type=\"x\"/></tt:Source><Key a=\"1\">k</Key>"
         "</tt:MessageDescription></Motion></CellMotionDetector></tns1:RuleEngine>",
         {"RuleEngine/CellMotionDetector/Motion"}},
        {"<a topic=true/><b x:topic = 'true'><c topic=\"false\"><d topic='true'/></c></b>", {"a", "b", "b/c/d"}},
        {"<a><b topic=\"true\"/></x><c topic=\"true\"/></a>", {"a/b", "a/c"}},
        {"<a><Key topic=\"true\">x</Key></a><a2 topic=\"true\"/>", {"a/Key", "a2"}},
        {"<a::b topic=\"true\"/><:: topic=\"true\"/>", {"b", "::"}},
        {"<!-- <c topic=\"true\"/> --><?pi x?><d topic=\"true\"></d>", {"c", "d"}},
        {"<a topic=\"true\"<b topic=\"true\">", {"b"}},
        {"<a/ topic=\"true\"><a\ttopic=\"true\"/ >", {"a"}},
        {"<a x=\"/\"/><b topic=\"true\" /></a>", {"b"}},
        {"<a topic=\"true\"", {}},
        {"<TopicSet><Data topic=\"true\"/><e topic=\"true\"/></TopicSet>", {"e"}},
    };
    // Each case is checked against its expected list and against the expression reference, so the
    // two cannot drift apart on these inputs.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(OnvifClient::extractTopicPaths(text), c.paths) << c.text;
        EXPECT_EQ(OnvifClient::extractTopicPaths(text), topicsByExpression(text)) << c.text;
    }
}

TEST(OnvifTopics, AgreesWithTheTagGrammarOnMangledInput)
{
    const QString base = QStringLiteral(
        "<wstop:TopicSet><tns1:Device><Trigger><DigitalInput wstop:topic=\"true\"><tt:MessageDescription>"
        "<tt:Data><tt:SimpleItemDescription Name=\"LogicalState\"/></tt:Data></tt:MessageDescription></DigitalInput>"
        "</Trigger></tns1:Device><x:Door topic = \"true\" /><y:Lock topic='true'></y:Lock></wstop:TopicSet>");
    // Every cut and every single-character replacement stays in agreement.
    const QString noise = QStringLiteral("<>/ \"'=:");
    // Every prefix of the base and every position replaced by each of the eight noise characters
    // is compared. ASSERT stops at the first disagreement, so a fault yields one message rather
    // than thousands.
    for (qsizetype i = 0; i < base.size(); ++i) {
        const QString cut = base.left(i);
        ASSERT_EQ(OnvifClient::extractTopicPaths(cut), topicsByExpression(cut)) << cut.toStdString();
        for (QChar c : noise) {
            QString mangled = base;
            mangled[i] = c;
            ASSERT_EQ(OnvifClient::extractTopicPaths(mangled), topicsByExpression(mangled)) << mangled.toStdString();
        }
    }
}

TEST(OnvifTopics, LongRunsOfBlanksStayLinear)
{
    // An unterminated tag followed by a long blank run: a backtracking expression would be quadratic here.
    const QString text = "<a" + QString(2'000'000, u' ') + "<b topic=\"true\"/>";
    // The unterminated "<a" contributes nothing; only b, found after the blanks, is reported.
    EXPECT_EQ(OnvifClient::extractTopicPaths(text), QStringList({"b"}));
}

TEST(OnvifTopics, TopicsThatNeverCloseStayWithinTheTextBound)
{
    // Every unclosed topic element adds a path one name longer than the one before.
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += QStringLiteral("<a topic=\"true\">");
    // Unbounded, the path made of k names is 2k-1 characters long, so 5000 of them would total
    // 5000² = 25,000,000 characters.
    const QStringList paths = OnvifClient::extractTopicPaths(text);
    qsizetype total = 0;
    for (const QString& path : paths)
        total += path.size();
    EXPECT_LE(total, OnvifTopics::kMaxTopicText);
    ASSERT_GE(paths.size(), 3);
    // The earliest paths survive the bound, so the list is cut at its end.
    EXPECT_EQ(paths.mid(0, 3), QStringList({"a", "a/a", "a/a/a"}));
}

}  // namespace
