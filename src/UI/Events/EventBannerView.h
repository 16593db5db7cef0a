#pragma once

#include "Events/EventModels.h"

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;

// The floating card of one camera alert: kind symbol, camera and kind, time, "查看" and
// close. It decides nothing: each button calls only its own action.
class EventBannerView : public QFrame {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 380;
    static constexpr int kRadius = 10;

    EventBannerView(const CameraEvent& event, std::function<void()> onOpen, std::function<void()> onDismiss,
                    QWidget* parent = nullptr);

    const CameraEvent& event() const { return m_event; }
    // deviceName + " · " + the kind's label.
    static QString titleText(const CameraEvent& event);
    // "MM-dd HH:mm:ss" in local time.
    static QString timeText(const CameraEvent& event);

    QLabel* symbolLabel() const { return m_symbol; }
    QLabel* titleLabel() const { return m_title; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* dismissButton() const { return m_dismiss; }
    QColor borderColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTitle();

    CameraEvent m_event;
    QLabel* m_symbol;
    QLabel* m_title;
    QPushButton* m_open;
    QPushButton* m_dismiss;
};
