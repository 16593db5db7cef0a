#include "Voice/WakeWordDetector.h"

#include "Log/LogCenter.h"

#include <QMetaObject>

WakeWordDetector& WakeWordDetector::shared()
{
    static WakeWordDetector* instance = new WakeWordDetector;  // lives as long as the process
    return *instance;
}

void WakeWordDetector::prepare()
{
    // Recognition and the global hot key are not wired up yet; nothing to register.
}

void WakeWordDetector::setReply(const QString& text)
{
    LogCenter::shared().info(QStringLiteral("语音唤醒"), QStringLiteral("回复：") + text);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (m_reply == text)
                return;
            m_reply = text;
            emit replyChanged(text);
        },
        Qt::QueuedConnection);
}

void WakeWordDetector::suspend()
{
    // No microphone tap exists while no session can listen.
}

void WakeWordDetector::resume()
{
    // No microphone tap exists while no session can listen.
}
