#pragma once

#include "Voice/WakeAction.h"

#include <QObject>
#include <QString>

#include <functional>

// The process-wide spoken-command session. Published state changes on the GUI thread.
class WakeWordDetector : public QObject {
    Q_OBJECT

public:
    static WakeWordDetector& shared();

    // Called once per recognised command, after the session has ended; may be called
    // from another thread. Setting it replaces the previous function.
    std::function<void(const WakeAction&)> onAction;

    bool isListening() const { return m_isListening; }
    QString reply() const { return m_reply; }

    void prepare();
    // Any thread: the reply text is published on the GUI thread.
    void setReply(const QString& text);
    void suspend();
    void resume();

signals:
    void isListeningChanged(bool listening);
    void replyChanged(const QString& reply);

private:
    WakeWordDetector() = default;

    bool m_isListening = false;
    QString m_reply;
};
