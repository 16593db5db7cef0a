#pragma once

#include <QStringList>
#include <QWidget>

class AnalysisModel;
class ErrorBox;
class EventRows;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

// The search tab: the question field, example prompts, and the answer with how the
// gateway understood the question and the matching events. Its widgets are made once and
// updated from the model; the answer's parts only when a new answer arrives.
class SearchPane : public QWidget {
    Q_OBJECT

public:
    explicit SearchPane(AnalysisModel& model, QWidget* parent = nullptr);

    EventRows* rows() const { return m_rows; }

private:
    void refresh();
    void showOutcome();
    QWidget* parsedHints();

    AnalysisModel& m_model;
    QLineEdit* m_field;
    QPushButton* m_button;
    QWidget* m_prompts;
    QHBoxLayout* m_promptRow;
    QStringList m_shownPrompts;
    ErrorBox* m_error;
    QWidget* m_busy;
    QVBoxLayout* m_hints;
    QLabel* m_summary;
    QLabel* m_noMatches;
    EventRows* m_rows;
};
