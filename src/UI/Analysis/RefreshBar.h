#pragma once

#include <QFrame>

class AnalysisModel;
class BusySpinner;
class MetaChip;
class QCheckBox;
class QLabel;
class QPushButton;

// The read tab's refresh bar: the auto-update status with its last check and newest
// event, the retry and refresh links, the check's error line, the new-event notice and
// the automatic-brief switch. Built once; refresh() sets what the model now says.
class RefreshBar : public QFrame {
    Q_OBJECT

public:
    explicit RefreshBar(AnalysisModel& model, QWidget* parent = nullptr);

    void refresh();

private:
    QWidget* buildNotice();

    AnalysisModel& m_model;
    QLabel* m_status;
    BusySpinner* m_spinner;
    MetaChip* m_lastChecked;
    MetaChip* m_newest;
    QPushButton* m_retry;
    QPushButton* m_refresh;
    QWidget* m_errorRow;
    QLabel* m_error;
    QWidget* m_notice;
    QLabel* m_noticeText;
    QPushButton* m_update;
    QCheckBox* m_autoBrief;
    MetaChip* m_autoCount;
    QLabel* m_autoNote;
};
