#pragma once

#include "Log/LogEntry.h"
#include <QDialog>

#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class LogRowsModel;
class QButtonGroup;

// The live log viewer sheet: the log centre's history, newest at the bottom, with a level
// and a text filter (kept in the log centre, so they persist between openings), automatic
// scrolling to new lines, a clear button and a status line with counts.
class LogView : public QDialog {
    Q_OBJECT

public:
    explicit LogView(QWidget* window);

    QListView* list() const { return m_list; }
    // The rows shown, oldest first.
    const QList<LogEntry>& shownEntries() const { return m_shown; }
    // Puts the selected rows on the clipboard, one log-file line each, oldest first.
    void copySelection();

private:
    QWidget* buildToolbar();
    QWidget* buildStatusBar();
    void reload();
    void refreshStatus();

    QButtonGroup* m_levels = nullptr;
    QLineEdit* m_filterText = nullptr;
    QCheckBox* m_autoScroll = nullptr;
    QListView* m_list = nullptr;
    LogRowsModel* m_model = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_filtered = nullptr;
    QList<LogEntry> m_shown;
};
