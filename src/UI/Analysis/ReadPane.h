#pragma once

#include <QWidget>

class AnalysisModel;
class EventRows;
class QLabel;
class QVBoxLayout;

// The read tab: the refresh bar, the brief card (or the timeline-only notice) and the
// day's event timeline. Redrawn from the model; the timeline only when its list changes.
class ReadPane : public QWidget {
    Q_OBJECT

public:
    explicit ReadPane(AnalysisModel& model, QWidget* parent = nullptr);

    EventRows* rows() const { return m_rows; }

private:
    void rebuild();
    void rebuildTimeline();
    QWidget* refreshBar();
    QWidget* briefCard();

    AnalysisModel& m_model;
    QVBoxLayout* m_top;
    QWidget* m_timeline;
    QLabel* m_timelineCount;
    QLabel* m_timelineEmpty;
    EventRows* m_rows;
};
