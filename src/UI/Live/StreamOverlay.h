#pragma once

#include "UI/Live/StreamStartPlan.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class BusySpinner;
class QLabel;
class QPushButton;

// What a live screen shows over its picture; at most one of these at a time.
struct StreamOverlayState {
    enum class Kind { None, Failure, Connecting, Waiting };
    Kind kind = Kind::None;
    QString failureReason;
    int waitingSeconds = 0;
    friend bool operator==(const StreamOverlayState&, const StreamOverlayState&) = default;
};

// Failure first, then the connecting spinner, then the wait for the first frame.
StreamOverlayState chooseStreamOverlay(const std::optional<QString>& failureReason, bool connecting, bool playing,
                                       bool hasFirstFrame, int waitingSeconds);

// The overlay's texts for the tile and the single view.
QString waitingText(int seconds);  // "已连接，等待首帧…5s"
std::optional<QString> slowStartHint(LiveScreen screen, int seconds);  // from 12 s on

// The status box over a live picture: the failure box with "重试" (and the edit button
// when there is an edit action), a spinner while connecting, or the waiting box.
class StreamOverlay : public QWidget {
    Q_OBJECT

public:
    StreamOverlay(LiveScreen screen, std::function<void()> onRetry, std::function<void()> onEdit,
                  QWidget* parent = nullptr);

    void setState(const StreamOverlayState& state);
    const StreamOverlayState& state() const { return m_state; }

    // Tests read what is shown through these.
    QString failureText() const;
    QString waitingLabelText() const;
    QString hintText() const;
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* editButton() const { return m_edit; }

private:
    const LiveScreen m_screen;
    StreamOverlayState m_state;
    QWidget* m_failureBox;
    QLabel* m_failureLabel;
    QPushButton* m_retry;
    QPushButton* m_edit = nullptr;
    BusySpinner* m_spinner;
    QWidget* m_waitingBox;
    QLabel* m_waitingLabel;
    QLabel* m_hintLabel;
};
