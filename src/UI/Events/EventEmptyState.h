#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// Shown instead of the list when no event passes the filters: a headline, the guidance
// box while the history is empty, and "查看订阅通道状态" while the panel is collapsed.
class EventEmptyState : public QWidget {
    Q_OBJECT

public:
    explicit EventEmptyState(QWidget* parent = nullptr);

    void present(bool historyEmpty, bool panelShown);

    QLabel* headline() const { return m_headline; }
    QFrame* guidance() const { return m_guidance; }
    QPushButton* showPanelButton() const { return m_showPanel; }

signals:
    void showPanelRequested();

private:
    QLabel* m_headline;
    QFrame* m_guidance;
    QPushButton* m_showPanel;
};
