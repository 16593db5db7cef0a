#pragma once

#include "Playback/RecordingClip.h"

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

// A strip for one whole day (24 h across its width): one span per clip, a red cursor
// at the played moment, a faint hover line and ticks at 0, 6, 12, 18 and 24 h.
// Pressing or dragging reports the moment under the pointer; a drag it began always
// ends with a final report, also when it is disabled or hidden meanwhile.
class DayTimeline : public QWidget {
    Q_OBJECT

public:
    static constexpr double kDaySeconds = 86400;
    static constexpr double kVerticalInset = 5;
    static constexpr double kTickBand = 6;
    static constexpr double kUnknownDrawnLength = 8;
    static constexpr double kMinSpanWidth = 4;

    explicit DayTimeline(QWidget* parent = nullptr);

    void setClips(const QList<RecordingClip>& clips);
    void setDayStart(const QDateTime& dayStart);
    void setCurrent(const std::optional<QString>& clipID, double positionInClip);

    std::function<void(const QDateTime& moment, bool isFinal)> onScrub;
    std::function<void(const std::optional<QDateTime>& moment)> onHover;

    // Geometry for a strip of the given size.
    static QRectF spanRect(const RecordingClip& clip, const QDateTime& dayStart, QSizeF size);
    static double fractionAt(double x, double width);
    // Seconds after the day's start of the cursor; -1 for none.
    double cursorSeconds() const;
    bool isDragging() const { return m_dragging; }

    QSize sizeHint() const override { return {600, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void drag(double x);
    void endDrag();
    double cursorX() const;  // the cursor's x in widget pixels; -1 for none

    QList<RecordingClip> m_clips;
    QDateTime m_dayStart;
    std::optional<QString> m_currentClipID;
    double m_positionInClip = 0;
    double m_paintedCursorX = -2;  // where the last paint drew the cursor (-1: none)
    bool m_dragging = false;
    double m_dragSec = 0;
    std::optional<double> m_hoverX;
};
