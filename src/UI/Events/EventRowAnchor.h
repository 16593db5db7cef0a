#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QListView;

class EventListModel;

// Holds the event list's rows still while events come and go: while a button is held on
// the list its rows wait, so a press is released on the row it began on; once the list is
// scrolled away from its top, the row at the top of the view keeps its place on screen,
// so the rows under the pointer stay the rows the user is looking at. At the top and
// untouched, new rows push the others down as they come.
class EventRowAnchor : public QObject {
    Q_OBJECT

public:
    EventRowAnchor(QListView* list, EventListModel* model);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void remember();
    void restore();

    void setPressed(bool pressed);

    QListView* m_list;
    EventListModel* m_model;
    bool m_pressed = false;
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
};
