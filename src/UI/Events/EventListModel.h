#pragma once

#include "Events/EventModels.h"

#include <QAbstractListModel>
#include <QSet>
#include <QUuid>

#include <optional>

class EventStore;

// The rows of the event list: the store's history, in its order, through the three
// filters. A new filter resets the rows; a change of the history inserts, removes and
// redraws rows, so what the view shows of the rows that stay holds still.
class EventListModel : public QAbstractListModel {
    Q_OBJECT

public:
    struct Filter {
        std::optional<QUuid> device;   // none: every device
        QSet<CameraEventKind> kinds;   // empty: every kind
        bool onlyActive = false;

        bool accepts(const CameraEvent& event) const;
        friend bool operator==(const Filter&, const Filter&) = default;
    };

    explicit EventListModel(EventStore& store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const CameraEvent& eventAt(int row) const { return m_rows.at(row); }
    const QList<CameraEvent>& rows() const { return m_rows; }

    // While held (a press on the list), changes of the history wait; releasing applies them.
    void setHeld(bool held);

    const Filter& filter() const { return m_filter; }
    void setFilter(const Filter& filter);

    // Counts over the whole history, whatever the filters.
    qsizetype totalCount() const;
    qsizetype unreadCount() const;

    static QList<CameraEvent> filtered(const QList<CameraEvent>& events, const Filter& filter);

private:
    void rebuild();
    void follow();

    EventStore& m_store;
    Filter m_filter;
    bool m_held = false;
    bool m_behind = false;  // the history changed while held
    QList<CameraEvent> m_rows;
};
