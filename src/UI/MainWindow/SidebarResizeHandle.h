#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

// The 6-point strip between sidebar and detail area. A drag (from 10 points on) reports
// the pointer's x in the reference widget's coordinates.
class SidebarResizeHandle : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinDragDistance = 10;

    SidebarResizeHandle(QWidget* reference, std::function<void(int x)> onDrag, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_reference;
    std::function<void(int)> m_onDrag;
    QPoint m_pressAt;
    bool m_pressed = false;
    bool m_dragging = false;
};
