/*
 * Turns a parsed PullMessages answer into EventNotification records. parse() reads each
 * NotificationMessage with readMessage(). readMessage() takes the Topic text and the direct
 * Message child, using a nested Message inside it if there is one. It reads PropertyOperation and
 * UtcTime from the inner element before the outer one, collects the Data items with readItems(),
 * and derives the boolean state with extractBool(). The functions share no state.
 */
#include "Events/EventNotification.h"

#include "Core/Rfc3339.h"

namespace EventNotifications {

namespace {

// Only immediate children are searched, and the first child of that name wins. A Message nested
// deeper than one level is not found. Returns null when there is no match.
const MiniXML::Element* directChild(const MiniXML::Element& element, QLatin1StringView name)
{
    for (const MiniXML::Element& child : element.children) {
        if (child.name == name)
            return &child;
    }
    return nullptr;
}

// The inner message's attribute, else the outer one's; the first one present is used.
std::optional<QString> attribute(const MiniXML::Element& inner, const MiniXML::Element& outer, const QString& name)
{
    // The inner element is checked before the outer one. When there is no nested Message, inner
    // and outer are the same element, so it is simply looked at twice. An attribute that is
    // present with an empty value still counts as found.
    for (const MiniXML::Element* element : {&inner, &outer}) {
        const auto found = element->attributes.constFind(name);
        if (found != element->attributes.constEnd())
            return *found;
    }
    return std::nullopt;
}

// Only spaces and tabs are stripped, so " true\t" becomes "true". A newline or other whitespace
// stays, and readBool() then rejects the text.
QStringView trimSpacesAndTabs(QStringView text)
{
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

std::optional<bool> readBool(const QString& value)
{
    // Lowercasing after trimming lets "TRUE" and " Yes " match. Any other text, including an empty
    // one, gives no value.
    const QString text = trimSpacesAndTabs(value).toString().toLower();
    if (text == u"true" || text == u"1" || text == u"yes")
        return true;
    if (text == u"false" || text == u"0" || text == u"no")
        return false;
    return std::nullopt;
}

std::optional<EventNotification> readMessage(const MiniXML::Element& notification)
{
    EventNotification out;
    out.topic = MiniXML::firstText(notification, QStringLiteral("Topic"));
    const MiniXML::Element* outer = directChild(notification, QLatin1StringView("Message"));
    // With no Message child, a notification that has a topic is kept with an empty operation and
    // no time, data or value.
    if (!outer) {
        if (out.topic.isEmpty())
            return std::nullopt;
        return out;
    }
    const MiniXML::Element* inner = directChild(*outer, QLatin1StringView("Message"));
    if (!inner)
        inner = outer;
    out.operation = attribute(*inner, *outer, QStringLiteral("PropertyOperation")).value_or(QString());
    if (const std::optional<QString> time = attribute(*inner, *outer, QStringLiteral("UtcTime")))
        out.utcTime = Rfc3339::parse(*time);
    // Data is read only under the inner element. When a nested Message exists, a Data under the
    // outer one is ignored.
    if (const MiniXML::Element* data = directChild(*inner, QLatin1StringView("Data")))
        out.data = readItems(*data);
    // Empty data gives no value.
    out.value = extractBool(out.data);
    return out;
}

}  // namespace

QList<EventNotification> parse(const MiniXML::Element& root)
{
    QList<EventNotification> out;
    // Dropped messages leave no gap; the kept ones stay in the order they were visited.
    for (const MiniXML::Element* message : MiniXML::all(root, QStringLiteral("NotificationMessage"))) {
        if (std::optional<EventNotification> notification = readMessage(*message))
            out.append(std::move(*notification));
    }
    return out;
}

QMap<QString, QString> readItems(const MiniXML::Element& data)
{
    QMap<QString, QString> items;
    const QString name = QStringLiteral("Name");
    // SimpleItems are read before ElementItems, and insert() replaces an existing key. So an
    // ElementItem with the same Name overrides the SimpleItem's value. An item without a Name is
    // skipped.
    for (const MiniXML::Element* item : MiniXML::all(data, QStringLiteral("SimpleItem"))) {
        const auto key = item->attributes.constFind(name);
        if (key != item->attributes.constEnd())
            items.insert(*key, item->attributes.value(QStringLiteral("Value")));
    }
    for (const MiniXML::Element* item : MiniXML::all(data, QStringLiteral("ElementItem"))) {
        const auto key = item->attributes.constFind(name);
        if (key != item->attributes.constEnd())
            items.insert(*key, item->children.empty() ? QString() : item->children.front().text);
    }
    return items;
}

std::optional<bool> extractBool(const QMap<QString, QString>& data)
{
    // First pass covers keys starting with "Is" (case-sensitive), in ascending key order. Example:
    // {"IsMotion":"false","State":"true"} gives false.
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (it.key().startsWith(QLatin1StringView("Is"))) {
            if (const std::optional<bool> value = readBool(it.value()))
                return value;
        }
    }
    // Second pass checks every key in ascending order; the Is… keys were already rejected.
    // Example: {"Level":"3","State":"1"} gives true, because "3" is not a boolean.
    for (auto it = data.cbegin(); it != data.cend(); ++it) {
        if (const std::optional<bool> value = readBool(it.value()))
            return value;
    }
    return std::nullopt;
}

}  // namespace EventNotifications
