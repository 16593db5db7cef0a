#pragma once

#include "Analysis/AIEvent.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

// A list of AI events drawn by one row delegate: time, camera, the event's text and its
// confidence. Tall enough for every row, so the pane around it scrolls, not the list.
class EventRows : public QListView {
    Q_OBJECT

public:
    static constexpr int kRowHeight = 58;

    explicit EventRows(QWidget* parent = nullptr);

    void setEvents(const QList<AIEvent>& events);
    const QList<AIEvent>& events() const;

signals:
    void eventActivated(int index);

private:
    class Model;
    class Delegate;
    Model* m_model;
};
