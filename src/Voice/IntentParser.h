#pragma once

#include "Voice/Intent.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Client of the voice backend's intent service: POSTs {"text"} to <base>/intent and reads
// the JSON object it answers with (whatever the HTTP status) into an Intent. Every
// failure is an absent intent; the caller decides what to do instead.
class IntentParser {
public:
    static constexpr std::chrono::milliseconds kTimeout{15000};
    static constexpr qint64 kMaxBodyBytes = 1 << 20;

    using Completion = std::function<void(std::optional<Intent>)>;

    explicit IntentParser(QString address, std::chrono::milliseconds timeout = kTimeout);

    // Built on first use from VTL_LLM_BASE (read this once).
    static IntentParser& shared();
    // The base taken unchanged when given (also when empty), else the local machine on
    // port 9091; "/intent" appended as text.
    static QString addressFor(const std::optional<QString>& base);

    QString address() const { return m_address; }

    // Returns at once; the completion runs exactly once, on the calling thread's event
    // loop, or at once when the address is unusable (then nothing is sent).
    void parse(const QString& text, Completion completion) const;

    // Fills each field from its key when it holds a JSON string; never fails.
    static Intent decode(const QJsonObject& object);
    // A body whose top level is a JSON object gives its intent; anything else none.
    static std::optional<Intent> readAnswer(const QByteArray& body);

private:
    QString m_address;
    std::chrono::milliseconds m_timeout;
};
