#pragma once

#include <QWidget>

#include <functional>

// A press-and-hold cell: reports the press once when the mouse button goes down on it
// (while enabled) and the release once when the button comes up, wherever the pointer
// is by then. A release that can no longer arrive (the mouse grab or the focus is lost,
// the window deactivates, the cell is hidden) counts as the release, so whatever the
// press started is always ended.
class HoldButton : public QWidget {
    Q_OBJECT

public:
    HoldButton(const QString& symbol, const QString& help, std::function<void()> onPress,
               std::function<void()> onRelease, QWidget* parent = nullptr);

    // Not a platform disabled state: a button that is not enabled still sees the mouse
    // and still reports the release of a press it took.
    void setHoldEnabled(bool enabled);
    bool holdEnabled() const { return m_enabled; }
    bool isPressed() const { return m_pressed; }
    QString symbol() const { return m_symbol; }

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void release();

    QString m_symbol;
    std::function<void()> m_onPress;
    std::function<void()> m_onRelease;
    bool m_enabled = true;
    bool m_pressed = false;
};
