/*
 * Checks LLMFieldParser::parse, which turns a model's JSON reply into labelled rows, and render,
 * which turns one key and value into display text or nothing. The tests cover a full reply, the
 * order of rows, inputs that give no rows, a table of single values and the deepest nesting the
 * JSON reader accepts.
 */
#include "UI/EventDetail/LLMFieldParser.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Flattens each parsed field to label=value so that a whole parse compares as one string list.
QStringList rows(const QString& text)
{
    QStringList out;
    for (const LLMField& field : LLMFieldParser::parse(text))
        out << field.label + u'=' + field.value;
    return out;
}

TEST(LLMFieldParser, WorkedExample)
{
    const QString text = QStringLiteral(
        "\n  {\"summary\":\"一名穿深色外套的人从玄关走过。\",\"people\":[{\"gender\":\"无法判断\",\"clothing\":\"深色外套\","
        "\"action\":\"行走\"}],\"object\":\"\",\"risk\":\"medium\",\"notable\":true}");
    // Whitespace before the object is accepted. The empty object value and the 无法判断 gender are
    // dropped, and the people entry becomes one row with action before clothing; only action gets
    // a translated label.
    EXPECT_EQ(rows(text), (QStringList{QStringLiteral("描述=一名穿深色外套的人从玄关走过。"),
                                       QStringLiteral("人员=动作：行走，clothing：深色外套"), QStringLiteral("风险=中"),
                                       QStringLiteral("值得关注=是")}));
    // Parsing the same text twice gives different ids, so ids are not derived from the content.
    const auto first = LLMFieldParser::parse(text);
    const auto second = LLMFieldParser::parse(text);
    EXPECT_NE(first.first().id, second.first().id);
}

TEST(LLMFieldParser, KeyOrder)
{
    // summary, risk and notable come first in that fixed order wherever they appear. The rest
    // follow in code-unit order, so Summary sorts before action, and action keeps its label
    // without moving up.
    EXPECT_EQ(rows(R"({"notable":"a","zeta":"b","summary":"c","action":"d","risk":"e","Summary":"f"})"),
              (QStringList{QStringLiteral("描述=c"), QStringLiteral("风险=e"), QStringLiteral("值得关注=a"),
                           QStringLiteral("Summary=f"), QStringLiteral("动作=d"), QStringLiteral("zeta=b")}));
}

TEST(LLMFieldParser, TextsThatGiveNoRows)
{
    // Blank, non-JSON, truncated or non-object input, an empty object, and an object whose values
    // are all empty, null or 无法判断 each give no rows.
    for (const char* text : {"", "   ", "这不是 json", "[1,2]", "{\"a\":", "{}", "\"text\"",
                             R"({"object":"","a":null,"b":[],"c":{},"d":["","无法判断"]})"}) {
        EXPECT_TRUE(LLMFieldParser::parse(QString::fromUtf8(text)).isEmpty()) << text;
    }
}

TEST(LLMFieldParser, RenderTable)
{
    using LLMFieldParser::render;
    struct Case {
        const char* what;
        QString key;
        QJsonValue value;
        std::optional<QString> text;
    };
    QJsonObject nested{{"risk", "low"}};
    // std::nullopt means the value is dropped. Spaces and tabs around 无法判断 are trimmed before it
    // is recognised, but a trailing full stop or line break keeps it. Risk words map regardless of
    // case, whole numbers print without a fraction, and arrays join with ；, skipping empty items.
    const Case cases[] = {
        {"ideographic spaces", "summary", QStringLiteral("\u3000无法判断\u3000"), std::nullopt},
        {"tabs", "summary", QStringLiteral("\t无法判断\t"), std::nullopt},
        {"full stop kept", "summary", QStringLiteral("无法判断。"), QStringLiteral("无法判断。")},
        {"line break kept", "summary", QStringLiteral("无法判断\n"), QStringLiteral("无法判断\n")},
        {"inner line break", "summary", QStringLiteral(" a\nb "), QStringLiteral("a\nb")},
        {"Medium", "risk", QStringLiteral("Medium"), QStringLiteral("中")},
        {"medium", "risk", QStringLiteral("medium"), QStringLiteral("中")},
        {"High with spaces", "risk", QStringLiteral(" High "), QStringLiteral("高")},
        {"severe stays", "risk", QStringLiteral("severe"), QStringLiteral("severe")},
        {"array under risk", "risk", QJsonArray{"high"}, QStringLiteral("high")},
        {"nested risk", "x", nested, QStringLiteral("风险：低")},
        {"true", "notable", true, QStringLiteral("是")},
        {"false", "notable", false, QStringLiteral("否")},
        {"1", "notable", 1, QStringLiteral("是")},
        {"0", "notable", 0.0, QStringLiteral("否")},
        {"2", "notable", 2, QStringLiteral("2")},
        {"3.0", "notable", 3.0, QStringLiteral("3")},
        {"-3", "n", -3, QStringLiteral("-3")},
        {"big integer", "n", 1234567890123.0, QStringLiteral("1234567890123")},
        {"fraction", "n", 0.25, QStringLiteral("0.25")},
        {"null", "n", QJsonValue(), std::nullopt},
        {"array joined", "n", QJsonArray{"a", "", "b"}, QStringLiteral("a；b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render(c.key, c.value), c.text) << c.what;
}

TEST(LLMFieldParser, NestingUpToTheReadersLimit)
{
    // `depth` containers: the object and depth − 1 arrays around the text.
    const auto nestedText = [](int depth) {
        return QStringLiteral("{\"summary\":") + QString(depth - 1, u'[') + QStringLiteral("\"x\"") +
               QString(depth - 1, u']') + QStringLiteral("}");
    };
    // 1024 containers (the object plus 1023 arrays) still parse; one more level makes the whole
    // text give no rows.
    EXPECT_EQ(rows(nestedText(1024)), QStringList{QStringLiteral("描述=x")});
    EXPECT_TRUE(rows(nestedText(1025)).isEmpty());
}

}  // namespace
