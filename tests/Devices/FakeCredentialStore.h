#pragma once

#include "Devices/CredentialStore.h"

#include <QMap>
#include <QTimer>

// An in-memory credential store that answers on the next turn of the event loop, or
// refuses everything when unavailable.
class FakeCredentialStore : public CredentialStore {
public:
    QMap<QString, QString> entries;
    bool available = true;

    void write(const QString& key, const QString& secret, WriteDone done) override
    {
        later([=, this] {
            if (available)
                entries.insert(key, secret);
            done(available ? Outcome::Ok : Outcome::Unavailable);
        });
    }
    void read(const QString& key, ReadDone done) override
    {
        later([=, this] {
            if (!available)
                done(Outcome::Unavailable, {});
            else if (entries.contains(key))
                done(Outcome::Ok, entries.value(key));
            else
                done(Outcome::NotFound, {});
        });
    }
    void remove(const QString& key, WriteDone done) override
    {
        later([=, this] {
            const bool had = available && entries.remove(key) > 0;
            done(!available ? Outcome::Unavailable : had ? Outcome::Ok : Outcome::NotFound);
        });
    }

private:
    static void later(std::function<void()> work) { QTimer::singleShot(0, std::move(work)); }
};
