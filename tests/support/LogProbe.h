#pragma once

#include "Log/LogCenter.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <QUuid>

#include <algorithm>

namespace uitest {

// The messages logged under one category since the probe was made.
class LogProbe {
public:
    explicit LogProbe(QString category)
        : m_category(std::move(category))
    {
        settle();
        m_start = LogCenter::shared().entries().size();
    }

    QStringList messages() const
    {
        settle();
        QStringList found;
        const auto& entries = LogCenter::shared().entries();
        for (qsizetype i = m_start; i < entries.size(); ++i) {
            if (entries[i].category == m_category)
                found << entries[i].message;
        }
        return found;
    }

    bool contains(const QString& message) const { return messages().contains(message); }

    // Waits until the GUI-thread history holds everything logged so far.
    static void settle()
    {
        const QString marker = QUuid::createUuid().toString();
        LogCenter::shared().debug(QStringLiteral("test"), marker);
        // Other components may log after the marker; it need not be the last line.
        vtltest::waitUntil([&] {
            const auto& entries = LogCenter::shared().entries();
            return std::any_of(entries.rbegin(), entries.rend(),
                               [&](const LogEntry& entry) { return entry.message == marker; });
        });
    }

private:
    QString m_category;
    qsizetype m_start = 0;
};

}  // namespace uitest
