#pragma once

#include <QWidget>

class AnalysisModel;
class BriefCard;
class ErrorBox;
class EventRows;
class QLabel;
class RefreshBar;

// The read tab: the refresh bar, the brief's error and progress, the brief card (or the
// timeline-only notice) and the day's event timeline. Its widgets are made once and
// updated from the model; the timeline only when its list changes.
class ReadPane : public QWidget {
    Q_OBJECT

public:
    explicit ReadPane(AnalysisModel& model, QWidget* parent = nullptr);

    EventRows* rows() const { return m_rows; }

private:
    void refresh();
    void refreshTimeline();

    AnalysisModel& m_model;
    RefreshBar* m_bar;
    ErrorBox* m_briefError;
    QWidget* m_busy;
    ErrorBox* m_timelineOnly;
    BriefCard* m_card;
    QWidget* m_divider;
    QWidget* m_timeline;
    QLabel* m_timelineCount;
    QLabel* m_timelineEmpty;
    EventRows* m_rows;
};
