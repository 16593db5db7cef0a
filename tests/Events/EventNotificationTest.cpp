/*
 * Tests how EventNotifications turns a SOAP pull answer into EventNotification records, reads the
 * items under a Data element, and picks a boolean state from them. The read helper wraps each body
 * in an Envelope and Body, parses it with MiniXML, and hands the root to
 * EventNotifications::parse. The other tests call readItems and extractBool directly on parsed
 * fragments or maps.
 */
#include "Events/EventNotification.h"

#include <gtest/gtest.h>

namespace {

// All fixture times fall on 2024-05-01, so tests give only the time of day, always in UTC.
QDateTime utc(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms), Qt::UTC);
}

QList<EventNotification> read(const QByteArray& body)
{
    // If MiniXML cannot parse the wrapped text, read returns an empty list, so a malformed body
    // looks the same as one without notifications.
    const std::optional<MiniXML::Element> root = MiniXML::parse(
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>" + body
        + "</env:Body></env:Envelope>");
    return root ? EventNotifications::parse(*root) : QList<EventNotification>{};
}

// A message as cameras write it: notification-level Message around the schema one.
const QByteArray kCellMotion =
    "<tev:PullMessagesResponse xmlns:tev='http://www.onvif.org/ver10/events/wsdl' "
    "xmlns:wsnt='http://docs.oasis-open.org/wsn/b-2' xmlns:tt='http://www.onvif.org/ver10/schema'>"
    "<tev:CurrentTime>2024-05-01T08:00:01Z</tev:CurrentTime>"
    "<wsnt:NotificationMessage><wsnt:Topic Dialect='x'>tns1:RuleEngine/CellMotionDetector/Motion</wsnt:Topic>"
    "<wsnt:Message><tt:Message UtcTime='2024-05-01T08:00:00.123Z' PropertyOperation='Changed'>"
    "<tt:Source><tt:SimpleItem Name='Rule' Value='MyMotionDetectorRule'/></tt:Source>"
    "<tt:Data><tt:SimpleItem Name='IsMotion' Value='true'/></tt:Data></tt:Message></wsnt:Message>"
    "</wsnt:NotificationMessage>"
    "<n:NotificationMessage xmlns:n='http://docs.oasis-open.org/wsn/b-2'><n:Topic>tns1:RuleEngine/TamperDetector/Tamper"
    "</n:Topic><n:Message><s:Message xmlns:s='http://www.onvif.org/ver10/schema' UtcTime='2024-05-01T08:00:02Z' "
    "PropertyOperation='Initialized'><s:Data><s:ElementItem Name='State'><s:Value>false</s:Value></s:ElementItem>"
    "</s:Data></s:Message></n:Message></n:NotificationMessage>"
    "</tev:PullMessagesResponse>";

// The second notification binds other prefixes to the same namespaces and carries an ElementItem
// instead of a SimpleItem, and it is read all the same.
TEST(EventNotifications, ReadsCapturedAnswersInDocumentOrder)
{
    const QList<EventNotification> list = read(kCellMotion);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].topic, "tns1:RuleEngine/CellMotionDetector/Motion");
    // The fraction in 08:00:00.123Z survives as 123 ms.
    EXPECT_EQ(list[0].utcTime, utc(8, 0, 0, 123));
    EXPECT_EQ(list[0].operation, "Changed");
    EXPECT_EQ(list[0].value, true);
    // Source items are not data items.
    EXPECT_EQ(list[0].data, (QMap<QString, QString>{{"IsMotion", "true"}}));
    EXPECT_EQ(list[1].topic, "tns1:RuleEngine/TamperDetector/Tamper");
    EXPECT_EQ(list[1].utcTime, utc(8, 0, 2));
    EXPECT_EQ(list[1].operation, "Initialized");
    EXPECT_EQ(list[1].value, false);
    // A response holding no NotificationMessage yields no records.
    EXPECT_TRUE(read("<PullMessagesResponse/>").isEmpty());
}

// The inner Message's UtcTime and PropertyOperation are used, and the outer Message's values only
// when the inner one lacks them. An inner time that cannot be read gives no time at all rather
// than falling back. A time needs Z or an offset: 16:00:00+08:00 becomes 08:00 UTC. A notification
// with neither Topic nor Message is dropped.
TEST(EventNotifications, TimeOperationAndTopicFallbacks)
{
    const struct {
        const char* name;
        QByteArray xml;
        std::optional<QDateTime> time;
        QString operation;
        int count;
    } cases[] = {
        {"outer time when inner has none",
         "<NotificationMessage><Topic>t</Topic><Message UtcTime='2024-05-01T08:00:00Z' PropertyOperation='Deleted'>"
         "<Message><Data/></Message></Message></NotificationMessage>",
         utc(8, 0, 0), "Deleted", 1},
        {"unreadable inner time does not fall back",
         "<NotificationMessage><Topic>t</Topic><Message UtcTime='2024-05-01T08:00:00Z'>"
         "<Message UtcTime='2024-05-01 08:00:00'/></Message></NotificationMessage>",
         std::nullopt, "", 1},
        {"zone-less time is no time",
         "<NotificationMessage><Topic>t</Topic><Message><Message UtcTime='2024-05-01T08:00:00'/></Message>"
         "</NotificationMessage>",
         std::nullopt, "", 1},
        {"offset time", "<NotificationMessage><Message><Message UtcTime='2024-05-01T16:00:00+08:00'/></Message>"
                        "</NotificationMessage>",
         utc(8, 0, 0), "", 1},
        {"message without inner message",
         "<NotificationMessage><Topic>t</Topic><Message UtcTime='2024-05-01T08:00:00.5Z' PropertyOperation='Changed'>"
         "<Data><SimpleItem Name='State' Value='1'/></Data></Message></NotificationMessage>",
         utc(8, 0, 0, 500), "Changed", 1},
        {"topic without message", "<NotificationMessage><Topic>only</Topic></NotificationMessage>", std::nullopt, "", 1},
        {"neither topic nor message", "<NotificationMessage><Other/></NotificationMessage>", std::nullopt, "", 0},
    };
    for (const auto& c : cases) {
        const QList<EventNotification> list = read(c.xml);
        ASSERT_EQ(list.size(), c.count) << c.name;
        // Stop here when no record is expected, since list[0] would be out of range.
        if (c.count == 0)
            continue;
        EXPECT_EQ(list[0].utcTime, c.time) << c.name;
        EXPECT_EQ(list[0].operation, c.operation) << c.name;
    }
}

// Two items share the name State, and the ElementItem's false is kept even though the SimpleItem
// comes first. The nameless SimpleItem is dropped, and items without a value map to an empty
// string.
TEST(EventNotifications, ElementItemWinsOverSimpleItemOfTheSameName)
{
    const std::optional<MiniXML::Element> data = MiniXML::parse(
        "<Data><SimpleItem Name='State' Value='true'/><ElementItem Name='State'><Value>false</Value></ElementItem>"
        "<SimpleItem Value='nameless'/><SimpleItem Name='Empty'/><ElementItem Name='Bare'/></Data>");
    ASSERT_TRUE(data);
    EXPECT_EQ(EventNotifications::readItems(*data),
              (QMap<QString, QString>{{"State", "false"}, {"Empty", ""}, {"Bare", ""}}));
}

// Tabs and spaces are trimmed and case is ignored, but "\ntrue" is not read. The first readable
// value decides: in {IsOpen "maybe", Level "0"}, IsOpen is skipped and Level's 0 gives false. In
// {Level "5"}, nothing is readable, so there is no value.
TEST(EventNotifications, BooleanStateTakesIsItemsFirstThenKeyOrder)
{
    const struct {
        QMap<QString, QString> data;
        std::optional<bool> value;
    } cases[] = {
        {{{"IsMotion", "true"}, {"State", "false"}}, true},
        {{{"State", " \tTRUE\t "}}, true},
        {{{"IsOpen", "maybe"}, {"Level", "0"}}, false},
        {{{"Level", "5"}}, std::nullopt},
        {{{"A", "no"}, {"B", "yes"}}, false},
        {{{"isMotion", "true"}, {"IsTamper", "0"}}, false},
        {{{"State", "\ntrue"}}, std::nullopt},
        {{}, std::nullopt},
    };
    // The failure message lists the map's keys, which shows which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(EventNotifications::extractBool(c.data), c.value) << c.data.keys().join(',').toStdString();
}

}  // namespace
