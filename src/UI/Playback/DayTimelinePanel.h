#pragma once

#include <QWidget>

#include <optional>

class DayTimeline;
class PlaybackController;
class QLabel;

// The day timeline region: title, the read-out chip and the day's count, the strip,
// and the hour labels under it.
class DayTimelinePanel : public QWidget {
    Q_OBJECT

public:
    explicit DayTimelinePanel(PlaybackController* controller, QWidget* parent = nullptr);

    DayTimeline* strip() const { return m_strip; }
    QLabel* chipText() const { return m_chipText; }
    QLabel* chipSymbol() const { return m_chipSymbol; }
    QLabel* countText() const { return m_count; }

    // The day's clips changed: spans and count.
    void refreshClips();
    // The played position or the hover changed: cursor and chip only.
    void refreshPosition();

private:
    PlaybackController* m_controller;
    DayTimeline* m_strip;
    QLabel* m_chipSymbol;
    QLabel* m_chipText;
    QLabel* m_count;
    std::optional<bool> m_chipDragging;  // the look the chip has, none before the first
};
