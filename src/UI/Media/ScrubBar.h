#pragma once

#include <QWidget>

#include <functional>

// A thin horizontal slider for a value 0…1: a track, a fill up to the value, a round
// knob, and while dragged a bubble with the label of the value under the pointer. It
// only reports: onBegan at a drag's first movement, onChanged at each movement and
// onEnded at the release, each with the pointer's fraction of the width clamped to 0…1.
// A disabled bar reports nothing new, but a drag it began always ends (also when it is
// disabled or hidden meanwhile), so its owner never stays in a scrub.
class ScrubBar : public QWidget {
    Q_OBJECT

public:
    explicit ScrubBar(QWidget* parent = nullptr);

    void setProgress(double progress);
    double progress() const { return m_progress; }
    bool isDragging() const { return m_dragging; }
    bool isHovered() const { return m_hover; }
    // The value drawn: the pointer's during a drag, else the progress, clamped to 0…1.
    double shownValue() const;
    // Knob diameter: larger while hovered or dragged.
    double knobDiameter() const { return (m_dragging || m_hover) ? 14.0 : 11.0; }

    std::function<void()> onBegan;
    std::function<void(double)> onChanged;
    std::function<void(double)> onEnded;
    std::function<QString(double)> label;

    QSize sizeHint() const override { return {200, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double fractionAt(double x) const;
    double knobX() const;  // the knob's centre in the last paint's units (widget pixels)
    void dragTo(double fraction);
    void endDrag(double fraction);

    double m_progress = 0;
    double m_dragValue = 0;
    bool m_dragging = false;
    bool m_hover = false;
    double m_paintedKnobX = -1;  // where the last paint drew the knob
};
