#pragma once

#include "Events/EventModels.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The events.json document: a compact JSON array of events, newest first.
namespace EventHistoryJson {

QByteArray encode(const QList<CameraEvent>& events);

// Every element needs all nine keys with their JSON types, a known kind, UUID texts in
// either case and a time QDateTime can hold; one bad element rejects the whole document.
std::optional<QList<CameraEvent>> decode(const QByteArray& bytes);

}  // namespace EventHistoryJson
