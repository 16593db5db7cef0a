#pragma once

#include "Log/LogCenter.h"
#include "support/LogWatch.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

namespace uitest {

// The messages logged under one category since the probe was made. They are taken as
// they reach the history: it keeps only the newest entries, and a long test may log more.
class LogProbe {
public:
    explicit LogProbe(QString category)
        : m_state(std::make_shared<State>())
    {
        m_state->category = std::move(category);
        settle();
        const auto& entries = LogCenter::shared().entries();
        if (!entries.isEmpty())
            m_state->lastSeen = entries.last().id;
        QObject::connect(&LogCenter::shared(), &LogCenter::entriesChanged, &m_state->context,
                         [state = m_state.get()] { state->take(); });
    }

    QStringList messages() const
    {
        settle();
        return m_state->found;
    }

    bool contains(const QString& message) const { return messages().contains(message); }

    static void settle() { logwatch::settle(); }

private:
    struct State {
        QString category;
        std::optional<QUuid> lastSeen;
        QStringList found;
        QObject context;  // ends the connection with the last copy of the probe

        // Takes the entries after the last one seen; all of them after a clear.
        void take()
        {
            const auto& entries = LogCenter::shared().entries();
            qsizetype next = 0;
            if (lastSeen) {
                for (qsizetype i = entries.size() - 1; i >= 0; --i) {
                    if (entries[i].id == *lastSeen) {
                        next = i + 1;
                        break;
                    }
                }
            }
            for (qsizetype i = next; i < entries.size(); ++i) {
                if (entries[i].category == category)
                    found << entries[i].message;
            }
            if (!entries.isEmpty())
                lastSeen = entries.last().id;
        }
    };

    std::shared_ptr<State> m_state;
};

}  // namespace uitest
