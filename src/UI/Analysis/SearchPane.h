#pragma once

#include <QWidget>

class AnalysisModel;
class EventRows;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

// The search tab: the question field, example prompts, and the answer with how the
// gateway understood the question and the matching events.
class SearchPane : public QWidget {
    Q_OBJECT

public:
    explicit SearchPane(AnalysisModel& model, QWidget* parent = nullptr);

    EventRows* rows() const { return m_rows; }

private:
    void rebuild();
    QWidget* parsedHints();

    AnalysisModel& m_model;
    QLineEdit* m_field;
    QPushButton* m_button;
    QWidget* m_prompts;
    QHBoxLayout* m_promptRow;
    QVBoxLayout* m_top;
    EventRows* m_rows;
};
