#pragma once

#include "Onvif/OnvifCapabilities.h"

#include <QByteArray>
#include <QHash>
#include <QUuid>

#include <optional>

// The bytes of capabilities.json: {"version": n, "items": {identifier: record}}.
namespace CapabilityCacheFile {

struct Contents {
    qint64 version = 0;
    QHash<QUuid, OnvifCapabilities> items;
};

// Both keys required and every item a valid record; items under a key that is no
// identifier are left out, and of two spellings of one identifier the later one read wins.
std::optional<Contents> decode(const QByteArray& bytes);
QByteArray encode(qint64 version, const QHash<QUuid, OnvifCapabilities>& items);

}  // namespace CapabilityCacheFile
