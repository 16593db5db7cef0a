#pragma once

#include <QString>

#include <functional>

// Where camera passwords live: one entry per key (the device identifier's text).
// Operations complete asynchronously on the GUI thread, in the order they were asked for.
class CredentialStore {
public:
    enum class Outcome { Ok, NotFound, Unavailable };
    using WriteDone = std::function<void(Outcome)>;
    using ReadDone = std::function<void(Outcome, const QString& secret)>;

    virtual ~CredentialStore() = default;
    virtual void write(const QString& key, const QString& secret, WriteDone done) = 0;
    virtual void read(const QString& key, ReadDone done) = 0;
    virtual void remove(const QString& key, WriteDone done) = 0;
};
