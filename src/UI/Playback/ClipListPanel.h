#pragma once

#include "Playback/RecordingClip.h"

#include <QWidget>

class PlaybackController;
class QLabel;
class QListWidget;
class QStackedWidget;

// The left column: the shown day's heading and clip count, then the day's clips (row
// menu: reveal, play, move to trash) or an empty state. The list is rebuilt only when
// the day's clips change; position updates touch only the current row.
class ClipListPanel : public QWidget {
    Q_OBJECT

public:
    explicit ClipListPanel(PlaybackController* controller, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    QLabel* dayLabel() const { return m_day; }
    QLabel* countLabel() const { return m_count; }
    QLabel* emptyTitle() const { return m_emptyTitle; }
    QLabel* emptyHint() const { return m_emptyHint; }
    bool showsEmptyState() const;

    // Texts of a row, as shown.
    struct RowTexts {
        QString symbol;
        QString range;
        QString details;  // length · size
        bool emptyMark = false;
        QString percent;  // empty when not shown
    };
    RowTexts rowTexts(int row) const;

    void rebuild();
    void refreshSelection();
    void refreshCurrentRow();
    void refreshHeading();

    // Where the recorder writes, for the empty state's hint.
    static QString recordingsFolderText();

private:
    void showMenu(const QPoint& position);
    void updateRow(int row);

    PlaybackController* m_controller;
    QLabel* m_day;
    QLabel* m_count;
    QStackedWidget* m_stack;
    QListWidget* m_list;
    QLabel* m_emptyTitle;
    QLabel* m_emptyHint;
    QList<RecordingClip> m_clips;
    bool m_filling = false;
};
