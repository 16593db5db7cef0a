#pragma once

#include "Onvif/MiniXML.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// One message of a PullMessages answer, as the camera wrote it.
struct EventNotification {
    QString topic;                     // empty when the message names none
    std::optional<QDateTime> utcTime;  // absent when missing or unreadable
    QString operation;                 // PropertyOperation, e.g. "Initialized"; may be empty
    std::optional<bool> value;         // the state read from the data items
    QMap<QString, QString> data;

    friend bool operator==(const EventNotification&, const EventNotification&) = default;
};

namespace EventNotifications {

// Every NotificationMessage of the answer in document order; messages with neither a
// Message nor a topic are dropped. Never fails.
QList<EventNotification> parse(const MiniXML::Element& root);

// SimpleItem Name/Value pairs, then ElementItem names with their first child's text;
// a later item of the same name wins.
QMap<QString, QString> readItems(const MiniXML::Element& data);

// The boolean state: items named Is… first, then all, each pass in key order; values
// true/1/yes and false/0/no in any case, blanks around them ignored.
std::optional<bool> extractBool(const QMap<QString, QString>& data);

}  // namespace EventNotifications
