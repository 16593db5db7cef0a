#pragma once

#include <QObject>
#include <QPersistentModelIndex>

class QListView;

class EventListModel;

// Holds the event list's rows still while events come and go: while a button is held on
// the list its rows wait, so a press is released on the row it began on; once the list is
// scrolled away from its top, or while the pointer is over it, the row at the top of the
// view keeps its place on screen, so the rows under the pointer stay the rows the user is
// aiming at and new rows gather above. A list too short to scroll keeps its rows waiting
// while the pointer is over it. Left by the pointer (or scrolled to the top by the user),
// a list that moved only for the pointer goes back to its top, where new rows push the
// others down as they come.
class EventRowAnchor : public QObject {
    Q_OBJECT

public:
    EventRowAnchor(QListView* list, EventListModel* model);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void remember();
    void restore();

    void setPressed(bool pressed);
    void setPointerInside(bool inside);
    void updateHold();

    QListView* m_list;
    EventListModel* m_model;
    bool m_pressed = false;
    bool m_pointerInside = false;
    bool m_shortListHeld = false;   // too short to scroll: its rows wait for the pointer to leave
    bool m_leftTopForPointer = false;  // scrolled by restore() only because of the pointer
    bool m_holding = false;  // what the model was last told
    bool m_restoring = false;
    QPersistentModelIndex m_anchor;
    int m_anchorTop = 0;
};
