/*
 * Keeps credentials in a map and delivers each write, read and remove result later through the
 * application's event queue, so no callback runs inside the call that started it.
 */
#pragma once

#include "Devices/CredentialStore.h"

#include <QCoreApplication>
#include <QMap>

#include <functional>

namespace backendtest {

// Tokens in memory: the widget tests need no keyring.
class MemoryTokens : public CredentialStore {
public:
    void write(const QString& key, const QString& secret, WriteDone done) override
    {
        m_values[key] = secret;
        later([done] { done(Outcome::Ok); });
    }
    void read(const QString& key, ReadDone done) override
    {
        const bool found = m_values.contains(key);
        const QString value = m_values.value(key);
        later([done, found, value] { done(found ? Outcome::Ok : Outcome::NotFound, value); });
    }
    void remove(const QString& key, WriteDone done) override
    {
        m_values.remove(key);
        later([done] { done(Outcome::Ok); });
    }

private:
    // Callbacks are queued on qApp, so a QCoreApplication must exist and its event loop must run
    // before any of them fires.
    static void later(std::function<void()> step) { QMetaObject::invokeMethod(qApp, std::move(step), Qt::QueuedConnection); }
    QMap<QString, QString> m_values;
};

}  // namespace backendtest
