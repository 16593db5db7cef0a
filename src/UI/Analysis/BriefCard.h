#pragma once

#include <QFrame>

class AnalysisModel;
class MetaChip;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The daily brief's card: headline, the report's chips, the regenerate button with the
// day's count, and the four sections (or the report's error). The parts made from the
// report are made again only when the report is replaced; the button stays.
class BriefCard : public QFrame {
    Q_OBJECT

public:
    explicit BriefCard(AnalysisModel& model, QWidget* parent = nullptr);

    void refresh();

private:
    void showReport();

    AnalysisModel& m_model;
    quint64 m_shownVersion = 0;
    QLabel* m_headline;
    QHBoxLayout* m_reportChips;
    QPushButton* m_regenerate;
    MetaChip* m_regenCount;
    QVBoxLayout* m_body;
};
