/*
 * Turns a JSON object written by the model into labelled rows: parse() orders the top-level keys,
 * render() turns each value into one line of text and recurses through arrays and objects, and
 * label() maps keys to display names. A value that renders to nothing drops its row, so an empty
 * string, "无法判断", a null or an empty container leaves no trace. The lookup tables are
 * function-local statics, built on first use and shared by every call.
 */
#include "UI/EventDetail/LLMFieldParser.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace LLMFieldParser {

namespace {

const QHash<QString, QString>& labels()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("summary"), QStringLiteral("描述")},   {QStringLiteral("people"), QStringLiteral("人员")},
        {QStringLiteral("object"), QStringLiteral("物品")},    {QStringLiteral("risk"), QStringLiteral("风险")},
        {QStringLiteral("notable"), QStringLiteral("值得关注")}, {QStringLiteral("action"), QStringLiteral("动作")},
        {QStringLiteral("location"), QStringLiteral("位置")},  {QStringLiteral("time"), QStringLiteral("时间")},
        {QStringLiteral("detail"), QStringLiteral("细节")},
    };
    return table;
}

const QHash<QString, QString>& riskText()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("low"), QStringLiteral("低")},
        {QStringLiteral("medium"), QStringLiteral("中")},
        {QStringLiteral("high"), QStringLiteral("高")},
    };
    return table;
}

// Top-level keys in this list come first and in this order when present; nested objects ignore it
// and use sortedKeys() alone.
const QStringList& fixedOrder()
{
    static const QStringList order{"summary", "people", "object", "risk", "notable"};
    return order;
}

bool isHorizontalSpace(QChar c)
{
    // Tabs and Unicode space separators such as the full-width space count, but line breaks do
    // not, so trimHorizontal() leaves leading or trailing newlines in place.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimHorizontal(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && isHorizontalSpace(text.at(begin)))
        ++begin;
    while (end > begin && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Keys in code-point order: the byte order of their UTF-8 text.
QStringList sortedKeys(const QJsonObject& object)
{
    QStringList keys = object.keys();
    // QString's own comparison works on UTF-16 units, which puts characters above U+FFFF before
    // those from U+E000 to U+FFFF; comparing UTF-8 bytes gives true code-point order.
    std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    return keys;
}

QString numberText(double value)
{
    // Whole numbers inside this bound print through qint64 as plain integers, so 42.0 shows "42";
    // fractions and larger values take the shortest form that reads back to the same double.
    if (std::fabs(value) < 9007199254740992.0 && value == std::floor(value))
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

}  // namespace

QString label(const QString& key)
{
    return labels().value(key, key);
}

std::optional<QString> render(const QString& key, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        const QString text = trimHorizontal(value.toString());
        if (text.isEmpty() || text == QStringLiteral("无法判断"))
            return std::nullopt;
        // Risk levels match case-insensitively, so "High" shows "高"; an unknown level shows as
        // written.
        if (key == QStringLiteral("risk"))
            return riskText().value(text.toLower(), text);
        return text;
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QJsonValue::Double: {
        // JSON has no booleans of its own for the model: 1 and 0 read as yes and no.
        const double number = value.toDouble();
        if (number == 1.0)
            return QStringLiteral("是");
        if (number == 0.0)
            return QStringLiteral("否");
        return numberText(number);
    }
    case QJsonValue::Array: {
        QStringList parts;
        for (const QJsonValue& element : value.toArray()) {
            // Elements render with an empty key, so "low" inside a risk array stays untranslated;
            // nulls and empty results are skipped, so ["a", 3, null] joins to "a；3".
            const auto text = render(QString(), element);
            if (text && !text->isEmpty())
                parts << *text;
        }
        if (parts.isEmpty())
            return std::nullopt;
        return parts.join(QStringLiteral("；"));
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QStringList entries;
        for (const QString& inner : sortedKeys(object)) {
            // Entries become "label：value" pairs in sorted key order, e.g.
            // {"risk":"low","action":"run"} gives "动作：run，风险：低".
            const auto text = render(inner, object.value(inner));
            if (text)
                entries << label(inner) + QStringLiteral("：") + *text;
        }
        if (entries.isEmpty())
            return std::nullopt;
        return entries.join(QStringLiteral("，"));
    }
    default:
        return std::nullopt;
    }
}

QList<LLMField> parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Prose or a bare array, anything not opening with "{" after trimming, gives no rows without
    // reaching the JSON reader.
    if (!trimmed.startsWith(u'{'))
        return {};
    // Qt's reader refuses nesting deeper than 1024, which bounds the recursion of render().
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();

    QStringList order;
    for (const QString& key : fixedOrder()) {
        if (object.contains(key))
            order << key;
    }
    // The remaining keys follow in code-point order; the contains() check keeps a fixed key from
    // appearing twice.
    for (const QString& key : sortedKeys(object)) {
        if (!fixedOrder().contains(key))
            order << key;
    }
    QList<LLMField> rows;
    for (const QString& key : order) {
        const auto value = render(key, object.value(key));
        if (!value || value->isEmpty())
            continue;
        // Every row gets a fresh id, so two parses of the same text give rows with different ids.
        rows.append(LLMField{QUuid::createUuid(), label(key), *value});
    }
    return rows;
}

}  // namespace LLMFieldParser
