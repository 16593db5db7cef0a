/*
 * Turns wake actions into window changes and spoken answers. The callback installed on the shared
 * detector holds only a QPointer, and work from other threads is queued onto the application
 * object. handle asks VoiceCommands for a response, shows a found camera, logs, speaks the answer,
 * then schedules full screen.
 */
#include "UI/Startup/VoiceActions.h"

#include "Voice/WakeWordDetector.h"
#include "Log/LogCenter.h"
#include "Devices/DeviceStore.h"
#include "UI/Common/FullScreenController.h"
#include "UI/MainWindow/MainView.h"
#include "UI/Common/ScaledDelay.h"
#include "UI/Voice/SpokenReply.h"
#include "UI/Voice/VoiceCommands.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

VoiceActions::VoiceActions(MainView& window, SpokenReply& replies, double timeScale, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_replies(replies)
    , m_timeScale(timeScale)
{
}

void VoiceActions::connectToVoiceSession()
{
    // Assigning onAction replaces whatever callback was installed, so only the most recently
    // connected window gets commands.
    WakeWordDetector::shared().onAction = [handler = QPointer<VoiceActions>(this)](const WakeAction& action) {
        // The handler is only looked at on the GUI thread, where windows are destroyed.
        QObject* app = QCoreApplication::instance();
        if (QThread::currentThread() == app->thread()) {
            if (handler)
                handler->handle(action);
            return;
        }
        // Queued onto the application object rather than the handler, so the QPointer is checked
        // on the GUI thread when the call is delivered.
        QMetaObject::invokeMethod(
            app,
            [handler, action] {
                if (handler)
                    handler->handle(action);
            },
            Qt::QueuedConnection);
    };
}

void VoiceActions::handleWakeAction(const WakeAction& action)
{
    if (QThread::currentThread() == thread())
        return handle(action);
    // The queued call is bound to this object as context, so Qt drops it if the handler is
    // destroyed before delivery.
    QMetaObject::invokeMethod(this, [this, action] { handle(action); }, Qt::QueuedConnection);
}

void VoiceActions::handle(const WakeAction& action)
{
    const VoiceResponse response = VoiceCommands::respond(action, m_window.store().devices());
    if (response.camera) {
        // Selection and the hiding of monitor and events happen in one navigate call.
        m_window.navigate([&](MainNavigation& n) {
            n.select(response.camera->id);
            n.apply([](NavigationState& s) {
                s.showMonitor = false;
                s.showEvents = false;
            });
        });
    }
    LogCenter::shared().log(response.level, QStringLiteral("语音唤醒"), response.logLine);
    m_replies.reply(response.answer);
    if (response.camera) {
        FullScreenController* fullscreen = &m_window.fullscreen();
        // The delay is bound to the full-screen controller; at time scale 0.5 it is 150 ms.
        afterScaled(fullscreen, m_timeScale, std::chrono::milliseconds(kFullScreenDelayMs),
                    [fullscreen] { fullscreen->enterFullScreen(); });
    }
}
