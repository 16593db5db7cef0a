/*
 * Reads a settings value as a switch by its stored type: a bool as it is, two exact texts as on,
 * everything else off.
 */
#include "Core/SettingsFlag.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

bool isSettingsFlagOn(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    default:
        return false;
    }
}
