#pragma once

#include "Voice/WakeAction.h"

#include <QObject>

class MainView;
class SpokenReply;

// A main window's handler of spoken commands: switches the window to the named camera
// and then into full screen, or only answers; every command is answered aloud.
class VoiceActions : public QObject {
    Q_OBJECT

public:
    // A shown camera asks for full screen this long after the switch.
    static constexpr int kFullScreenDelayMs = 300;

    VoiceActions(MainView& window, SpokenReply& replies, double timeScale = 1.0, QObject* parent = nullptr);

    // Any thread: the handling itself always runs on the GUI thread.
    void handleWakeAction(const WakeAction& action);

    // Sends the voice session's commands to this handler (replacing any other window's).
    void connectToVoiceSession();

private:
    void handle(const WakeAction& action);

    MainView& m_window;
    SpokenReply& m_replies;
    double m_timeScale;
};
